#include "platform/core/errorhandler.h"

#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/store/table.h"

namespace kv {

bool runReportingErrors(Dialogs& dialogs, const std::function<void()>& step) {
    // The one place that catches: the step's chain ends here. A table handle it left
    // in insert or edit would refuse every later step, so its change is dropped too.
    try {
        step();
        return true;
    } catch (const Error& e) {
        cancelPendingChanges();
        dialogs.showError(e.message());
    } catch (const std::exception& e) {
        cancelPendingChanges();
        dialogs.showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

StepRunner errorReportingRunner(Dialogs& dialogs) {
    return [&dialogs](const std::function<void()>& step) { runReportingErrors(dialogs, step); };
}

}  // namespace kv
