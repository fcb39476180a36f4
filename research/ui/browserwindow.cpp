#include "research/ui/browserwindow.h"

#include "platform/ui/commandlabel.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace kv {
namespace {

// The engine's sandbox does not run for root, and without it switched off the
// engine ends the whole program as it starts. The switches are the engine's
// own (the tests set them); Korvane never sets them.
bool engineCanStart() {
    if (geteuid() != 0)
        return true;
    return !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

// Keeps a local page (a clipped page is someone else's) to the files of its own
// folder: it loads its pictures and stylesheets from there, and its scripts
// read no local file at all. Runs on the engine's own thread.
class LocalPageGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl request = info.requestUrl();
        if (!request.isLocalFile() || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        const QUrl page = info.firstPartyUrl();
        const bool fromScript = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeXhr;
        const QString folder = QFileInfo(page.toLocalFile()).absolutePath() + u'/';
        if (fromScript || !page.isLocalFile() || !QDir::cleanPath(request.toLocalFile()).startsWith(folder))
            info.block(true);
    }
};

}  // namespace

BrowserWindow::BrowserWindow(TfmBrowser& module, StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate, Qt::Window), m_(module) {
    setObjectName("TfmBrowser");
    setWindowTitle("Korvane Browser");
    setMinimumSize(480, 320);

    auto* top = new QHBoxLayout;
    auto* support = new CommandLabel("Support", this, 8);
    connect(support, &CommandLabel::clicked, this, [this] { step([this] { m_.supportClick(); }); });
    auto* tutorial = new CommandLabel("Tutorial", this, 8);
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });
    top->addWidget(support);
    top->addStretch();
    top->addWidget(tutorial);

    auto* page = new QWidget(this);
    page->setObjectName("Browser");
    page->setAutoFillBackground(true);
    pageArea_ = new QVBoxLayout(page);
    pageArea_->setContentsMargins(0, 0, 0, 0);
    notice_ = new QLabel("The web view does not run while Korvane runs as root: its web engine does not\n"
                         "start without the sandbox it keeps pages in.", page);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();
    pageArea_->addWidget(notice_);

    auto* go = new QHBoxLayout;
    go->addWidget(new QLabel("URL", this));
    url_ = new QLineEdit(this);
    url_->setObjectName("fldURL");
    url_->setToolTip("Enter new URL here");
    url_->setPlaceholderText("Enter new URL here");
    connect(url_, &QLineEdit::textEdited, this, [this](const QString& t) { m_.fldURL = t; });
    connect(url_, &QLineEdit::returnPressed, this, [this] { step([this] { m_.lblGoWebClick(); }); });
    go->addWidget(url_, 1);
    auto* goWeb = new CommandLabel("GoWeb", this);
    connect(goWeb, &CommandLabel::clicked, this, [this] { step([this] { m_.lblGoWebClick(); }); });
    go->addWidget(goWeb);
    auto* home = new CommandLabel("Home", this);
    connect(home, &CommandLabel::clicked, this, [this] { step([this] { m_.btnHome(); }); });
    go->addWidget(home);
    auto* exit = new CommandLabel("X", this, 9, Qt::red);
    exit->setToolTip("Exit Browser");
    connect(exit, &CommandLabel::clicked, this, [this] { step([this] { m_.RzLabel4Click(); }); });
    go->addWidget(exit);

    auto* more = new QHBoxLayout;
    more->addWidget(new QLabel("MRU", this));
    history_ = new QComboBox(this);
    history_->setObjectName("fldMRU");
    history_->setToolTip("Most recently visited files & sites");
    history_->setMinimumContentsLength(30);
    history_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(history_, &QComboBox::activated, this,
            [this](int i) { step([this, item = history_->itemText(i)] { m_.fldMRUSelect(item); }); });
    history_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(history_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { historyMenu(history_, at, history_->currentIndex()); });
    QAbstractItemView* list = history_->view();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { historyMenu(list->viewport(), at, list->indexAt(at).row()); });
    more->addWidget(history_, 1);
    auto* regular = new CommandLabel("To View with Regular Browser double click here:", this, 8);
    connect(regular, &CommandLabel::clicked, this, [this] { step([this] { m_.lblRegularBrowserClick(); }); });
    more->addWidget(regular);
    auto* browser = new CommandLabel("Browser", this, 8, Qt::blue);
    browser->setObjectName("RegBrowser");
    connect(browser, &CommandLabel::clicked, this, [this] { step([this] { m_.RegBrowserClick(); }); });
    more->addWidget(browser);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(6, 4, 6, 6);
    all->addLayout(top);
    all->addWidget(page, 1);
    all->addLayout(go);
    all->addLayout(more);

    m_.setPage(this);
    render();
}

BrowserWindow::~BrowserWindow() {
    m_.setPage(nullptr);
    // A page must go before its profile.
    delete view_;
}

void BrowserWindow::historyMenu(QWidget* on, const QPoint& at, int index) {
    if (index < 0)
        return;
    QMenu menu;
    menu.addAction("&Remove item from history list", this,
                   [this, index] { step([this, index] { m_.fldMRURemoveItem(index); }); });
    menu.exec(on->mapToGlobal(at));
}

bool BrowserWindow::ensureEngine() {
    if (view_)
        return true;
    if (!engineCanStart()) {
        notice_->show();
        return false;
    }
    // A profile without a storage name keeps nothing on disk: no cache, no
    // cookies. Downloads are never accepted, so a page writes no file.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new LocalPageGuard(profile_));
    QWebEngineSettings* s = profile_->settings();
    // The scripts of a local page reach nothing remote; all scripts run in
    // the engine's sandbox, open no windows and leave the clipboard alone.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    view_ = new QWebEngineView;
    view_->setPage(new QWebEnginePage(profile_, view_));
    view_->setObjectName("BrowserEngine");
    connect(view_->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok)
            step([this] { m_.BrowserNavigateComplete2(view_->url().toString()); });
    });
    pageArea_->addWidget(view_);
    return true;
}

void BrowserWindow::navigate(const QUrl& address) {
    if (ensureEngine())
        view_->load(address);
}

// The window's close box does what "X" does: the window is hidden, and lives
// on. The close is accepted, so that the program's own end, which closes every
// window it shows, is not held up by this one.
void BrowserWindow::closeEvent(QCloseEvent* e) {
    step([this] { m_.RzLabel4Click(); });
    e->accept();
}

// The engine's view needs a window of another surface kind: added to a shown
// window it makes the system destroy and create that window again, so it is
// put in place before the window is first shown.
void BrowserWindow::setVisible(bool visible) {
    if (visible && !isVisible())
        ensureEngine();
    ModuleWindow::setVisible(visible);
}

void BrowserWindow::render() {
    if (url_->text() != m_.fldURL)
        url_->setText(m_.fldURL);
    QStringList items;
    for (int i = 0; i < history_->count(); ++i)
        items << history_->itemText(i);
    if (items != m_.fldMRU) {
        history_->clear();
        history_->addItems(m_.fldMRU);
    }
    history_->setCurrentIndex(int(m_.fldMRU.lastIndexOf(m_.fldMRUText)));
}

}  // namespace kv
