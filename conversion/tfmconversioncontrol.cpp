#include "conversion/tfmconversioncontrol.h"

#include "collection/tfmselectfiles.h"
#include "conversion/tfmtranslatefiles.h"
#include "index/tfmdoindexing.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

namespace kv {
namespace {

const QString kOutlookKey = QStringLiteral("cbOutlook.Checked");
const QString kExcelKey = QStringLiteral("cbExcel.Checked");
const QString kPowerPointKey = QStringLiteral("cbPowerPoint.Checked");
constexpr int kOutOfSight = -2000;

}  // namespace

TfmConversionControl::TfmConversionControl(Modules& modules)
    : Module("TfmConversionControl"),
      m_(modules),
      ini_(modules.iniFile("ctl2.ini"), "TfmConversionControl") {
    cbOutlook = ini_.boolValue(kOutlookKey, false);
    cbExcel = ini_.boolValue(kExcelKey, false);
    cbPowerPoint = ini_.boolValue(kPowerPointKey, false);
}

void TfmConversionControl::storeValues() {
    ini_.setValue(kOutlookKey, cbOutlook);
    ini_.setValue(kExcelKey, cbExcel);
    ini_.setValue(kPowerPointKey, cbPowerPoint);
    ini_.save();
}

void TfmConversionControl::btnActivateConversions() {
    m_.greetings().restoreBaseFolder();
    for (Module* window :
         {static_cast<Module*>(&m_.greetings()), static_cast<Module*>(&m_.doIndexing())}) {
        window->geometry.moveLeft(kOutOfSight);
        window->notify();
    }
    TfmFinishing& progress = m_.finishing();
    // The PowerPoint (TfmKVPPT.btnNext), Outlook (TfmOutlook.btnInitOutlook)
    // and Excel (TfmConvertExcel.btnInitExcel) conversions run here, each
    // under "Converting" and its kind in the progress window.
    progress.lblActivityVisible = false;
    progress.lblTypeVisible = false;
    progress.lblPleaseWaitVisible = true;
    progress.pbProgressVisible = true;
    progress.notify();
    m_.selectFiles().btnIndexing();
    m_.translateFiles().btnTranslateAllFiles();
}

}  // namespace kv
