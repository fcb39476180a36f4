/*
 * Builds the research screen's widgets and keeps them in step with the document-browser module's
 * state. The constructor lays out a top row, a fixed-width left panel, a right panel split
 * vertically, and a bottom strip of coloured buttons; every user action becomes a call on the
 * module wrapped in step. render copies the module's fields into the widgets with applying_
 * raised, so the change signals this provokes are not sent back as user edits. The shown* members
 * remember what was last drawn, so lists, selections, scroll position and splitter sizes are only
 * touched when the module's value differs. eventFilter handles double-clicks and selection
 * releases that the widgets give no signal for, and keeps the bottom cover sized to its strip.
 */
#include "research/ui/docbrowsewindow.h"

#include "platform/ui/commandlabel.h"
#include "platform/ui/formattedtext.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv {
namespace {

// Resting colour of every ImageButton; leaveEvent goes back to it unless the button keeps its
// hover colour.
const QColor kSilver(192, 192, 192);
// The band behind a marked passage: light enough to keep the mark's colour.
const QColor kMarkBand(255, 243, 176);

// An empty hint leaves the label without a tooltip rather than setting an empty one; size and
// hover go straight to the CommandLabel.
CommandLabel* command(const QString& caption, const QString& hint, QWidget* parent, int size = 9,
                      QColor hover = QColor(Qt::blue)) {
    auto* c = new CommandLabel(caption, parent, size, hover);
    if (!hint.isEmpty())
        c->setToolTip(hint);
    return c;
}

// Used for fixed headings and also for labels whose text render replaces later, such as the
// document count and the find count.
QLabel* title(const QString& caption, QWidget* parent, int size = 9) {
    auto* l = new QLabel(caption, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(size);
    l->setFont(f);
    return l;
}

// The small maroon circle that tells a text is loaded.
class Marker : public QWidget {
public:
    // The fixed size keeps layouts from stretching the marker; the circle is drawn one pixel
    // inside each edge, so it is 10 by 10.
    explicit Marker(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

protected:
    // No pen, so the circle has no outline; antialiasing keeps its edge smooth at this small size.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 0, 0));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
};

// A panel that lies over the text while the interest points are marked.
QWidget* cover(const QString& caption, QWidget* parent) {
    // The filled Window colour makes the panel opaque, so it hides whatever shares its grid cell
    // while it is visible.
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    panel->setPalette(pal);
    auto* layout = new QVBoxLayout(panel);
    auto* label = title(caption, panel, 14);
    label->setObjectName("RzLabel6");
    label->setStyleSheet("color: navy;");
    layout->addWidget(label, 0, Qt::AlignCenter);
    return panel;
}

}  // namespace

// A button starts silver whatever its hover colour; the hover colour only appears once the pointer
// enters.
ImageButton::ImageButton(const QString& name, const QString& caption, const QString& hint,
                         QWidget* parent, QColor hover, bool keepHover)
    : QToolButton(parent), hover_(hover), keepHover_(keepHover) {
    setObjectName(name);
    setText(caption);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setColour(kSilver);
}

// The whole style sheet is replaced on each call. Text turns white on dark colours: blue (0,0,255)
// and red (255,0,0) have lightness 127, under 140, so they get white text; silver at 192 gets
// black.
void ImageButton::setColour(const QColor& c) {
    const bool dark = c.lightness() < 140;
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid #808080;"
                                 " border-radius: 4px; padding: 2px 4px; font-weight: bold; }")
                      .arg(c.name(), dark ? QStringLiteral("white") : QStringLiteral("black")));
}

// Takes the hover colour before the base class handles the event.
void ImageButton::enterEvent(QEnterEvent* e) {
    setColour(hover_);
    QToolButton::enterEvent(e);
}

// With keepHover the button stays in its hover colour after the pointer has been over it once, as
// Print all does.
void ImageButton::leaveEvent(QEvent* e) {
    if (!keepHover_)
        setColour(kSilver);
    QToolButton::leaveEvent(e);
}

