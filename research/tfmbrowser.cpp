/*
 * Keeps the web view window's state: the address field, the history of this run and the target of
 * the "Browser" link; the page area is whatever WebPage has been set. A go command resolves the
 * address field to a QUrl, sends it to the page if there is one and records the typed text. The
 * page's completion report then comes back through BrowserNavigateComplete2, is mapped back to a
 * DOS path when it names a host file on a drive, and is recorded too, with a repeat of the last
 * history item collapsed. ShellWithWebView wraps the desktop shell and falls back to this window
 * when no program is registered.
 */
#include "research/tfmbrowser.h"

#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmsupport.h"

namespace kv {
namespace {

bool isDosPath(const QString& text) {
    // A text counts as a DOS path only when dosDrive finds a drive in it; everything else is
    // handled as an address.
    return !dosDrive(text).isEmpty();
}

bool isWebAddress(const QString& text) {
    const QUrl url(text);
    // ftp and mailto addresses give false here, so shows rejects them.
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

TfmBrowser::TfmBrowser(Modules& modules) : Module("TfmBrowser"), m_(modules) {
    geometry.setSize({width, height});
}

bool TfmBrowser::shows(const QString& dosPathOrUrl) {
    static const QStringList kinds = {QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".xhtml"),
                                      QStringLiteral(".txt"), QStringLiteral(".svg"),  QStringLiteral(".png"),
                                      QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif")};
    if (!isDosPath(dosPathOrUrl))
        return isWebAddress(dosPathOrUrl);
    return kinds.contains(dosExtension(dosPathOrUrl).toLower());
}

QUrl TfmBrowser::resolve(const QString& text) const {
    // Trimming makes an all-space field resolve to an empty QUrl, which lblGoWebClick takes as
    // nothing to do.
    const QString address = text.trimmed();
    if (address.isEmpty())
        return QUrl();
    if (isDosPath(address))
        return QUrl::fromLocalFile(m_.fs().toHost(address));
    return QUrl::fromUserInput(address);
}

QString TfmBrowser::reportedAddress(const QString& url) const {
    const QUrl address(url);
    // Only file URLs are mapped back to DOS paths; web addresses come back unchanged.
    if (address.isLocalFile()) {
        try {
            return m_.fs().toDos(address.toLocalFile());
        } catch (const Error&) {
            // A file on none of the drives keeps its address as reported.
        }
    }
    return url;
}

void TfmBrowser::addToHistory(const QString& address) {
    if (address.trimmed().isEmpty())
        return;
    // The page reports a file Korvane opened under the same DOS path it was
    // given: one item for both.
    if (!fldMRU.isEmpty()) {
        const QString& last = fldMRU.last();
        // Two DOS paths compare without regard to case, so the typed "c:\clips\page.htm" and the
        // reported "c:\Clips\Page.htm" stay one item; any other pair must match exactly.
        const Qt::CaseSensitivity cs = isDosPath(last) && isDosPath(address) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (last.compare(address, cs) == 0)
            return;
    }
    fldMRU.append(address);
    fldMRUText = address;
}

void TfmBrowser::lblGoWebClick() {
    const QUrl address = resolve(fldURL);
    if (address.isEmpty())
        return;
    // The typed fldURL, not the resolved URL, joins the history, and it does so even without a
    // page.
    if (page_)
        page_->navigate(address);
    addToHistory(fldURL);
    notify();
}

void TfmBrowser::BrowserNavigateComplete2(const QString& reportedUrl) {
    const QString address = reportedAddress(reportedUrl);
    addToHistory(address);
    // RegBrowser takes the reported form, with the file system's letter case, while the history
    // may keep the typed one.
    RegBrowser = address;
    notify();
}

void TfmBrowser::fldMRUClick() {
    // This is a string comparison: only texts sorting above a single space go, so "", " " and
    // "\t", which sorts below a space, do nothing.
    if (!(fldMRUText > QStringLiteral(" ")))
        return;
    fldURL = fldMRUText;
    lblGoWebClick();
}

void TfmBrowser::fldMRUSelect(const QString& item) {
    fldMRUText = item;
    fldMRUClick();
}

void TfmBrowser::fldMRURemoveItem(int index) {
    if (index < 0 || index >= fldMRU.size())
        return;
    const QString removed = fldMRU.takeAt(index);
    // The combo text changes only when no copy of the removed value is left; it then shows the
    // last remaining item, or empty.
    if (removed == fldMRUText && !fldMRU.contains(removed))
        fldMRUText = fldMRU.isEmpty() ? QString() : fldMRU.last();
    notify();
}

void TfmBrowser::openWithRegisteredProgram() {
    // RegBrowser and the notification happen even for an empty field, before the early return.
    RegBrowser = fldURL;
    notify();
    const QString address = fldURL.trimmed();
    if (address.isEmpty())
        return;
    // The user asks for the regular programs here: the web view is not one.
    Shell& desktop = m_.env().shell;
    // Exceptions from the shell, such as NoRegisteredProgram, reach the caller, and the web view's
    // page is not used.
    if (isDosPath(address))
        desktop.openDocument(address);
    else
        desktop.openUrl(resolve(address).toString());
}

void TfmBrowser::lblRegularBrowserClick() {
    openWithRegisteredProgram();
}

void TfmBrowser::RegBrowserClick() {
    openWithRegisteredProgram();
}

void TfmBrowser::btnHome() {
    const QString tutorial = m_.greetings().tutorialPath;
    // This navigation does not add to the history itself; only the page's later report would.
    if (page_ && !tutorial.isEmpty())
        page_->navigate(resolve(tutorial));
}

void TfmBrowser::RzLabel4Click() {
    hide();
}

void TfmBrowser::supportClick() {
    m_.support().show();
}

void TfmBrowser::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmBrowser::showDocument(const QString& address) {
    // fldURL is overwritten, so any text typed there is replaced, and the go step then adds the
    // address to the history.
    show();
    fldURL = address;
    lblGoWebClick();
}

void ShellWithWebView::openDocument(const QString& dosPath) {
    try {
        // Only NoRegisteredProgram is caught; for a kind that shows rejects, the bare throw
        // rethrows that same exception.
        desktop_.openDocument(dosPath);
    } catch (const NoRegisteredProgram&) {
        if (!TfmBrowser::shows(dosPath))
            throw;
        browser_.showDocument(dosPath);
    }
}

void ShellWithWebView::openUrl(const QString& url) {
    try {
        desktop_.openUrl(url);
    } catch (const NoRegisteredProgram&) {
        if (!TfmBrowser::shows(url))
            throw;
        browser_.showDocument(url);
    }
}

}  // namespace kv
