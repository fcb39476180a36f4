// The desktop implementation of the shell's "open with the registered program".
#pragma once

#include "platform/core/shell.h"

class QWidget;

namespace kv {

class FileSystem;

class DesktopShell : public Shell {
public:
    explicit DesktopShell(const FileSystem& fs) : fs_(fs) {}
    void openDocument(const QString& dosPath) override;
    void openUrl(const QString& url) override;

private:
    const FileSystem& fs_;
};

// A window manager that starts at the same moment as the program can lose the
// window's first map request: the window then never appears and is never
// activated. For a while after start-up this maps the window again whenever it
// should be on screen but the window system has not exposed it.
void keepMappedAtStart(QWidget& window);

}  // namespace kv