// Widgets are built first and render runs last, so the window opens showing the module's current
// state.
DocBrowseWindow::DocBrowseWindow(TfmDocBrowse& module, StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate), m_(module) {
    setObjectName("TfmDocBrowse");
    setWindowTitle("Korvane Research");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout;
    marker_ = new Marker(this);
    marker_->setObjectName("shapeIdiot");
    top->addWidget(marker_);
    top->addStretch();
    auto* heading = title("Korvane Research", this, 11);
    heading->setObjectName("RzLabel2");
    top->addWidget(heading);
    top->addStretch();
    auto* tutorial = command("Tutorial", "", this, 8);
    tutorial->setObjectName("lblTutorial");
    // Clicks reach the module only through step; the lambda captures the window, so it lives as
    // long as the label does.
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });
    top->addWidget(tutorial);
    top->addSpacing(12);
    auto* support = command("Support", "", this, 8);
    support->setObjectName("RzLabel27");
    connect(support, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel27Click(); }); });
    top->addWidget(support);
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    // The left panel has a fixed width and the right panel takes stretch 1, so all extra width
    // goes to the text.
    body->addWidget(buildLeftPanel());
    body->addWidget(buildRightPanel(), 1);
    layout->addLayout(body, 1);
    layout->addWidget(buildBottomStrip());

    render();
}

// Builds the document list, the search lines, the interest-point list and their two action
// buttons.
QWidget* DocBrowseWindow::buildLeftPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlLeft");
    panel->setFixedWidth(280);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* head = new QHBoxLayout;
    head->addWidget(title("Documents", panel));
    count_ = new QLabel(panel);
    count_->setObjectName("lblCount");
    head->addWidget(count_);
    head->addStretch();
    layout->addLayout(head);
    docs_ = new QListWidget(panel);
    docs_->setObjectName("lbDocs");
    docs_->setToolTip("Click on the document you wish to review");
    docs_->setTextElideMode(Qt::ElideMiddle);
    // A click loads the entry, also a click on the one already chosen.
    // Moving the current row by itself loads nothing: the list makes its first
    // entry current when it takes the focus, and a fresh list is to stay empty.
    connect(docs_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row is read at click time and captured by value, so step gets a plain number and not
        // the item.
        const int row = docs_->row(item);
        step([this, row] { m_.lbDocsClick(row); });
    });
    connect(docs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = docs_->row(item);
        step([this, row] { m_.lbDocsDblClick(row); });
    });
    layout->addWidget(docs_, 1);

    otherCriteria_ = title("Search Criteia", panel);
    otherCriteria_->setObjectName("lblOtherCriteria");
    layout->addWidget(otherCriteria_);
    userSearch_ = new QPlainTextEdit(panel);
    userSearch_->setObjectName("memUserSearch");
    userSearch_->setToolTip("Enter any word or phrase you want to search for on its own line, then hit Find");
    userSearch_->setFixedHeight(84);
    userSearch_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // setPlainText in renderLists also fires textChanged; applying_ keeps that echo from reaching
    // the module. An empty text gives an empty list, since splitting an empty string gives one
    // empty line.
    connect(userSearch_, &QPlainTextEdit::textChanged, this, [this] {
        if (applying_)
            return;
        const QString text = userSearch_->toPlainText();
        const QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
        step([this, lines] { m_.memUserSearchEdit(lines); });
    });
    layout->addWidget(userSearch_);

    working_ = title("Working...", panel);
    working_->setObjectName("lblWorking");
    working_->setStyleSheet("color: maroon;");
    layout->addWidget(working_);
    excerpts_ = title("Select References", panel);
    excerpts_->setObjectName("lblExcerpts");
    excerpts_->setToolTip("Check items to be included in research document");
    layout->addWidget(excerpts_);
    notFound_ = new QComboBox(panel);
    notFound_->setObjectName("cbNotfound");
    notFound_->setToolTip("List of items not found in the document");
    notFound_->setPlaceholderText("Not found");
    layout->addWidget(notFound_);

    // Entries flow top to bottom and wrap into columns of 88 by 20 pixel cells; render fixes the
    // height, which decides how many rows each column holds.
    interestPoints_ = new QListWidget(panel);
    interestPoints_->setObjectName("clInterestPoints");
    interestPoints_->setToolTip("Doubleclick to view passage ... Check to include in research document");
    interestPoints_->setFlow(QListView::TopToBottom);
    interestPoints_->setWrapping(true);
    interestPoints_->setResizeMode(QListView::Adjust);
    interestPoints_->setGridSize(QSize(88, 20));
    interestPoints_->setUniformItemSizes(true);
    // The viewport receives the mouse events, so the double-click filter has to sit there rather
    // than on the list.
    interestPoints_->viewport()->installEventFilter(this);
    // clear and setCurrentRow in renderLists also fire this signal; the applying_ guard drops
    // those.
    connect(interestPoints_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!applying_)
            step([this, row] { m_.clInterestPointsSelect(row); });
    });
    // Building items and setting their check state in renderLists fires itemChanged for each
    // entry, which applying_ filters out.
    connect(interestPoints_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (applying_)
            return;
        const int row = interestPoints_->row(item);
        const bool checked = item->checkState() == Qt::Checked;
        step([this, row, checked] { m_.clInterestPointsCheck(row, checked); });
    });
    layout->addWidget(interestPoints_);

    auto* actions = new QHBoxLayout;
    copySelected_ = new QToolButton(panel);
    copySelected_->setObjectName("btnCopySelected");
    copySelected_->setText("Use Selection");
    connect(copySelected_, &QToolButton::clicked, this, [this] { step([this] { m_.btnCopySelected(); }); });
    actions->addWidget(copySelected_);
    actions->addStretch();
    // Passes keepHover, so this button stays blue after the pointer has passed over it.
    auto* printAll = new ImageButton("squashPrintAll", "Print all", "Click here to print all the documents in the list",
                                     panel, QColor(0, 0, 255), true);
    connect(printAll, &QToolButton::clicked, this, [this] { step([this] { m_.btnPrintOriginals(); }); });
    actions->addWidget(printAll);
    layout->addLayout(actions);
    return panel;
}

