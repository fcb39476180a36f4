#include "app/guiplatform.h"

#include "platform/core/error.h"
#include "platform/fs/dosfs.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <QWidget>
#include <QWindow>

namespace kv {

void DesktopShell::openDocument(const QString& dosPath) {
    if (!fs_.isFile(dosPath))
        throw Error(QStringLiteral("Cannot open %1: the file does not exist.").arg(dosPath));
    // False when no opener could be started at all (no xdg-open and no
    // desktop of Qt's knowledge); a started opener that then finds no program
    // is not seen here.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fs_.toHost(dosPath))))
        throw NoRegisteredProgram(dosPath);
}

void DesktopShell::openUrl(const QString& url) {
    if (!QDesktopServices::openUrl(QUrl(url)))
        throw NoRegisteredProgram(url);
}

void keepMappedAtStart(QWidget& window) {
    constexpr int checkEveryMs = 250;
    constexpr int checks = 40;
    auto* timer = new QTimer(&window);
    timer->setInterval(checkEveryMs);
    auto left = std::make_shared<int>(checks);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, left] {
        const QWindow* handle = window.windowHandle();
        if (handle && handle->isExposed()) {
            timer->deleteLater();
            return;
        }
        if (window.isVisible() && !window.isMinimized()) {
            window.hide();
            window.show();
            window.activateWindow();
        }
        if (--*left == 0)
            timer->deleteLater();
    });
    timer->start();
}

}  // namespace kv
