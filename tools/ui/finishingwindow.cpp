#include "tools/ui/finishingwindow.h"

#include "tools/tfmfinishing.h"

#include <QLabel>
#include <QProgressBar>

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
