// The base of every module's view: a top-level window that follows its
// module (shown or hidden, geometry, repaint requests) and forwards the
// window's activation to it. A view's gesture handlers are one call each,
// through ModuleWindow::step, so every error reaches the general handler.
#pragma once

#include "platform/core/errorhandler.h"
#include "platform/core/module.h"

#include <QWidget>
#include <functional>

namespace kv {

// Decides whether a window's activation is its becoming the active window
// among the program's own windows. The focus coming back to the window that
// was active last - from another program, from a message box, or from a panel
// the window raised itself (a panel counts as part of its owner) - is not one.
// A window that was hidden and is shown again is activated afresh.
class ActivationGate {
public:
    // The window (or a panel of it) of `group` became active; true when that
    // is an activation of the group among the program's windows.
    bool enter(const QWidget* group) { return std::exchange(active_, group) != group; }
    // The group's own window was hidden: its next activation counts again.
    void hidden(const QWidget* group) {
        if (active_ == group)
            active_ = nullptr;
    }

private:
    const QWidget* active_ = nullptr;
};

class ModuleWindow : public QWidget {
    Q_OBJECT
public:
    ModuleWindow(Module& module, StepRunner runner, ActivationGate& gate,
                 Qt::WindowFlags flags = Qt::FramelessWindowHint);

    // Makes this window a panel of `owner`: activations that pass between the
    // two are not activations of either.
    void setActivationOwner(const QWidget* owner) { owner_ = owner; }

    // Runs a gesture's step through the general error handler.
    void step(const std::function<void()>& body) { runner_(body); }

protected:
    // Draws the module's state into the widgets.
    virtual void render() = 0;
    // The module's activation step, when it has one.
    virtual void activated() {}

    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Applies the module's visibility and geometry to the window.
    void follow();

private:
    void centre();
    const QWidget* activationGroup() const { return owner_ ? owner_ : this; }

    Module& module_;
    StepRunner runner_;
    ActivationGate& gate_;
    const QWidget* owner_ = nullptr;
    bool following_ = false;
    bool activating_ = false;
};

}  // namespace kv
