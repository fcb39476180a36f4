/*
 * Builds the fixed-size support window over TfmSupport: a bold title, clickable labels for
 * closing, the picture, e-Mail, Phone and Tutorial, and centred address and note lines. Each click
 * is passed to the matching handler of the module through ModuleWindow's step(). render() has
 * nothing to do, because the widgets never change after construction. paintEvent draws a grey
 * title strip and a frame over the base painting, and mousePressEvent lets a left press on that
 * strip move the window.
 */
#include "tools/ui/supportwindow.h"

#include "platform/ui/commandlabel.h"
#include "tools/tfmsupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

namespace kv {

SupportWindow::SupportWindow(TfmSupport& module, StepRunner runner, ActivationGate& gate)
    : ModuleWindow(module, std::move(runner), gate), m_(module) {
    setObjectName("TfmSupport");
    setFixedSize(TfmSupport::clientWidth, TfmSupport::clientHeight);

    auto* title = new QLabel(TfmSupport::title, this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(11);
    title->setFont(bold);
    title->move(12, 5);
    auto* close = new CommandLabel("X", this, 10, Qt::red);
    close->setToolTip("Close");
    close->move(TfmSupport::clientWidth - 22, 5);
    // Each click handler runs inside step() rather than calling the module directly, so every
    // click follows the window's StepRunner path.
    connect(close, &CommandLabel::clicked, this, [this] { step([this] { m_.lblCloseClick(); }); });

    auto* picture = new CommandLabel(QString(), this);
    picture->setPixmap(QPixmap(":/tools/support.png"));
    picture->setToolTip(TfmSupport::homePage);
    picture->setGeometry(16, 48, 96, 96);
    connect(picture, &CommandLabel::clicked, this, [this] { step([this] { m_.imgPictureClick(); }); });

    auto* mail = new CommandLabel("e-Mail", this, 10);
    mail->setToolTip(TfmSupport::supportAddress);
    mail->move(146, 56);
    connect(mail, &CommandLabel::clicked, this, [this] { step([this] { m_.lblEmailClick(); }); });
    auto* phone = new CommandLabel("Phone", this, 10);
    phone->setToolTip(TfmSupport::contactPage);
    phone->move(146, 86);
    connect(phone, &CommandLabel::clicked, this, [this] { step([this] { m_.lblPhoneClick(); }); });
    auto* tutorial = new CommandLabel("Tutorial", this, 10);
    tutorial->move(146, 116);
    connect(tutorial, &CommandLabel::clicked, this, [this] { step([this] { m_.lblTutorialClick(); }); });

    // The support address and the home page share one label, two lines high and centred across the
    // full width.
    auto* address = new QLabel(TfmSupport::supportAddress + "\n" + TfmSupport::homePage, this);
    address->setAlignment(Qt::AlignCenter);
    address->setGeometry(0, 164, TfmSupport::clientWidth, 40);
    auto* note = new QLabel("Questions, ideas, trouble: write to us.", this);
    note->setAlignment(Qt::AlignCenter);
    note->setGeometry(0, 206, TfmSupport::clientWidth, 20);
}

void SupportWindow::paintEvent(QPaintEvent* e) {
    ModuleWindow::paintEvent(e);
    QPainter p(this);
    // The strip uses the same titleHeight that mousePressEvent tests, so the grey area is exactly
    // the area the window can be dragged by.
    p.fillRect(0, 0, width(), titleHeight, QColor(160, 160, 164));
    p.setPen(QPen(Qt::darkGray, 2));
    // The rectangle is inset by 1 so the 2-pixel pen, centred on the rectangle, covers pixels 0 to
    // 2 and stays wholly inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// A borderless window moves by its title strip.
void SupportWindow::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // A press on a command label inside the strip, such as the X, is left to that label and starts
    // no move. startSystemMove hands the drag to the window system and needs a native window
    // handle.
    if (e->button() == Qt::LeftButton && at.y() < titleHeight &&
        !qobject_cast<CommandLabel*>(childAt(at)) && windowHandle())
        windowHandle()->startSystemMove();
    // The base handler runs whether or not a move was started.
    ModuleWindow::mousePressEvent(e);
}

}  // namespace kv