QWidget* DocBrowseWindow::buildRightPanel() {
    rightPanel_ = new QWidget(this);
    rightPanel_->setObjectName("pnlRight");
    // Hidden, the panel keeps its place: the document list stays at the left.
    QSizePolicy keep = rightPanel_->sizePolicy();
    // Keeping the size when hidden stops the fixed-width left panel from moving or widening when
    // the right panel is hidden.
    keep.setRetainSizeWhenHidden(true);
    rightPanel_->setSizePolicy(keep);
    auto* layout = new QVBoxLayout(rightPanel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* head = new QHBoxLayout;
    head->addWidget(title("File Name", rightPanel_));
    title_ = new QLineEdit(rightPanel_);
    title_->setObjectName("fldTitle");
    title_->setToolTip("File name for this text");
    title_->setReadOnly(true);
    head->addWidget(title_, 1);
    head->addWidget(title("Lines", rightPanel_));
    lineCount_ = new QLineEdit(rightPanel_);
    lineCount_->setObjectName("fldLineCount");
    lineCount_->setToolTip("Line count for this text");
    lineCount_->setReadOnly(true);
    lineCount_->setFixedWidth(70);
    head->addWidget(lineCount_);
    original_ = command("Original", "Click here to view original", rightPanel_);
    original_->setObjectName("lblOriginal");
    connect(original_, &CommandLabel::clicked, this, [this] { step([this] { m_.lblOriginalClick(); }); });
    head->addWidget(original_);
    head->addSpacing(8);
    findCount_ = title("Count: 0", rightPanel_);
    findCount_->setObjectName("lblFindCount");
    findCount_->setMinimumWidth(80);
    head->addWidget(findCount_);
    layout->addLayout(head);

    splitter_ = new QSplitter(Qt::Vertical, rightPanel_);
    splitter_->setToolTip("Enlarge viewing space");
    splitter_->setChildrenCollapsible(false);
    auto* upper = new QWidget(splitter_);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(2);
    // The text, the cover and the help lie in one place, the latter over it.
    auto* stack = new QWidget(upper);
    auto* stackLayout = new QGridLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    // text_, the cover and help_ all sit in cell 0,0; widgets added later lie above earlier ones,
    // so the cover hides the text and help hides both.
    text_ = new QPlainTextEdit(stack);
    text_->setObjectName("memText");
    // The module's document, laid out line by line: only the lines in view
    // are laid out, so a long text scrolls to any line at once.
    m_.memText.setDocumentLayout(new QPlainTextDocumentLayout(&m_.memText));
    // The editor shows the module's own document, so formats the module applies appear without any
    // copy, and the editor's edits are the module's edits.
    text_->setDocument(&m_.memText);
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The text's point size comes from the module, the same value its marking works with.
    mono.setPointSize(TfmDocBrowse::markPointSize);
    text_->setFont(mono);
    // The user's selection reaches the module as the mouse or a key lets go;
    // changes of the document's own (a new text) are the module's already.
    text_->viewport()->installEventFilter(this);
    text_->installEventFilter(this);
    stackLayout->addWidget(text_, 0, 0);
    textCover_ = cover("Highlighting...Working...", stack);
    textCover_->setObjectName("pnlTextCover");
    stackLayout->addWidget(textCover_, 0, 0);
    // help_ is added last, so when visible it covers both the text and the cover.
    help_ = new QTextEdit(stack);
    help_->setObjectName("memHelp");
    help_->setReadOnly(true);
    stackLayout->addWidget(help_, 0, 0);
    upperLayout->addWidget(stack, 1);

    auto* work = new QHBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    auto* quote = new ImageButton("squashCreateQuote", "Create Quote",
                                  "First select text than click here to grab a quote", upper);
    connect(quote, &QToolButton::clicked, this, [this] { step([this] { m_.btnCreateQuote(); }); });
    work->addWidget(quote);
    auto* reset = new ImageButton("squashRemoveQuotes", "Reset text", "Click here to erase all the highlighting", upper);
    connect(reset, &QToolButton::clicked, this, [this] { step([this] { m_.btnRemoveQuotes(); }); });
    work->addWidget(reset);
    auto* print = new ImageButton("squashPrintNumberedDoc", "Print Text",
                                  "Click here to print a paragraph numbered version of your text", upper);
    connect(print, &QToolButton::clicked, this, [this] { step([this] { m_.btnPrintNumberedDoc(); }); });
    work->addWidget(print);
    work->addStretch();
    upperLayout->addLayout(work);

    // The lower pane is the splitter's second part; renderSplitter hides or shows it and sets the
    // split.
    lowerPane_ = new QWidget(splitter_);
    auto* lowerLayout = new QVBoxLayout(lowerPane_);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    foundLines_ = new QPlainTextEdit(lowerPane_);
    foundLines_->setObjectName("memFoundLines");
    foundLines_->setReadOnly(true);
    foundLines_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    foundLines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont found = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    found.setPointSize(9);
    foundLines_->setFont(found);
    // Double-clicks arrive at the viewport and key releases at the editor, so both are filtered,
    // as with text_.
    foundLines_->viewport()->installEventFilter(this);
    foundLines_->installEventFilter(this);
    lowerLayout->addWidget(foundLines_);
    splitter_->addWidget(upper);
    splitter_->addWidget(lowerPane_);
    layout->addWidget(splitter_, 1);
    return rightPanel_;
}

// Builds the help labels, three groups of action buttons, the exit commands and a cover laid over
// the whole strip.
QWidget* DocBrowseWindow::buildBottomStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName("pnlBottom");
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 2, 0, 2);
    // Tight enough for the whole strip to fit a screen 1024 pixels wide.
    layout->setSpacing(2);
    auto* help = command("?", "", strip, 11);
    help->setObjectName("lblHelp");
    connect(help, &CommandLabel::clicked, this, [this] { step([this] { m_.lblHelpClick(); }); });
    layout->addWidget(help);
    auto* request = title("?", strip, 11);
    request->setObjectName("RzLabel7");
    request->setToolTip("Request help");
    layout->addWidget(request);
    layout->addSpacing(8);

    // action is a pointer to a member function of the module, so one table drives every button's
    // click.
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
        void (TfmDocBrowse::*action)();
    };
    const struct Group {
        const char* caption;
        QColor hover;
        std::vector<Button> buttons;
    } groups[] = {
        {"Copy", QColor(0, 0, 255),
         {{"squashCopyIP", "Interest Points", "Click here to copy all the interest points to your research document", &TfmDocBrowse::btnCopyIP},
          {"squashCopyQuotes", "Quotes", "Click here to copy all your quotes to the research document", &TfmDocBrowse::btnCopyQuotes},
          {"squashCopySelected", "Selected", "Click here to copy the checked references to your research document", &TfmDocBrowse::btnCopySelected}}},
        {"Clear", QColor(255, 0, 0),
         {{"squashClearResearch", "Research", "Click here to clear your research document", &TfmDocBrowse::btnClearResearch},
          {"squashClearQuotes", "Quotes", "Click here to erase all your quotes", &TfmDocBrowse::btnClearQuotes},
          {"squashClearSearch", "Search", "Click here to erase your search criteria", &TfmDocBrowse::squashClearSearchClick}}},
        {"Show", QColor(0, 0, 255),
         {{"squashShowResearch", "Research", "Click here to show your current research document", &TfmDocBrowse::btnShowResearch},
          {"squashShowQuotes", "Quotes", "Click here to show your collection of quotations", &TfmDocBrowse::btnShowQuotes},
          {"squashShowWord", "Word", "Click here to bring up your research document in Microsoft Word", &TfmDocBrowse::btnConvertToWord}}},
    };
    // Each group gets its heading, then its buttons in the group's hover colour, then an 8-pixel
    // gap. action is copied out so the lambda holds the pointer itself and not a reference into
    // the table.
    for (const Group& group : groups) {
        layout->addWidget(title(group.caption, strip));
        for (const Button& b : group.buttons) {
            auto* button = new ImageButton(b.name, b.caption, b.hint, strip, group.hover);
            const auto action = b.action;
            connect(button, &QToolButton::clicked, this, [this, action] { step([this, action] { (m_.*action)(); }); });
            layout->addWidget(button);
        }
        layout->addSpacing(8);
    }
    layout->addStretch();
    auto* selections = command("Selections", "", strip, 10);
    selections->setObjectName("lblHelp2");
    connect(selections, &CommandLabel::clicked, this, [this] { step([this] { m_.lblHelp2Click(); }); });
    layout->addWidget(selections);
    smallExit_ = command("Selections", "", strip, 10);
    smallExit_->setObjectName("lblSmallExit");
    connect(smallExit_, &CommandLabel::clicked, this, [this] { step([this] { m_.lblSmallExitClick(); }); });
    layout->addWidget(smallExit_);
    layout->addSpacing(6);
    auto* exit = command("X", "Click here to exit Korvane", strip, 10, Qt::red);
    exit->setObjectName("RzLabel26");
    connect(exit, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel26Click(); }); });
    layout->addWidget(exit);

    // The cover over the strip while no document is shown.
    bottomCover_ = new QWidget(strip);
    bottomCover_->setObjectName("pnlBottomCover");
    auto* coverLayout = new QHBoxLayout(bottomCover_);
    coverLayout->setContentsMargins(0, 2, 0, 2);
    coverLayout->addStretch();
    auto* done = command("Selections", "", bottomCover_, 10);
    done->setObjectName("lblDone");
    connect(done, &CommandLabel::clicked, this, [this] { step([this] { m_.lblDoneClick(); }); });
    coverLayout->addWidget(done);
    coverLayout->addSpacing(12);
    auto* leave = command("X", "Click here to exit Korvane", bottomCover_, 10, Qt::red);
    leave->setObjectName("lblExitDocBrowse");
    connect(leave, &CommandLabel::clicked, this, [this] { step([this] { m_.lblExitDocBrowseClick(); }); });
    coverLayout->addWidget(leave);
    bottomCover_->setAutoFillBackground(true);
    // The height is measured with all buttons in place, so hiding them or showing the cover never
    // changes the strip's height.
    strip->setFixedHeight(strip->sizeHint().height());
    // The strip's own Resize events are what eventFilter uses to keep the cover filling it.
    strip->installEventFilter(this);
    return strip;
}

