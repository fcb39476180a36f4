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
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fs_.toHost(dosPath))))
        throw Error(QStringLiteral("No program is registered to open %1.").arg(dosPath));
}

void DesktopShell::openUrl(const QString& url) {
    if (!QDesktopServices::openUrl(QUrl(url)))
        throw Error(QStringLiteral("No program is registered to open %1.").arg(url));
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
