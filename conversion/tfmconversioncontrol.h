// The conversions at exit: the Office conversions that are switched on, then
// a complete indexing run, then the renaming of the Office items.
#pragma once

#include "platform/core/inistore.h"
#include "platform/core/module.h"

#include <QStringList>

#include <functional>

namespace kv {

class Modules;

// The message at the end of the conversions at exit that names what they
// passed over: at most `shown` lines, then how many more there were.
QString skippedFilesMessage(const QStringList& skipped, int shown = 20);

class TfmConversionControl : public Module {
    Q_OBJECT
public:
    explicit TfmConversionControl(Modules& modules);

    // Which Office conversions run at exit; set from the settings screen and
    // kept in "ctl2.ini".
    bool cbOutlook = false;
    bool cbExcel = false;
    bool cbPowerPoint = false;

    // Workbooks, presentations and mail messages of this exit that could not
    // be read: passed over, and named in one message when the sequence ends.
    QStringList memSkipped;

    void btnActivateConversions();

    // Notes a document (DOS path) or message the conversions passed over.
    void skipUnreadable(const QString& what, const QString& reason);

    void storeValues();

protected:
    void onClose() override { storeValues(); }

private:
    void runOfficeConversion(const QString& kind, const std::function<void()>& conversion);
    void reportSkipped();

    Modules& m_;
    IniStore ini_;
};

}  // namespace kv
