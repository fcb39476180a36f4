// The view of the main window.
#pragma once

#include "platform/ui/modulewindow.h"

class QLineEdit;
class QWidget;

namespace kv {

class CommandLabel;
class TfmGreetings;

// The main window's view: renders the TfmGreetings state and routes its commands through steps.
class GreetingsWindow : public ModuleWindow {
    Q_OBJECT
public:
    GreetingsWindow(TfmGreetings& module, StepRunner runner, ActivationGate& gate);

protected:
    void render() override;
    void activated() override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // Height of the drag band below the top border, used by mousePressEvent.
    static constexpr int headerHeight = 17;

    // The module whose state render copies and whose handlers the commands call.
    TfmGreetings& m_;
    QLineEdit* query_;
    QWidget* wizard_;
    CommandLabel* queries_;
    CommandLabel* directories_;
    CommandLabel* submit_;
};

}  // namespace kv
