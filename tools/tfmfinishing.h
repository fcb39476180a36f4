// The small progress window of the long conversions: what is being done, to
// which kind of document, and how far it has got.
#pragma once

#include "platform/core/module.h"

namespace kv {

class Modules;

class TfmFinishing : public Module {
    Q_OBJECT
public:
    explicit TfmFinishing(Modules& modules);

    static constexpr int clientWidth = 267;
    static constexpr int clientHeight = 90;

    QString lblActivity = QStringLiteral("Activity");
    bool lblActivityVisible = true;
    QString lblType = QStringLiteral("Type");
    bool lblTypeVisible = true;
    QString lblPleaseWait = QStringLiteral("Indexing...");
    bool lblPleaseWaitVisible = false;
    int pbProgress = 0;  // percent
    bool pbProgressVisible = false;

    // Moves the meter and repaints when the whole percent changes.
    void setProgress(int percent);
};

}  // namespace kv
