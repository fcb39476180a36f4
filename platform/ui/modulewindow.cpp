/*
 * Shows a Module as a top-level window. follow() copies the module's geometry, window state and
 * visibility onto the window. The user's moves, resizes and state changes are written back into
 * the module. following_ is set while follow() works, so the events follow() itself causes are not
 * copied back. Activation passes through the shared ActivationGate and runs activated() through
 * step(). Hides made by the program are reported to the gate.
 */
#include "platform/ui/modulewindow.h"

#include <QEvent>
#include <QHideEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace kv {

ModuleWindow::ModuleWindow(Module& module, StepRunner runner, ActivationGate& gate,
                           Qt::WindowFlags flags)
    : QWidget(nullptr, flags), module_(module), runner_(std::move(runner)),
      gate_(gate) {
    setWindowTitle(QStringLiteral("Korvane"));
    connect(&module_, &Module::changed, this, [this] {
        render();
        follow();
    });
    connect(&module_, &Module::frontRequested, this, [this] {
        follow();
        raise();
        activateWindow();
    });
    // A long step asks for a repaint in the middle of its work: draw its
    // state as it is now, without waiting for the event loop.
    connect(&module_, &Module::repaintRequested, this, [this] {
        render();
        follow();
        // repaint() paints at once, unlike update(), which would wait for the event loop the step
        // is blocking.
        repaint();
    });
    connect(&module_, &Module::closeRequested, this, [this] { hide(); });
}

void ModuleWindow::centre() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect g = module_.geometry;
    g.moveCenter(screen.center());
    // Only the position changes: a 400×300 geometry keeps its size and is placed with its centre
    // on the centre of the primary screen's available area.
    module_.geometry = g;
}

void ModuleWindow::follow() {
    following_ = true;
    // A top-left of (0, 0) counts as never placed, so such a module is centred before it is first
    // shown.
    if (module_.geometry.topLeft() == QPoint(0, 0))
        centre();
    if (geometry() != module_.geometry)
        setGeometry(module_.geometry);
    // Clearing only the minimised and maximised flags keeps any other state flags the window has.
    const Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (module_.windowState) {
    case Module::WindowState::Normal: setWindowState(state); break;
    case Module::WindowState::Minimised: setWindowState(state | Qt::WindowMinimized); break;
    case Module::WindowState::Maximised: setWindowState(state | Qt::WindowMaximized); break;
    }
    if (module_.visible() && !isVisible()) {
        show();
        activateWindow();
    } else if (!module_.visible() && isVisible()) {
        hide();
    }
    following_ = false;
}

bool ModuleWindow::event(QEvent* e) {
    // activating_ stops an activation that arrives while activated() is still running from
    // starting a second, nested step.
    if (e->type() == QEvent::WindowActivate && gate_.enter(activationGroup()) && !activating_) {
        activating_ = true;
        step([this] { activated(); });
        activating_ = false;
    }
    return QWidget::event(e);
}

void ModuleWindow::hideEvent(QHideEvent* e) {
    // A minimised window is hidden by the window system, not by the program.
    if (!e->spontaneous() && !owner_)
        gate_.hidden(this);
    QWidget::hideEvent(e);
}

void ModuleWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange && !following_) {
        // Minimised is tested first, so a maximised window that the user minimises is recorded as
        // Minimised.
        if (isMinimized())
            module_.windowState = Module::WindowState::Minimised;
        else if (isMaximized())
            module_.windowState = Module::WindowState::Maximised;
        else
            module_.windowState = Module::WindowState::Normal;
    }
    QWidget::changeEvent(e);
}

void ModuleWindow::moveEvent(QMoveEvent* e) {
    // Moves before the window is shown, and moves made by follow(), are left out of the module;
    // otherwise they would overwrite its stored position.
    if (!following_ && isVisible())
        module_.geometry.moveTopLeft(pos());
    QWidget::moveEvent(e);
}

void ModuleWindow::resizeEvent(QResizeEvent* e) {
    if (!following_ && isVisible())
        module_.geometry.setSize(size());
    QWidget::resizeEvent(e);
}

void ModuleWindow::paintEvent(QPaintEvent*) {
    // Silver to white, as every Korvane window.
    QPainter p(this);
    // The gradient runs from top to bottom over the window's current height, so it is redrawn to
    // fit on each resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(192, 192, 192));
    g.setColorAt(1, Qt::white);
    p.fillRect(rect(), g);
}

}  // namespace kv
