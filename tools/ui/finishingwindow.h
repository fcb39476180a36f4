// The view of the progress window.
#pragma once

#include "platform/ui/modulewindow.h"

class QLabel;
class QProgressBar;

namespace kv {

class TfmFinishing;

class FinishingWindow : public ModuleWindow {
    Q_OBJECT
public:
    FinishingWindow(TfmFinishing& module, StepRunner runner, ActivationGate& gate);

protected:
    void render() override;

private:
    // Processes events for up to a second, without user input, until the window system has mapped
    // the window.
    void exposeNow();

    // render() copies this module's label texts, visibility flags and progress value onto the
    // widgets.
    TfmFinishing& m_;
    QLabel* activity_;
    QLabel* type_;
    QLabel* pleaseWait_;
    QProgressBar* progress_;
};

}  // namespace kv
