/*
 * Builds the Qt window of the selection screen and keeps it in step with the module's state. The
 * constructor places fixed-size widgets at pixel positions and connects each widget signal to a
 * module gesture wrapped in step(), so every gesture runs as a step of the runner. Before the step
 * starts, each connection copies out what the gesture needs: the drive text, the folder path, the
 * row or the file name. render() copies the module's drive, dirsTree, cblDirectories, memHelp and
 * files into the widgets, and activated() forwards to the module's activate().
 */
#include "collection/ui/selectfileswindow.h"

#include "collection/tfmselectfiles.h"
#include "platform/ui/commandlabel.h"
#include "platform/ui/formattedtext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>

namespace kv {
namespace {

// One width is shared by the command strip, the directory list, the help pane and the file list,
// so all four line up.
constexpr int kListWidth = 510;

// A raised, framed CommandLabel with a tooltip, used for the four list commands above the lists.
CommandLabel* imageButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* b = new CommandLabel(caption, parent, 8);
    b->setToolTip(hint);
    b->setFrameShape(QFrame::Panel);
    b->setFrameShadow(QFrame::Raised);
    b->setMargin(2);
    return b;
}

}  // namespace

SelectFilesWindow::SelectFilesWindow(TfmSelectFiles& module, const QStringList& drives,
                                     StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate), m_(module) {
    setObjectName("TfmSelectFiles");
    setWindowTitle("Korvane Control Center");
    setFixedSize(TfmSelectFiles::windowWidth, TfmSelectFiles::windowHeight);
    const int top = 41, bottom = 49;
    // Splitter height: 531 - 41 - 49 = 441 pixels between the title row and the bottom row.
    const int inner = TfmSelectFiles::windowHeight - top - bottom;

    auto* support = new CommandLabel("Support", this, 8);
    support->move(8, 12);
    connect(support, &CommandLabel::clicked, this, [this] { step([this] { m_.supportClick(); }); });
    auto* title = new CommandLabel("Korvane Control Center: Choose Directories for Indexing", this, 11);
    title->setCursor(Qt::ArrowCursor);
    title->move(150, 10);
    auto* tutorial = new CommandLabel("Tutorial", this, 8);
    tutorial->move(650, 12);
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });

    auto* splitter = new QSplitter(this);
    splitter->setGeometry(0, top, TfmSelectFiles::windowWidth, inner);
    auto* left = new QWidget(splitter);
    drive_ = new QComboBox(left);
    drive_->setObjectName("Drive");
    drive_->addItems(drives);
    drive_->setGeometry(4, 4, 164, 24);
    connect(drive_, &QComboBox::activated, this, [this](int index) {
        // The text is read when the signal fires and copied into the step, so the step uses the
        // drive that was chosen.
        const QString d = drive_->itemText(index);
        step([this, d] { m_.driveChange(d); });
    });
    dirs_ = new QListWidget(left);
    dirs_->setObjectName("Dirs");
    dirs_->setGeometry(4, 32, 164, inner - 36);
    connect(dirs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The full path is read from UserRole, which render() sets. The shown text also carries
        // indentation and a [+]/[-] marker.
        const QString folder = item->data(Qt::UserRole).toString();
        step([this, folder] { m_.dirsChange(folder); });
    });

    auto* right = new QWidget(splitter);
    // The four commands share the strip above the lists, as wide as the lists.
    auto* strip = new QWidget(right);
    strip->setGeometry(4, 4, kListWidth, 26);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = imageButton("Add selected directory", "Add selected directory to list", strip);
    connect(add, &CommandLabel::clicked, this, [this] { step([this] { m_.squashAddDirectoryClick(); }); });
    auto* clear = imageButton("Clear list", "Clear directory list", strip);
    connect(clear, &CommandLabel::clicked, this, [this] { step([this] { m_.squashClearListClick(); }); });
    auto* targets = imageButton("Target Directories", "Show all index directories", strip);
    connect(targets, &CommandLabel::clicked, this, [this] { step([this] { m_.squashShowTargetsClick(); }); });
    auto* all = imageButton("Show all directories", "Confirm checked for indexing", strip);
    connect(all, &CommandLabel::clicked, this, [this] { step([this] { m_.squashShowAllClick(); }); });
    for (CommandLabel* b : {add, clear, targets, all})
        stripLayout->addWidget(b);
    stripLayout->addStretch();

    directories_ = new QListWidget(right);
    directories_->setObjectName("cblDirectories");
    directories_->setToolTip("Click once to check/uncheck; Doubleclick to delete directroy");
    directories_->setGeometry(4, 34, kListWidth, 184);
    connect(directories_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row is taken before the step runs, because the step changes the module and render()
        // then updates the list.
        const int row = directories_->row(item);
        step([this, row] { m_.cblDirectoriesClick(row); });
    });
    connect(directories_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = directories_->row(item);
        step([this, row] {
            // cblDirectoriesDblClick deletes the entry at `selected`, so the clicked row is stored
            // there first.
            m_.cblDirectories.selected = row;
            m_.cblDirectoriesDblClick();
        });
    });
    help_ = new QTextEdit(right);
    help_->setObjectName("memHelp");
    help_->setReadOnly(true);
    // The help pane covers the same rectangle as the directory list, and render() shows only one
    // of the two.
    help_->setGeometry(4, 34, kListWidth, 184);

    // Two columns, each half the list wide, scrolled up and down.
    files_ = new QListWidget(right);
    files_->setObjectName("Files");
    files_->setToolTip("Click on file to view it");
    files_->setGeometry(4, 224, kListWidth, inner - 228);
    files_->setFlow(QListView::LeftToRight);
    files_->setWrapping(true);
    files_->setResizeMode(QListView::Adjust);
    files_->setUniformItemSizes(true);
    files_->setTextElideMode(Qt::ElideMiddle);
    files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    files_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport is the list less its frame and the scroll bar, which is always there.
    const int viewportWidth = kListWidth - 2 * files_->frameWidth() -
                              files_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files_);
    files_->setGridSize(QSize((viewportWidth - 2) / 2, 18));
    connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString name = item->text();
        step([this, name] { m_.filesDblClick(name); });
    });
    // The left pane gets 172 pixels and the right pane the other 540.
    splitter->setSizes({172, TfmSelectFiles::windowWidth - 172});

    // The bottom row of commands sits at y = 497.
    const int y = TfmSelectFiles::windowHeight - 34;
    auto* settings = new CommandLabel("Settings", this, 11);
    settings->setToolTip("Click here to go to Settings");
    settings->move(10, y);
    connect(settings, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel6Click(); }); });
    auto* help = new CommandLabel("?", this, 11);
    help->setToolTip("Click here for explanations");
    help->move(560, y);
    connect(help, &CommandLabel::clicked, this, [this] { step([this] { m_.lblHelpClick(); }); });
    auto* done = new CommandLabel("Done", this, 11);
    done->move(600, y);
    connect(done, &CommandLabel::clicked, this, [this] { step([this] { m_.lblDoneClick(); }); });
    auto* exit = new CommandLabel("X", this, 11, Qt::red);
    exit->setToolTip("Click here to exit Korvane");
    exit->move(680, y);
    connect(exit, &CommandLabel::clicked, this, [this] { step([this] { m_.lblExitClick(); }); });

    // The widgets show the module's state as soon as the window exists.
    render();
}

