/*
 * Builds the result list window: a multi-select table over ResultRowsModel, which copies the
 * module's rows, with command labels above and below it. Every user gesture becomes one module
 * call run through step, and the view never changes module state by itself. render carries the
 * module's state back into the widgets: the rows through follow, then the selection, the count
 * text and which of the two arrows is shown. The applying_ flag keeps the selection that render
 * sets from being sent back to the module as if the user had made it.
 */
#include "query/ui/filepresentationwindow.h"

#include "platform/ui/commandlabel.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace kv {

// The report view's rows: those the module has read, and the promise of more
// while the view is longer; scrolling to the end asks the module for them.
class ResultRowsModel : public QAbstractTableModel {
public:
    // fetchMore is supplied by the window, so a request for more rows reaches the module's
    // rpvFetchMore as a step.
    ResultRowsModel(TfmFilePresentation& module, std::function<void()> fetchMore, QObject* parent)
        : QAbstractTableModel(parent), m_(module), fetchMore_(std::move(fetchMore)) {}

    // Takes the module's rows: afresh when they were read again from the
    // first, as rows added at the end when more were read.
    void follow() {
        // A new generation, or fewer rows than the copy holds, means the module read again from
        // the first row, so the whole copy is replaced. For example, 200 rows held at generation 1
        // and a reread to generation 2 give a reset.
        if (generation_ != m_.rpvGeneration || m_.rpv.size() < rows_.size()) {
            beginResetModel();
            rows_ = m_.rpv;
            generation_ = m_.rpvGeneration;
            endResetModel();
        } else if (m_.rpv.size() > rows_.size()) {
            // Same generation with more rows means more were read at the end: 200 held and 400
            // read insert rows 200 to 399. Equal counts at the same generation leave the copy as
            // it is.
            beginInsertRows({}, int(rows_.size()), int(m_.rpv.size()) - 1);
            rows_ = m_.rpv;
            endInsertRows();
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    // The view asks for more while the copy is shorter than the whole view, for example 400 rows
    // held of a rowCount of 450.
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && rows_.size() < m_.rowCount;
    }
    // Nothing is added here; new rows appear only when follow next copies them from the module.
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid())
            fetchMore_();
    }
    // The header names follow the column order that data serves.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const names[] = {"FileName", "ID", "Modified", "Size"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromLatin1(names[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_.size())
            return {};
        const TfmFilePresentation::Row& row = rows_[index.row()];
        // Every column but FileName is right-aligned; this is answered before the display-role
        // check.
        if (role == Qt::TextAlignmentRole && index.column() != 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return row.FileName;
        case 1: return row.ID;
        // A null Modified gives an empty cell; otherwise the date is shown in the user's locale,
        // in short format.
        case 2: return row.Modified.isValid() ? QLocale().toString(row.Modified, QLocale::ShortFormat) : QString();
        case 3: return row.Size;
        }
        return {};
    }

private:
    TfmFilePresentation& m_;
    std::function<void()> fetchMore_;
    QList<TfmFilePresentation::Row> rows_;
    // -1 differs from the module's generation, which starts at 0, so the first follow always does
    // a full reset.
    int generation_ = -1;
};

namespace {

// A clickable caption in size 9 with a tooltip, shown in the hover colour (blue unless another is
// given) when the pointer is over it.
CommandLabel* command(const QString& caption, const QString& hint, QWidget* parent,
                      QColor hover = QColor(Qt::blue)) {
    auto* c = new CommandLabel(caption, parent, 9, hover);
    c->setToolTip(hint);
    return c;
}

}  // namespace

