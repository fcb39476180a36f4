#include "tools/ui/finishingwindow.h"

#include "tools/tfmfinishing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>

namespace kv {

FinishingWindow::FinishingWindow(TfmFinishing& module, StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate, Qt::Tool | Qt::FramelessWindowHint),
      m_(module) {
    setObjectName("TfmFinishing");
    setWindowTitle("Korvane");
    setFixedSize(TfmFinishing::clientWidth, TfmFinishing::clientHeight);
    QFont bold = font();
    bold.setBold(true);
    activity_ = new QLabel(this);
    activity_->setObjectName("lblActivity");
    activity_->setFont(bold);
    activity_->setGeometry(12, 10, 120, 20);
    type_ = new QLabel(this);
    type_->setObjectName("lblType");
    type_->setFont(bold);
    type_->setGeometry(136, 10, 120, 20);
    pleaseWait_ = new QLabel(this);
    pleaseWait_->setObjectName("lblPleaseWait");
    pleaseWait_->setFont(bold);
    pleaseWait_->setGeometry(12, 10, 244, 20);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("pbProgress");
    progress_->setRange(0, 100);
    progress_->setGeometry(12, 46, 243, 20);
    render();
    // Runs after ModuleWindow's own handler, which drew nothing if the window
    // was not on screen yet.
    connect(&module, &Module::repaintRequested, this, [this] {
        if (isVisible() && windowHandle() && !windowHandle()->isExposed()) {
            exposeNow();
            repaint();
        }
    });
}

// The window is first shown in the middle of a long step (the conversions at
// exit), which keeps the event loop from letting the window system map it:
// let that happen now, for at most a second, with the user's input held back
// until the step ends.
void FinishingWindow::exposeNow() {
    const QDeadlineTimer deadline(1000);
    while (!windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void FinishingWindow::render() {
    activity_->setText(m_.lblActivity);
    activity_->setVisible(m_.lblActivityVisible);
    type_->setText(m_.lblType);
    type_->setVisible(m_.lblTypeVisible);
    pleaseWait_->setText(m_.lblPleaseWait);
    pleaseWait_->setVisible(m_.lblPleaseWaitVisible);
    progress_->setValue(m_.pbProgress);
    progress_->setVisible(m_.pbProgressVisible);
}

}  // namespace kv
