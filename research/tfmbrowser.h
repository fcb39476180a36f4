// The web view: a small browser window that shows HTML originals for the
// research screen, and whatever page or file the user types or picks again
// from the history of this run. The page area is the platform's web engine,
// reached through WebPage, so that everything here runs without it.
#pragma once

#include "platform/core/module.h"
#include "platform/core/shell.h"

#include <QStringList>
#include <QUrl>

namespace kv {

class Modules;

// The page area as the module drives it. The view implements it; the end of
// each navigation comes back as TfmBrowser::BrowserNavigateComplete2.
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void navigate(const QUrl& address) = 0;
};

class TfmBrowser : public Module {
    Q_OBJECT
public:
    explicit TfmBrowser(Modules& modules);

    static constexpr int width = 860;
    static constexpr int height = 640;

    QString fldURL;         // the address to go to: a web address or a DOS path
    QStringList fldMRU;     // the history of this run, in the order added
    QString fldMRUText;     // the history combo's text: the address added last, or the one picked
    QString RegBrowser;     // the target of the "Browser" link

    // The view's page area; with none, navigations go nowhere. The page must
    // outlive its use here or be unset first.
    void setPage(WebPage* page) { page_ = page; }

    // "GoWeb", and Enter in fldURL: navigates to fldURL and adds it to the history.
    void lblGoWebClick();
    // The page reports the end of a navigation: its address (a local file as
    // its DOS path) joins the history and becomes the "Browser" link's target.
    void BrowserNavigateComplete2(const QString& reportedUrl);
    // A click on the history: goes to fldMRUText unless it is empty or a lone
    // space.
    void fldMRUClick();
    // The user picks an item of the history: it becomes the combo's text, and
    // the click follows.
    void fldMRUSelect(const QString& item);
    // "&Remove item from history list" on the item at `index`.
    void fldMRURemoveItem(int index);
    // "To View with Regular Browser double click here:" and "Browser": open
    // fldURL with the program registered for it.
    void lblRegularBrowserClick();
    void RegBrowserClick();
    void btnHome();          // "Home": the tutorial page
    void RzLabel4Click();    // "X": hides the window
    void supportClick();
    void lblTutorialClick();

    // Shows the window on a document (DOS path) or web address: what the
    // research screen does for an HTML original - fldURL, then "GoWeb".
    void showDocument(const QString& address);

    // Whether the web view shows a document of this kind (by its extension),
    // or a web address (http, https).
    static bool shows(const QString& dosPathOrUrl);
    // The address the page goes to for a text of fldURL: a DOS path is the
    // host file, anything else is read as a user types an address.
    QUrl resolve(const QString& text) const;
    // The address to keep in the history for one the page reports.
    QString reportedAddress(const QString& url) const;

private:
    void addToHistory(const QString& address);
    void openWithRegisteredProgram();

    Modules& m_;
    WebPage* page_ = nullptr;
};

// The shell as the modules see it: where no program is registered for a
// document or web address that the web view shows, the web view shows it
// instead of the step failing.
class ShellWithWebView : public Shell {
public:
    ShellWithWebView(Shell& desktop, TfmBrowser& browser) : desktop_(desktop), browser_(browser) {}
    void openDocument(const QString& dosPath) override;
    void openUrl(const QString& url) override;

private:
    Shell& desktop_;
    TfmBrowser& browser_;
};

}  // namespace kv