FilePresentationWindow::FilePresentationWindow(TfmFilePresentation& module, StepRunner runner,
                                               ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate), m_(module) {
    setObjectName("TfmFilePresentation");
    setWindowTitle("Korvane File Selection");
    // Top row of commands, then a vertical splitter with the table above and the command strip
    // below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 6);

    auto* top = new QHBoxLayout;
    auto* support = new CommandLabel("Support", this, 8);
    top->addWidget(support);
    top->addStretch();
    auto* title = new CommandLabel("Korvane File Selection", this, 8);
    title->setCursor(Qt::ArrowCursor);
    top->addWidget(title);
    top->addStretch();
    auto* tutorial = new CommandLabel("Tutorial", this, 8);
    // Each command label runs its module call through step rather than calling the module
    // directly.
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });
    top->addWidget(tutorial);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    model_ = new ResultRowsModel(m_, [this] { step([this] { m_.rpvFetchMore(); }); }, this);
    rpv_ = new QTableView(splitter);
    rpv_->setObjectName("rpv");
    rpv_->setToolTip("Select or multi-select files of interest");
    rpv_->setModel(model_);
    // Clicks select whole rows, several may be selected at once, and no cell can be edited.
    rpv_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rpv_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rpv_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rpv_->verticalHeader()->hide();
    rpv_->verticalHeader()->setDefaultSectionSize(20);
    rpv_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    rpv_->setColumnWidth(1, 60);
    rpv_->setColumnWidth(2, 150);
    rpv_->setColumnWidth(3, 80);
    // Selection changes go through selectionChanged, which skips the ones render makes.
    connect(rpv_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });

    auto* strip = new QWidget(splitter);
    auto* commands = new QHBoxLayout(strip);
    commands->setContentsMargins(0, 2, 0, 0);
    auto* confirm = command("Confirm Selection", "Once you have selected files, click here to review them", strip);
    connect(confirm, &CommandLabel::clicked, this, [this] { step([this] { m_.lblConfirmSelectionClick(); }); });
    commands->addWidget(confirm);
    auto* all = command("Select All", "Select all files for review", strip);
    connect(all, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel1Click(); }); });
    commands->addWidget(all);
    auto* queries = command("Queries", "Return to the query screen", strip);
    connect(queries, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel2Click(); }); });
    commands->addWidget(queries);
    auto* question = new QLabel("?", strip);
    commands->addWidget(question);
    count_ = new QLabel(strip);
    count_->setObjectName("lblCount");
    commands->addWidget(count_);
    commands->addStretch();
    up_ = command(QStringLiteral("\u25b2"), "Shrink work space", strip);
    up_->setObjectName("shpUp");
    connect(up_, &CommandLabel::clicked, this, [this] { step([this] { m_.shpUpClick(); }); });
    commands->addWidget(up_);
    down_ = command(QStringLiteral("\u25bc"), "Enlarge work space", strip);
    down_->setObjectName("shpDown");
    connect(down_, &CommandLabel::clicked, this, [this] { step([this] { m_.shpDownClick(); }); });
    commands->addWidget(down_);
    auto* exit = command("X", "Click here to exit Korvane", strip, Qt::red);
    connect(exit, &CommandLabel::clicked, this, [this] { step([this] { m_.lblExitClick(); }); });
    commands->addWidget(exit);
    // The strip keeps a fixed height and cannot be collapsed, so dragging the splitter only
    // resizes the table.
    strip->setFixedHeight(strip->sizeHint().height());
    splitter->setCollapsible(1, false);
    layout->addWidget(splitter);

    // The window starts out showing the module's current state.
    render();
}

void FilePresentationWindow::activated() {
    m_.FormActivate();
}

void FilePresentationWindow::selectionChanged() {
    // This change came from render applying the module's own selection, so it is not sent back.
    if (applying_)
        return;
    // Only the row positions are passed on; the module's rows are looked up by position.
    QSet<int> rows;
    for (const QModelIndex& index : rpv_->selectionModel()->selectedRows())
        rows.insert(index.row());
    step([this, rows] { m_.rpvSelect(rows); });
}

void FilePresentationWindow::render() {
    applying_ = true;
    // The rows must be in the model before they can be selected.
    model_->follow();
    // The module's selection, as runs of rows.
    QItemSelection selection;
    // Adjacent selected rows are merged into one range: {2, 3, 4, 7} gives the ranges 2 to 4 and 7
    // to 7. Positions at or beyond the rows read so far are not selected.
    for (int row = 0; row < m_.rpv.size(); ++row) {
        if (!m_.selectedRows.contains(row))
            continue;
        int last = row;
        while (last + 1 < m_.rpv.size() && m_.selectedRows.contains(last + 1))
            ++last;
        selection.select(model_->index(row, 0), model_->index(last, 3));
        row = last;
    }
    // ClearAndSelect replaces the view's selection completely, so rows the module no longer holds
    // as selected become unselected.
    rpv_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applying_ = false;
    count_->setText(m_.lblCount);
    up_->setVisible(m_.shpUpVisible);
    down_->setVisible(m_.shpDownVisible);
}

}  // namespace kv