void SelectFilesWindow::activated() {
    m_.activate();
}

void SelectFilesWindow::render() {
    drive_->setCurrentText(m_.drive);

    // The tree is rebuilt on every render. An entry at depth 2 named docs that is closed reads "
    // [+] docs".
    dirs_->clear();
    for (const auto& entry : m_.dirsTree) {
        auto* item = new QListWidgetItem(
            QString(entry.depth * 2, u' ') + (entry.open ? "[-] " : "[+] ") + entry.name, dirs_);
        item->setData(Qt::UserRole, entry.path);
        // The current item is the entry whose path equals `dirs`.
        if (entry.path == m_.dirs)
            dirs_->setCurrentItem(item);
    }

    // Items are changed in place: a list rebuilt between the two clicks of a
    // double-click would never see the double-click.
    const auto& entries = m_.cblDirectories.entries;
    // Surplus rows are removed from the end, missing rows are appended, and text and check state
    // change only where they differ.
    while (directories_->count() > entries.size())
        delete directories_->takeItem(directories_->count() - 1);
    for (int i = 0; i < entries.size(); ++i) {
        QListWidgetItem* item = directories_->item(i);
        if (!item) {
            item = new QListWidgetItem(directories_);
            // The item is not user-checkable, so Qt never toggles the box itself. A click reaches
            // the module through itemClicked and comes back through the entry's checked state.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        if (item->text() != entries[i].text)
            item->setText(entries[i].text);
        const Qt::CheckState state = entries[i].checked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state)
            item->setCheckState(state);
    }
    // A selection outside the list, such as -1 after a delete, clears the current row.
    if (m_.cblDirectories.selected >= 0 && m_.cblDirectories.selected < directories_->count())
        directories_->setCurrentRow(m_.cblDirectories.selected);
    else
        directories_->setCurrentRow(-1);
    help_->setVisible(m_.memHelpVisible);
    directories_->setVisible(!m_.memHelpVisible);
    // The help text is loaded on every render, and whether it shows depends on memHelpVisible.
    showFormattedText(*help_, m_.memHelp);

    QStringList shown;
    for (int i = 0; i < files_->count(); ++i)
        shown << files_->item(i)->text();
    // The list is rebuilt only when the names differ. An unchanged list is not cleared, so it
    // keeps its scroll position.
    if (shown != m_.files) {
        files_->clear();
        for (const QString& name : m_.files) {
            auto* item = new QListWidgetItem(name, files_);
            item->setToolTip(name);
            // An item as wide as its column: a longer name is shortened in
            // the middle instead of running into the next column.
            item->setSizeHint(files_->gridSize());
        }
    }
}

}  // namespace kv
