/*
 * Keeps the settings screen's choices of document kinds, extra extensions, conversion tenure and
 * indexing strategy, restoring them from the TfmSettings section of kvs.ini at construction and
 * writing them back when the screen closes. One table ties each kind to its box, stored key and
 * file pattern, so restoring, storing and building the mask all go through it in the same order.
 * Restoring a value works by replaying the click handler, which also sets the change mark.
 * btnInitKV turns the boxes and the "Other" text into the file mask and hands it to the file
 * selection and conversion control modules.
 */
#include "shell/tfmsettings.h"

#include "collection/tfmselectfiles.h"
#include "conversion/tfmconversioncontrol.h"
#include "index/tfmdoindexing.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmselectsource.h"
#include "tools/tfmsupport.h"

#include <QRegularExpression>

namespace kv {
namespace {

// The box member pointer lets one table drive restore, store and mask building. A null pattern
// (Outlook) adds nothing to the mask, although the box still reaches the conversion control.
struct KindInfo {
    TfmSettings::Kind kind;
    bool TfmSettings::*box;
    const char* key;      // stored entry
    const char* pattern;  // its file pattern, or none
};

// Table order is mask order, so Excel's pattern comes before PDF's even though the window lists
// PDF first.
const KindInfo kKinds[] = {
    {TfmSettings::Kind::Word, &TfmSettings::cbWord, "cbWord.Checked", ";*.doc"},
    {TfmSettings::Kind::RichText, &TfmSettings::cbRichText, "cbRichText.Checked", ";*.rtf"},
    {TfmSettings::Kind::HTML, &TfmSettings::cbHTML, "cbHTML.Checked", ";*.htm"},
    {TfmSettings::Kind::Text, &TfmSettings::cbText, "cbText.Checked", ";*.txt"},
    {TfmSettings::Kind::Excel, &TfmSettings::cbExcel, "cbExcel.Checked", ";*.xls"},
    {TfmSettings::Kind::PowerPoint, &TfmSettings::cbPowerPoint, "cbPowerPoint.Checked", ";*.ppt"},
    {TfmSettings::Kind::PDF, &TfmSettings::cbPDF, "cbPDF.Checked", ";*.pdf"},
    {TfmSettings::Kind::Outlook, &TfmSettings::cbOutlook, "cbOutlook.Checked", nullptr},
};

const QString kOtherKey = QStringLiteral("fldOtherExtensions.Text");
const QString kTenureKey = QStringLiteral("rgConversionStatus.ItemIndex");
const QString kStrategyKey = QStringLiteral("rgIndexWhat.ItemIndex");

}  // namespace

QString otherExtensionPatterns(const QString& text) {
    QString words = text.toLower();
    static const QRegularExpression notLetter(QStringLiteral("[^a-z]"));
    // Only a to z survive, so "Doc2; TXT" becomes "doc  txt" and then ";*.doc;*.txt"; empty or
    // all-digit text gives an empty string.
    words.replace(notLetter, QStringLiteral(" "));
    QString patterns;
    for (const QString& word : words.split(u' ', Qt::SkipEmptyParts))
        patterns += QStringLiteral(";*.") + word;
    return patterns;
}

TfmSettings::TfmSettings(Modules& modules)
    : Module("TfmSettings"), m_(modules), ini_(modules.iniFile("kvs.ini"), "TfmSettings") {
    geometry.setSize({TfmGreetings::outerWidth, height});
    // Values are restored in the constructor, so cbChanges is already true whenever any stored
    // value differs from its design value.
    restoreValues();
}

const QList<TfmSettings::Kind>& TfmSettings::kinds() {
    // The list is built once from the table on first call and shares its order.
    static const QList<Kind> all = [] {
        QList<Kind> list;
        for (const KindInfo& info : kKinds)
            list << info.kind;
        return list;
    }();
    return all;
}

bool& TfmSettings::box(Kind kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return this->*info.box;
    // Every Kind value has a row in kKinds, so the loop always returns before this point.
    Q_UNREACHABLE();
}

// A restored value that differs from the design value goes through the
// control's click handler, exactly as the user's click would.
void TfmSettings::restoreValues() {
    for (const KindInfo& info : kKinds)
        if (ini_.boolValue(info.key, false) != box(info.kind))
            kindClick(info.kind);
    const QString other = ini_.textValue(kOtherKey, QString());
    // The text is restored through setOtherExtensions, which, unlike the other restores, does not
    // set the change mark.
    if (other != fldOtherExtensions)
        setOtherExtensions(other);
    const int tenure = ini_.itemIndexValue(kTenureKey, 2, 0);
    if (tenure != rgConversionStatus)
        rgConversionStatusClick(tenure);
    const int strategy = ini_.itemIndexValue(kStrategyKey, 2, 0);
    if (strategy != rgIndexWhat)
        rgIndexWhatClick(strategy);
}

void TfmSettings::storeValues() {
    for (const KindInfo& info : kKinds)
        ini_.setValue(info.key, box(info.kind));
    ini_.setValue(kOtherKey, fldOtherExtensions);
    ini_.setValue(kTenureKey, rgConversionStatus);
    ini_.setValue(kStrategyKey, rgIndexWhat);
    // Every value is written on every store, even unchanged ones, before the file is saved.
    ini_.save();
}

void TfmSettings::kindClick(Kind kind) {
    bool& checked = box(kind);
    checked = !checked;
    cbChanges = true;
    notify();
}

void TfmSettings::fldOtherExtensionsClick() {
    cbChanges = true;
    notify();
}

void TfmSettings::setOtherExtensions(const QString& text) {
    fldOtherExtensions = text;
    notify();
}

void TfmSettings::rgConversionStatusClick(int index) {
    rgConversionStatus = index;
    cbChanges = true;
    notify();
}

void TfmSettings::rgIndexWhatClick(int index) {
    rgIndexWhat = index;
    // The strategy is also copied to the file selection module so that its indexing uses the same
    // choice.
    m_.selectFiles().rgIndex = index;
    cbChanges = true;
    notify();
}

bool TfmSettings::anyKindChosen() const {
    for (Kind kind : kinds())
        if (box(kind))
            return true;
    // Non-empty "Other" text counts as a choice even when it yields no patterns, as "123" does.
    return !fldOtherExtensions.isEmpty();
}

void TfmSettings::activate() {
    // Each time the screen becomes active the change mark starts cleared, so only gestures made
    // during this visit trigger reindexing on Done.
    cbChanges = false;
    notify();
}

void TfmSettings::btnInitKV() {
    TfmConversionControl& control = m_.conversionControl();
    control.cbExcel = control.cbPowerPoint = control.cbOutlook = false;
    QString mask;
    // With Word and PDF checked and "Other" set to "wpd", the mask becomes ";*.doc;*.pdf;*.wpd".
    for (const KindInfo& info : kKinds)
        if (info.pattern && box(info.kind))
            mask += QLatin1String(info.pattern);
    control.cbExcel = cbExcel;
    control.cbPowerPoint = cbPowerPoint;
    control.cbOutlook = cbOutlook;
    btnAddCustom(mask);
    m_.selectFiles().fldTypesSelected = mask;
    m_.selectFiles().btnLoadMask();
}

void TfmSettings::btnAddCustom(QString& mask) const {
    mask += otherExtensionPatterns(fldOtherExtensions);
}

void TfmSettings::lblDoneClick() {
    m_.doIndexing().hide();
    hide();
    btnInitKV();
    // With changes, indexing runs again from the file selection; without them the user goes
    // straight back to the main window.
    if (cbChanges) {
        m_.doIndexing().show();
        m_.selectFiles().btnIndexing();
    } else {
        m_.selectFiles().hide();
        m_.greetings().show();
    }
    m_.selectSource().btnLoadExtensions();
    // close() reaches onClose, which stores the values.
    close();
}

void TfmSettings::lblQuestionClick() {
    memHelp = m_.greetings().loadHelpFile(QStringLiteral("KorvaneSettings.rtf"));
    // The layout toggles, judged by the question label's position: 108 (narrow) fails the 300
    // test, so the help pane opens, while 504 (wide) closes it again.
    if (wideLayout())
        btnNarrow();
    else
        btnWide();
}

void TfmSettings::btnNarrow() {
    pnlHelpVisible = false;
    choicesWidth = 0;
    // The narrow width follows the main window's current width rather than a fixed value.
    geometry.setWidth(m_.greetings().geometry.width());
    lblQuestionLeft = 108;
    lblDoneLeft = 160;
    titleLeft = 54;
    centre();
    notify();
}

void TfmSettings::btnWide() {
    choicesWidth = 229;
    geometry.setWidth(wideWidth);
    lblQuestionLeft = 504;
    lblDoneLeft = 600;
    titleLeft = 296;
    pnlHelpVisible = true;
    centre();
    notify();
}

void TfmSettings::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmSettings::supportClick() {
    m_.support().show();
}

}  // namespace kv
