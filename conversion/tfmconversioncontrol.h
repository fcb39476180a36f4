// The conversions at exit: the Office conversions that are switched on, then
// a complete indexing run, then the renaming of the Office items.
#pragma once

#include "platform/core/inistore.h"
#include "platform/core/module.h"

namespace kv {

class Modules;

class TfmConversionControl : public Module {
    Q_OBJECT
public:
    explicit TfmConversionControl(Modules& modules);

    // Which Office conversions run at exit; set from the settings screen and
    // kept in "ctl2.ini".
    bool cbOutlook = false;
    bool cbExcel = false;
    bool cbPowerPoint = false;

    void btnActivateConversions();

    void storeValues();

protected:
    void onClose() override { storeValues(); }

private:
    Modules& m_;
    IniStore ini_;
};

}  // namespace kv
