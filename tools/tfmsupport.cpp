/*
 * Every link of the support window hands an address to the shell. The e-mail link percent-encodes
 * its subject, so "Korvane support" becomes "Korvane%20support", and then makes the base folder
 * current again. The tutorial link is passed on to the greetings window.
 */
#include "tools/tfmsupport.h"

#include "platform/core/shell.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

#include <QUrl>

namespace kv {

const QString TfmSupport::title = QStringLiteral("Korvane Support");
const QString TfmSupport::supportAddress = QStringLiteral("support@korvane.example");
const QString TfmSupport::contactPage = QStringLiteral("https://korvane.example/contact");
const QString TfmSupport::homePage = QStringLiteral("https://korvane.example/");

TfmSupport::TfmSupport(Modules& modules) : Module("TfmSupport"), m_(modules) {
    geometry.setSize({clientWidth, clientHeight});
}

void TfmSupport::lblEmailClick() {
    m_.shell().openUrl(QStringLiteral("mailto:") + supportAddress + QStringLiteral("?subject=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Korvane support"))));
    m_.greetings().restoreBaseFolder();
}

void TfmSupport::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmSupport::lblPhoneClick() {
    m_.shell().openUrl(contactPage);
}

void TfmSupport::imgPictureClick() {
    m_.shell().openUrl(homePage);
}

// Closing only hides the window; the same object is shown again by the next support click.
void TfmSupport::lblCloseClick() {
    hide();
}

}  // namespace kv
