// Message boxes of a Korvane program: QMessageBox under the program's title.
#pragma once

#include "platform/core/dialogs.h"

namespace kv {

class MessageBoxDialogs : public Dialogs {
public:
    explicit MessageBoxDialogs(const QString& title) : title_(title) {}
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;

private:
    QString title_;
};

}  // namespace kv
