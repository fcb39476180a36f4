/*
 * Runs the exit sequence: each switched-on Office conversion (PowerPoint, then Outlook, then
 * Excel) goes through runOfficeConversion, and then the indexing and translation steps run under a
 * plain progress bar. The Office converters report documents they pass over through skipUnreadable
 * into memSkipped. reportSkipped turns that list into one message at the end and empties it. The
 * three switches are read from "ctl2.ini" when the module is built, and storeValues writes them
 * back on close.
 */
#include "conversion/tfmconversioncontrol.h"

#include "collection/tfmselectfiles.h"
#include "conversion/tfmconvertexcel.h"
#include "conversion/tfmkvppt.h"
#include "conversion/tfmoutlook.h"
#include "conversion/tfmtranslatefiles.h"
#include "index/tfmdoindexing.h"
#include "platform/core/dialogs.h"
#include "platform/core/error.h"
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

// With 25 skipped names and shown at 20, the heading is followed by the first 20 names, one per
// line, then "... and 5 more". An empty list gives the heading alone.
QString skippedFilesMessage(const QStringList& skipped, int shown) {
    QString text = QStringLiteral("These files could not be read and were left out of the index:\n");
    for (qsizetype i = 0; i < skipped.size() && i < shown; ++i)
        text += u'\n' + skipped[i];
    if (skipped.size() > shown)
        text += QStringLiteral("\n... and %1 more").arg(skipped.size() - shown);
    return text;
}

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

void TfmConversionControl::skipUnreadable(const QString& what, const QString& reason) {
    // Gives "name (reason)", or the bare name when no reason is given.
    memSkipped.append(reason.isEmpty() ? what : what + QStringLiteral(" (") + reason + u')');
}

void TfmConversionControl::reportSkipped() {
    if (!memSkipped.isEmpty())
        m_.dialogs().showMessage(skippedFilesMessage(memSkipped));
    // Emptied after showing, so a later exit does not report the same names again.
    memSkipped.clear();
}

void TfmConversionControl::runOfficeConversion(const QString& kind, const std::function<void()>& conversion) {
    TfmFinishing& progress = m_.finishing();
    progress.lblActivity = QStringLiteral("Converting");
    progress.lblType = kind;
    progress.lblActivityVisible = true;
    progress.lblTypeVisible = true;
    progress.show();
    // Painted before conversion() is called, so the labels name the kind while the conversion runs
    // inside this call.
    progress.repaint();
    conversion();
}

void TfmConversionControl::btnActivateConversions() {
    memSkipped.clear();
    m_.greetings().restoreBaseFolder();
    // Both windows move to a left edge of -2000 for the run. Their old left edges are kept in
    // lefts, in the same order, so the error path can put each window back.
    const QList<Module*> windows{&m_.greetings(), &m_.doIndexing()};
    QList<int> lefts;
    for (Module* window : windows) {
        lefts.append(window->geometry.left());
        window->geometry.moveLeft(kOutOfSight);
        window->notify();
    }
    TfmFinishing& progress = m_.finishing();
    try {
        if (cbPowerPoint)
            runOfficeConversion(QStringLiteral("PowerPoint"), [this] { m_.kvppt().btnNext(); });
        if (cbOutlook)
            runOfficeConversion(QStringLiteral("Outlook"), [this] { m_.outlook().btnInitOutlook(); });
        if (cbExcel)
            runOfficeConversion(QStringLiteral("Excel"), [this] { m_.convertExcel().btnInitExcel(); });
        // From here on, the window shows only the wait label and the progress bar for the indexing
        // and translation steps.
        progress.lblActivityVisible = false;
        progress.lblTypeVisible = false;
        progress.lblPleaseWaitVisible = true;
        progress.pbProgressVisible = true;
        progress.notify();
        m_.selectFiles().btnIndexing();
        m_.translateFiles().btnTranslateAllFiles();
    } catch (const Error&) {
        // The error ends the exit and the program goes on: its windows come
        // back into sight, and what was passed over so far is still named.
        progress.hide();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            windows[i]->geometry.moveLeft(lefts[i]);
            windows[i]->notify();
        }
        reportSkipped();
        throw;
    }
    reportSkipped();
}

}  // namespace kv