// Calls the module directly, not through step.
void DocBrowseWindow::activated() {
    m_.btnInitScreen();
}

bool DocBrowseWindow::eventFilter(QObject* watched, QEvent* e) {
    // Keeps the cover exactly over the strip; it is not in a layout, so nothing else resizes it.
    if (e->type() == QEvent::Resize && watched == bottomCover_->parentWidget()) {
        bottomCover_->setGeometry(bottomCover_->parentWidget()->rect());
    } else if (e->type() == QEvent::MouseButtonDblClick && watched == interestPoints_->viewport()) {
        // A double-click on an entry acts on it, one beside the entries on the
        // entry chosen before.
        QListWidgetItem* item = interestPoints_->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        const int row = item ? interestPoints_->row(item) : -1;
        step([this, row] { m_.clInterestPointsDblClickAt(row); });
        return true;
    } else if (e->type() == QEvent::MouseButtonDblClick && watched == foundLines_->viewport()) {
        // cursorForPosition gives the nearest text position; its block number is the line and
        // positionInBlock the column, both counted from 0.
        const QTextCursor at = foundLines_->cursorForPosition(static_cast<QMouseEvent*>(e)->position().toPoint());
        const int line = at.blockNumber();
        const int column = at.positionInBlock();
        step([this, line, column] { m_.memFoundLinesDblClickAt(line, column); });
        return true;
    } else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::KeyRelease) {
        if (watched == text_ || watched == text_->viewport())
            forwardTextSelection();
        else if (watched == foundLines_ || watched == foundLines_->viewport())
            forwardFoundLinesSelection();
    }
    // Every other event, and the releases after forwarding, go on to the base class filter.
    return ModuleWindow::eventFilter(watched, e);
}

