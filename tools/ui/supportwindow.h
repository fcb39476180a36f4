// The view of the support window.
#pragma once

#include "platform/ui/modulewindow.h"

namespace kv {

class TfmSupport;

class SupportWindow : public ModuleWindow {
    Q_OBJECT
public:
    SupportWindow(TfmSupport& module, StepRunner runner, ActivationGate& gate);

protected:
    // There is nothing to copy from the module, because every widget is fixed once the constructor
    // has built it.
    void render() override {}
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // Height in pixels of the grey strip that paintEvent draws and that mousePressEvent moves the
    // window by.
    static constexpr int titleHeight = 28;

    TfmSupport& m_;
};

}  // namespace kv
