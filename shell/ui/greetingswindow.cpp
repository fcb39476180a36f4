/*
 * The main window's view builds the query field, command labels and wizard panel over the
 * TfmGreetings module and runs every user command through step(). render copies the module's query
 * text and panel visibility into the widgets, and activation is handed on to the module. The
 * window draws its own border, moves by its header band and turns any close request into the
 * module's exit procedure.
 */
#include "shell/ui/greetingswindow.h"

#include "platform/ui/commandlabel.h"
#include "shell/tfmgreetings.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace kv {

GreetingsWindow::GreetingsWindow(TfmGreetings& module, StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate), m_(module) {
    setObjectName("TfmGreetings");
    // A window manager's frame would bring a close box, which the window must
    // not have (some window managers keep it whatever the window asks for), so
    // the window draws its own single border and moves by its header band.
    setFixedSize(TfmGreetings::outerWidth, TfmGreetings::outerHeight);
    auto* client = new QWidget(this);
    // The client area sits inside the border on every side: 263 by 139 within 267 by 143.
    client->setGeometry(TfmGreetings::border, TfmGreetings::border, TfmGreetings::clientWidth,
                        TfmGreetings::clientHeight);

    auto* support = new CommandLabel("Support", client, 8);
    support->move(6, 2);
    connect(support, &CommandLabel::clicked, this, [this] { step([this] { m_.supportClick(); }); });
    // The title uses the command label's look but has an arrow cursor and no handler.
    auto* title = new CommandLabel("Korvane", client, 8);
    title->setCursor(Qt::ArrowCursor);
    title->move(108, 2);
    auto* tutorial = new CommandLabel("Tutorial", client, 8);
    tutorial->move(206, 2);
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });

    query_ = new QLineEdit(client);
    query_->setObjectName("fldSubmitQuery");
    query_->setGeometry(10, 40, 243, 24);
    query_->setStyleSheet("color: navy;");
    // Typing writes the text into the module directly, without a step, so no render follows each
    // keystroke.
    connect(query_, &QLineEdit::textEdited, this, [this](const QString& t) { m_.fldSubmitQuery = t; });
    connect(query_, &QLineEdit::returnPressed, this, [this] { step([this] { m_.lblSubmitQueryClick(); }); });

    auto* settings = new CommandLabel("Settings", client);
    settings->move(10, 80);
    connect(settings, &CommandLabel::clicked, this, [this] { step([this] { m_.settingsClick(); }); });
    auto* sources = new CommandLabel("Sources", client);
    sources->setToolTip("Select query sources");
    sources->move(196, 80);
    connect(sources, &CommandLabel::clicked, this, [this] { step([this] { m_.lblSourcesClick(); }); });

    wizard_ = new QWidget(client);
    wizard_->setObjectName("pnlWizard");
    // The panel spans y 17 to 111, so when visible it covers the query field and the Settings and
    // Sources labels; Directories, Submit Query and Exit at y 114 stay outside it.
    wizard_->setGeometry(0, 17, TfmGreetings::clientWidth, 94);
    wizard_->setAutoFillBackground(true);
    auto* select = new CommandLabel("Select Directory for Indexing", wizard_, 11);
    select->setToolTip("Click here to select a directory");
    select->move(12, 18);
    connect(select, &CommandLabel::clicked, this, [this] { step([this] { m_.lblSelectDirectoryClick(); }); });
    auto* wizardSettings = new CommandLabel("Settings", wizard_);
    wizardSettings->setToolTip("Go to Settings screen");
    wizardSettings->move(10, 66);
    connect(wizardSettings, &CommandLabel::clicked, this, [this] { step([this] { m_.settingsClick(); }); });
    queries_ = new CommandLabel("Queries", wizard_);
    queries_->setToolTip("Return to queries");
    queries_->move(196, 66);
    connect(queries_, &CommandLabel::clicked, this, [this] { step([this] { m_.lblDoneClick(); }); });

    directories_ = new CommandLabel("Directories", client, 10);
    directories_->setToolTip("Click here for indexing options");
    directories_->move(6, 114);
    connect(directories_, &CommandLabel::clicked, this, [this] { step([this] { m_.lblIndexingClick(); }); });
    submit_ = new CommandLabel("Submit Query", client, 10);
    submit_->setToolTip("Click here to submit your query");
    submit_->move(92, 114);
    connect(submit_, &CommandLabel::clicked, this, [this] { step([this] { m_.lblSubmitQueryClick(); }); });
    auto* exit = new CommandLabel("Exit", client, 10, Qt::red);
    exit->setToolTip("Click here to exit Korvane");
    exit->move(222, 114);
    connect(exit, &CommandLabel::clicked, this, [this] { step([this] { m_.lblExitClick(); }); });

    render();
}

void GreetingsWindow::activated() {
    m_.activate();
}

// The window has no close box; a close forced by the window manager leaves
// the program the regular way, through the exit procedure.
void GreetingsWindow::closeEvent(QCloseEvent* e) {
    // The close is refused here; the exit procedure ends with the module's own close().
    e->ignore();
    step([this] { m_.lblExitClick(); });
}

void GreetingsWindow::paintEvent(QPaintEvent* e) {
    ModuleWindow::paintEvent(e);
    QPainter p(this);
    p.setPen(QPen(Qt::darkGray, TfmGreetings::border));
    // The 2-pixel pen is centred on a rectangle inset by 1, so the line covers the outermost two
    // pixels of the window.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void GreetingsWindow::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Presses on a command label must reach the label, so they never start a move.
    const bool onCommand = qobject_cast<CommandLabel*>(childAt(at)) != nullptr;
    // The band is the top 19 pixels (2 border plus 17 header); the event is still passed on to the
    // base class.
    if (e->button() == Qt::LeftButton && at.y() < TfmGreetings::border + headerHeight &&
        !onCommand && windowHandle())
        windowHandle()->startSystemMove();
    ModuleWindow::mousePressEvent(e);
}

void GreetingsWindow::render() {
    // The text is set only when it differs, so a render during typing does not replace the text
    // being edited.
    if (query_->text() != m_.fldSubmitQuery)
        query_->setText(m_.fldSubmitQuery);
    wizard_->setVisible(m_.pnlWizardVisible);
    queries_->setVisible(m_.lblDoneVisible);
    directories_->setVisible(m_.lblIndexingVisible);
    submit_->setVisible(m_.lblSubmitQueryVisible);
}

}  // namespace kv