// Sends the caret and anchor to the module only when they differ from the last ones shown.
void DocBrowseWindow::forwardTextSelection() {
    const QTextCursor c = text_->textCursor();
    const int anchor = c.anchor();
    const int position = c.position();
    // renderText records what it set in the same fields, so a selection render made itself is not
    // sent back, and a click that leaves the caret where it was sends nothing.
    if (anchor == shownTextAnchor_ && position == shownTextPosition_)
        return;
    shownTextAnchor_ = anchor;
    shownTextPosition_ = position;
    // The band drawn for a selection the steps made no longer matches once the user selects, so it
    // is cleared at once.
    text_->setExtraSelections({});
    step([this, anchor, position] { m_.memTextSelect(anchor, position); });
}

void DocBrowseWindow::forwardFoundLinesSelection() {
    const QTextCursor c = foundLines_->textCursor();
    const int start = c.selectionStart();
    const int length = c.selectionEnd() - start;
    // Compared with the module's stored selection, so a release that changes nothing, or the
    // selection renderLists set, is not sent again.
    if (start != m_.memFoundLinesSelStart || length != m_.memFoundLinesSelLength)
        step([this, start, length] { m_.memFoundLinesSelect(start, length); });
}

void DocBrowseWindow::render() {
    // Raised for the whole render, so the change signals of lists and editors updated here are
    // ignored by their handlers.
    applying_ = true;
    marker_->setVisible(m_.cbVerse);
    count_->setText(m_.lblCount);
    otherCriteria_->setVisible(m_.lblOtherCriteriaVisible);
    working_->setVisible(m_.lblWorkingVisible);
    excerpts_->setVisible(m_.lblExcerptsVisible);
    copySelected_->setVisible(m_.btnCopySelectedVisible);
    interestPoints_->setVisible(m_.clInterestPointsVisible);
    interestPoints_->setFixedHeight(m_.clInterestPointsHeight);
    notFound_->setVisible(m_.cbNotfoundVisible);
    rightPanel_->setVisible(m_.rightPanelVisible);
    title_->setText(m_.fldTitle);
    lineCount_->setText(m_.fldLineCount);
    original_->setVisible(m_.lblOriginalVisible);
    findCount_->setText(m_.lblFindCount);
    findCount_->setVisible(m_.lblFindCountVisible);
    textCover_->setVisible(m_.pnlTextCoverVisible);
    help_->setVisible(m_.memHelpVisible);
    // The formatted help is only rebuilt while help is shown.
    if (m_.memHelpVisible)
        showFormattedText(*help_, m_.memHelp);
    bottomCover_->setVisible(m_.pnlBottomCoverVisible);
    // Raising keeps the cover above the strip's buttons whenever it is shown.
    if (m_.pnlBottomCoverVisible)
        bottomCover_->raise();
    smallExit_->setVisible(m_.lblSmallExitVisible);
    renderLists();
    renderSplitter();
    renderText();
    // Focus moves only when the module's counter changes, so repeated renders don't pull focus
    // back from where the user put it.
    if (m_.focusMoves != shownFocusMoves_) {
        shownFocusMoves_ = m_.focusMoves;
        if (m_.focusedControl == QLatin1String("memText"))
            text_->setFocus();
        else if (m_.focusedControl == QLatin1String("lbDocs"))
            docs_->setFocus();
    }
    applying_ = false;
}

