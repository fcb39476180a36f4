/*
 * Information and error messages as QMessageBox dialogs with no parent, titled with the
 * constructor's title.
 */
#include "platform/ui/messageboxdialogs.h"

#include <QMessageBox>

namespace kv {

void MessageBoxDialogs::showMessage(const QString& text) {
    QMessageBox::information(nullptr, title_, text);
}

void MessageBoxDialogs::showError(const QString& text) {
    QMessageBox::critical(nullptr, title_, text);
}

}  // namespace kv
