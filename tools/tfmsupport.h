// The support window: how to reach the people who make Korvane - mail, the
// contact page, the tutorial and the project's home page.
#pragma once

#include "platform/core/module.h"

namespace kv {

class Modules;

class TfmSupport : public Module {
    Q_OBJECT
public:
    explicit TfmSupport(Modules& modules);

    static constexpr int clientWidth = 276;
    static constexpr int clientHeight = 238;

    static const QString title;
    static const QString supportAddress;  // where "e-Mail" writes to
    static const QString contactPage;     // "Phone"
    static const QString homePage;        // the picture

    // A new message to the support address in the user's mail program; the
    // base folder is made current again after it.
    void lblEmailClick();
    void lblTutorialClick();
    void lblPhoneClick();
    void imgPictureClick();
    void lblCloseClick();  // "X"

private:
    Modules& m_;
};

}  // namespace kv