// Each widget is rebuilt only when its content differs from the module's, which keeps the user's
// scroll position and current entry where nothing changed.
void DocBrowseWindow::renderLists() {
    if (m_.lbDocs != shownDocs_) {
        docs_->clear();
        docs_->addItems(m_.lbDocs);
        shownDocs_ = m_.lbDocs;
    }
    // A module index of -1 leaves the document list with no current row.
    if (docs_->currentRow() != m_.lbDocsIndex)
        docs_->setCurrentRow(m_.lbDocsIndex);

    const QString search = m_.memUserSearch.join(u'\n');
    if (userSearch_->toPlainText() != search)
        userSearch_->setPlainText(search);

    // The combo box keeps no other copy of its items, so the shown list is read back from it to
    // compare.
    QStringList missing;
    for (int i = 0; i < notFound_->count(); ++i)
        missing << notFound_->itemText(i);
    if (missing != m_.cbNotfound) {
        notFound_->clear();
        notFound_->addItems(m_.cbNotfound);
        // Index -1 leaves no item chosen, so the placeholder text shows after each refill.
        notFound_->setCurrentIndex(-1);
    }

    // A change in any entry's text or check rebuilds the whole list; shownPoints_ then holds what
    // was built.
    if (m_.clInterestPoints.entries != shownPoints_) {
        interestPoints_->clear();
        for (const CheckList::Entry& entry : m_.clInterestPoints.entries) {
            auto* item = new QListWidgetItem(entry.text, interestPoints_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
        }
        shownPoints_ = m_.clInterestPoints.entries;
    }
    if (interestPoints_->currentRow() != m_.clInterestPoints.selected)
        interestPoints_->setCurrentRow(m_.clInterestPoints.selected);

    // The found lines are compared as one joined string, so the text is reset only when it really
    // changed.
    const QString found = m_.memFoundLines.join(u'\n');
    if (foundLines_->toPlainText() != found)
        foundLines_->setPlainText(found);
    QTextCursor c = foundLines_->textCursor();
    if (c.selectionStart() != m_.memFoundLinesSelStart || c.selectionEnd() - c.selectionStart() != m_.memFoundLinesSelLength) {
        // Both ends are clamped to the text's length: with 50 characters, a start of 45 and a
        // length of 10 select from 45 to 50.
        c.setPosition(qMin(m_.memFoundLinesSelStart, int(found.size())));
        c.setPosition(qMin(m_.memFoundLinesSelStart + m_.memFoundLinesSelLength, int(found.size())),
                      QTextCursor::KeepAnchor);
        foundLines_->setTextCursor(c);
    }
}

// Sizes are set only when the module's splitter counter moves, so a split the user dragged stays
// until the module asks again.
void DocBrowseWindow::renderSplitter() {
    if (m_.splitterMoves == shownSplitterMoves_)
        return;
    shownSplitterMoves_ = m_.splitterMoves;
    lowerPane_->setVisible(m_.lowerPaneVisible);
    // Before the window is laid out the splitter's height may be 0; using at least 100 still gives
    // the right proportions. With 400 pixels and 25 percent the parts get 100 and 300.
    const int height = qMax(splitter_->height(), 100);
    const int upper = height * m_.upperPanePercent / 100;
    splitter_->setSizes({upper, height - upper});
}

// The caret, the band and the scroll position are each set only when the module's value or counter
// differs from the last one shown.
void DocBrowseWindow::renderText() {
    if (m_.memTextAnchor != shownTextAnchor_ || m_.memTextPosition != shownTextPosition_) {
        shownTextAnchor_ = m_.memTextAnchor;
        shownTextPosition_ = m_.memTextPosition;
        // characterCount includes the final paragraph separator, so the last valid position is one
        // less; an empty document gives 0.
        const int end = m_.memText.characterCount() - 1;
        QTextCursor caret(&m_.memText);
        caret.setPosition(qBound(0, m_.memTextAnchor, end));
        // The real cursor only gets the anchor and selects nothing, so the editor's selection
        // colour never covers the module's mark formats.
        text_->setTextCursor(caret);
        // A selection the steps made (a marked line) is shown as a band behind
        // the text, so that the mark keeps its colour.
        QList<QTextEdit::ExtraSelection> band;
        if (m_.memTextAnchor != m_.memTextPosition) {
            QTextEdit::ExtraSelection s;
            s.cursor = caret;
            // The band runs from the anchor to the clamped position, either way round, over the
            // same text a selection would cover.
            s.cursor.setPosition(qBound(0, m_.memTextPosition, end), QTextCursor::KeepAnchor);
            s.format.setBackground(kMarkBand);
            band << s;
        }
        text_->setExtraSelections(band);
    }
    if (m_.memTextScrolls != shownScrolls_) {
        shownScrolls_ = m_.memTextScrolls;
        text_->horizontalScrollBar()->setValue(0);
        // Without wrapping, the scroll bar of a QPlainTextEdit counts lines, so this puts the
        // module's top line first in view; the horizontal scroll is reset to the left edge.
        text_->verticalScrollBar()->setValue(m_.memTextTopLine);
    }
}

}  // namespace kv
