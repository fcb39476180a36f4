/*
 * Drives the research screen: choosing an entry of the document list converts or extracts it to a
 * text file, loads its lines into memText, asks the passage getter for the lines holding each
 * search item, and lists those lines as interest points and as "[number] text" found lines.
 * lbDocs1Click runs the chain in order: btnConvert, loadText, pnlFindClick (explore, check voids,
 * get and move references), btnValidateFinds, then btnPreFind. Marking goes from a reference
 * number through markReference and btnCalcSearchStart to markRange, which formats that line of
 * memText; textMarked_ then makes the next listing reload the plain text. Quotes and found lines
 * are gathered into memQuotes and memResearch, and the remaining gestures hand off to sibling
 * modules reached through m_.
 */
#include "research/tfmdocbrowse.h"

#include "conversion/tfmconv1.h"
#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/core/folders.h"
#include "platform/core/printer.h"
#include "platform/core/richtextediting.h"
#include "platform/core/shell.h"
#include "platform/core/sortedlist.h"
#include "platform/fs/dosfs.h"
#include "platform/text/textfileviewer.h"
#include "query/tfmfilepresentation.h"
#include "research/references.h"
#include "research/researchtext.h"
#include "research/tfmbrowser.h"
#include "research/tfmgetter.h"
#include "research/wordhandover.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmarchiving.h"
#include "tools/tfmfinishing.h"
#include "tools/tfmsupport.h"
#include "tools/tfmzorxtractor.h"

#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

namespace kv {
namespace {

// Shown by markReference when the double-clicked selection or pending reference is not a plain
// number.
const QString kNoReference = QStringLiteral("Please click only on the refernce numbers.");

// True when text holds at least one of parts, compared case-sensitively; an empty list gives
// false.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (text.contains(QLatin1String(part)))
            return true;
    return false;
}

// A line as the text view shows it: tabs expanded as the getter's viewer
// expands them, so that its lines begin with the viewer's; and the characters
// a rich-text document takes for a line or paragraph break, or for the start
// or end of a frame (which also opens a block), made spaces, so that both
// number the same lines.
QString shownLine(const QString& line) {
    QString shown = expandTabs(line);
    for (QChar& c : shown)
        if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = u' ';
    return shown;
}

}  // namespace

// The screen opens maximised; with undo off, the formats that markRange merges into memText are
// not kept as undoable edits.
TfmDocBrowse::TfmDocBrowse(Modules& modules) : Module("TfmDocBrowse"), m_(modules) {
    windowState = WindowState::Maximised;
    memText.setUndoRedoEnabled(false);
}

QString TfmDocBrowse::memFoundLinesSelection() const {
    // The offsets count the lines joined by single line breaks, as memFoundLinesDblClickAt
    // computes them; a start past the end gives an empty string.
    return memFoundLines.join(u'\n').mid(memFoundLinesSelStart, memFoundLinesSelLength);
}

QString TfmDocBrowse::selectedEntry() const {
    // Empty when no entry is selected or the index is past the list; lbDocs1Click and
    // lblOriginalClick then do nothing.
    return lbDocsIndex >= 0 && lbDocsIndex < lbDocs.size() ? lbDocs[lbDocsIndex] : QString();
}

// ---- Activation and layout -------------------------------------------------

void TfmDocBrowse::btnInitScreen() {
    // PendingRef "-1" means no reference waits to be marked; the layout is chosen before the count
    // is shown, e.g. three entries give "(3)".
    PendingRef = QStringLiteral("-1");
    btnTestScreenSize();
    pnlBottomCoverVisible = true;
    lblOtherCriteriaVisible = false;
    lblExcerptsVisible = false;
    MarkColour = QStringLiteral("Green");
    lblCount = QStringLiteral("(%1)").arg(lbDocs.size());
    notify();
}

void TfmDocBrowse::btnTestScreenSize() {
    // The small-screen choice on the greetings screen takes the low-resolution layout instead.
    if (m_.greetings().cbSmall) {
        btnSetLowRes();
        return;
    }
    TfmFinishing& progress = m_.finishing();
    progress.geometry.moveTo(finishingAt);
    progress.notify();
    lblSmallExitVisible = false;
    clInterestPointsHeight = interestPointsHeight;
}

void TfmDocBrowse::btnSetLowRes() {
    TfmFinishing& progress = m_.finishing();
    progress.geometry.moveTo(finishingAtLowRes);
    progress.notify();
    clInterestPointsHeight = interestPointsHeightLowRes;
    lblSmallExitVisible = true;
}

void TfmDocBrowse::btnInitSplitter() {
    // The text takes the whole height and the found lines are hidden.
    setSplitter(false, 100);
}

void TfmDocBrowse::setSplitter(bool lowerVisible, int upperPercent) {
    lowerPaneVisible = lowerVisible;
    upperPanePercent = upperPercent;
    // Each call counts in splitterMoves, so a repeat of the same split is still a new request.
    ++splitterMoves;
}

void TfmDocBrowse::setFoundLines(const QStringList& lines) {
    // The same lines leave selection and splitter as they are, so repeating a step keeps the
    // user's selection.
    if (lines == memFoundLines)
        return;
    memFoundLines = lines;
    // New text drops the memo's selection, and the splitter goes back to its
    // share for the found lines.
    memFoundLinesSelStart = 0;
    memFoundLinesSelLength = 0;
    setSplitter(lowerPaneVisible, foundLinesSplit);
}

void TfmDocBrowse::setFocus(const QString& control) {
    focusedControl = control;
    ++focusMoves;
}

void TfmDocBrowse::moveCaretToLineStart() {
    // Collapses the selection onto the start of the caret's line; a position that finds no valid
    // block puts the caret at 0.
    const QTextBlock block = memText.findBlock(memTextPosition);
    memTextPosition = memTextAnchor = block.isValid() ? block.position() : 0;
}

// ---- Loading a document ----------------------------------------------------

void TfmDocBrowse::lbDocs1Click() {
    const QString entry = selectedEntry();
    // No selected entry: nothing is cleared and the previous document stays.
    if (entry.isEmpty())
        return;
    lowerPaneVisible = false;
    lblExcerptsVisible = false;
    rightPanelVisible = false;
    pnlTextCoverVisible = true;
    lblWorkingVisible = true;
    // The cover and working label are painted now, before the chain of steps below runs.
    repaint();
    // "Working..." goes however the load ends: a document gone from disk, an
    // original opened by its program, or an error.
    const auto working = qScopeGuard([this] {
        if (lblWorkingVisible) {
            lblWorkingVisible = false;
            notify();
        }
    });
    clInterestPointsVisible = false;
    memStaging.clear();
    setFoundLines({});

    // memUserSearch is passed through SortedUniqueList and replaced by its lines before the search
    // uses them.
    SortedUniqueList items;
    items.addAll(memUserSearch);
    memUserSearch = items.lines();

    memHelpVisible = false;
    lblOriginalVisible = false;
    launcherFileName.clear();
    launcherStartDir.clear();
    pnlBottomCoverVisible = true;
    btnInitSplitter();
    // Every trace of the previous document goes (text, marks, caret, getter viewer, converter
    // fields, interest points, not-found items), so nothing of it carries into this one.
    memText.clear();
    textLines_.clear();
    textMarked_ = false;
    memTextAnchor = memTextPosition = 0;
    cbVerse = false;
    TfmGetter& getter = m_.getter();
    getter.ed.close();
    m_.conv1().btnClearFields();
    fldFullPath.clear();
    btnClearFind();
    cbNotfound.clear();
    cbNotfoundVisible = false;
    clInterestPoints.clear();

    fldFullPath = entry;
    // btnConvert turns the entry into the text file to show, or opens an original with its program
    // and sets launcherFileName.
    btnConvert();
    // An original opened by its program ends the load here, with the right panel still hidden.
    if (!launcherFileName.isEmpty()) {
        notify();
        return;
    }

    btnVerseTest();
    lblFindCountVisible = true;
    fldTitle = fldFullPath;
    // The converted path may name no file; the title is set first so the strip shows which one.
    if (!m_.fs().isFile(fldFullPath)) {
        notify();
        m_.dialogs().showMessage(fldFullPath + QStringLiteral(" does not exist"));
        return;
    }
    loadText(fldFullPath);
    btnInitSplitter();

    // Order matters: interest points and found lines must exist before btnValidateFinds checks
    // their numbers against memText, and before btnPreFind marks them.
    pnlFindClick();
    pnlBottomCoverVisible = false;
    // Only these types have an original that lblOriginalClick can open.
    lblOriginalVisible = containsAny(entry, {".doc", ".htm", ".rtf", ".pdf", ".csv"});
    btnRevealWorkSpaces();
    btnValidateFinds();
    lblWorkingVisible = false;
    btnPreFind();
    moveCaretToLineStart();
    rightPanelVisible = true;
    setFocus(QStringLiteral("lbDocs"));
    // With interest points, the first is marked red and scrolled to, replacing the pre-find's
    // return to the top.
    if (clInterestPoints.size() > 0)
        btnGoToFirst();
    notify();
}

void TfmDocBrowse::loadText(const QString& path) {
    // Each line goes through shownLine, so index n of textLines_ and block n of memText hold the
    // same text; joining by single breaks gives one block per line.
    const QStringList lines = m_.fs().readLines(path);
    textLines_.clear();
    textLines_.reserve(lines.size());
    for (const QString& line : lines)
        textLines_.append(shownLine(line));
    const QString text = textLines_.join(u'\n');
    memText.setPlainText(text);
    // setPlainText drops every format, so the fresh text carries no marks.
    textMarked_ = false;
    memTextAnchor = memTextPosition = 0;
    // Example: lines "ab" and "c" give a length of 4 (three characters and one break) and a count
    // of 2.
    fldTotalTextLength = QString::number(text.size());
    fldLineCount = QString::number(textLines_.size());
}

void TfmDocBrowse::btnConvert() {
    const QString entry = fldFullPath;
    // The rest of the entry after its first three characters, trimmed, is split into file name and
    // folder and opened by the desktop shell; the set launcherFileName tells lbDocs1Click to stop.
    if (entry.contains(QLatin1String("PP:")) || entry.contains(QLatin1String("EX:"))) {
        const QString original = entry.mid(3).trimmed();
        launcherFileName = dosFileName(original);
        launcherStartDir = dosFolderPart(original);
        m_.shell().openDocument(dosJoin(launcherStartDir, launcherFileName));
        return;
    }
    if (entry.contains(QLatin1String("OL-"))) {
        // The digits between "OL-" and the next colon name a message, e.g. "OL-42: subject" gives
        // 42, extracted as "42[ol].txt" into the extraction folder; no colon or no number throws.
        const qsizetype from = entry.indexOf(QLatin1String("OL-")) + 3;
        const qsizetype end = entry.indexOf(u':', from);
        const QString digits = end < 0 ? QString() : entry.mid(from, end - from).trimmed();
        bool ok = false;
        const int number = digits.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid message number").arg(digits));
        const QString name = QString::number(number) + QStringLiteral("[ol].txt");
        TfmZorXtractor& mail = m_.zorXtractor();
        mail.btnSetArchiveInfo();
        mail.fldEmailTargetFile = name;
        mail.btnExtractEmailFile();
        fldFullPath = dosJoin(mail.fldExtractDirectory, name);
    }
    // A text of the working folder is preferred to a text of the same name
    // elsewhere.
    if (fldFullPath.contains(QLatin1String(".txt"))) {
        const QString copy = m_.conv1().copyNames.lookUp(
            workingFolderOn(m_.greetings().baseFolder), fldFullPath);
        // The copy replaces the path only when the lookup found one that exists on disk; either
        // way a .txt entry is shown without conversion.
        if (!copy.isEmpty() && m_.fs().isFile(copy))
            fldFullPath = copy;
        return;
    }
    TfmConv1& conv = m_.conv1();
    // Any other file goes through the converter, whose fldNewFilePath is the text file to show.
    conv.fldFilePath = fldFullPath;
    conv.btnProcessExtraction();
    fldFullPath = conv.fldNewFilePath;
}

void TfmDocBrowse::btnVerseTest() {
    // Any text that reaches this step sets cbVerse; lbDocs1Click clears it at each new choice.
    cbVerse = true;
}

// ---- Interest points -------------------------------------------------------

void TfmDocBrowse::pnlFindClick() {
    SearchText.clear();
    SearchStart = 0;
    // Size of the text file to show, in bytes, as the file system reports it.
    TextFileSize = m_.fs().fileSize(fldTitle);
    cbNotfound.clear();
    pnlBottomCoverVisible = true;
    lblExcerptsVisible = false;
    btnCopySelectedVisible = false;
    cbNotfoundVisible = false;
    memFoundLinesVisible = false;

    // Order: the getter fills the interest points, btnCheckVoids lists items with no entry,
    // btnGetRefs reloads marked text and counts, btnMoveRefs builds the found lines.
    btnExploreFurther();
    btnCheckVoids();
    btnGetRefs();
    btnMoveRefs();
    // Only a document with interest points shows the list, the found lines and the split at
    // foundLinesSplit percent.
    if (clInterestPoints.size() > 0) {
        btnCopySelectedVisible = true;
        clInterestPointsVisible = true;
        memFoundLinesVisible = true;
        pnlBottomCoverVisible = false;
        lblExcerptsVisible = true;
        setSplitter(true, foundLinesSplit);
    }
    if (cbNotfound.isEmpty())
        cbNotfoundVisible = false;
    rightPanelVisible = true;
}

void TfmDocBrowse::btnExploreFurther() {
    cbNotfound.clear();
    btnClearFind();
    rightPanelVisible = false;
    TfmGetter& getter = m_.getter();
    getter.ed.close();
    getter.fldSourceFile = fldTitle;
    // Items are searched as exact phrases; the matches of all items gather in the getter's Memo1
    // and are copied into clInterestPoints after the last item.
    getter.rgSearchChoices = TfmGetter::ExactPhraseOnly;
    // Read once: each item's search starts again from the top of the text.
    if (!memUserSearch.isEmpty())
        getter.btnLoadInText();
    for (const QString& item : std::as_const(memUserSearch)) {
        getter.fldSearch = item;
        getter.btnGetAllReferences();
    }
    for (const QString& entry : std::as_const(getter.Memo1))
        clInterestPoints.add(entry);
}

void TfmDocBrowse::btnClearFind() {
    m_.getter().Memo1.clear();
    clInterestPoints.clear();
}

// An item counts as found when its text occurs in an entry, so an item "12"
// is not listed while an entry holds the reference number 0012.
void TfmDocBrowse::btnCheckVoids() {
    cbNotfoundVisible = false;
    cbNotfound.clear();
    const QString entries = clInterestPoints.texts().join(u'\n');
    SortedUniqueList missing;
    // Empty items are never reported as missing.
    for (const QString& item : std::as_const(memUserSearch))
        if (!item.isEmpty() && !entries.contains(item, Qt::CaseSensitive))
            missing.add(item);
    cbNotfound = missing.lines();
    cbNotfoundVisible = !cbNotfound.isEmpty();
}

void TfmDocBrowse::btnGetRefs() {
    // Reloading removes the marking; a text without any has nothing to lose.
    if (textMarked_)
        loadText(fldTitle);
    // No space after the colon: four entries give "Count:4".
    lblFindCount = QStringLiteral("Count:") + QString::number(clInterestPoints.size());
}

void TfmDocBrowse::btnMoveRefs() {
    memFoundLinesVisible = false;
    // Without interest points the found lines stay hidden and memStaging is left unchanged.
    if (clInterestPoints.size() == 0)
        return;
    const TextFileViewer& viewer = m_.getter().ed;
    QStringList found = memFoundLines;
    for (const CheckList::Entry& entry : std::as_const(clInterestPoints.entries)) {
        // Each entry's text before its bracket is the reference number; it goes to memStaging and,
        // with the viewer's line of that number, to a found line "[ref] text" after those already
        // listed.
        const QString reference = partBeforeBracket(entry.text);
        memStaging.append(reference);
        found.append(u'[' + reference + QStringLiteral("] ") + viewer.line(reference.toInt()));
    }
    setFoundLines(found);
}

void TfmDocBrowse::btnRevealWorkSpaces() {
    lblOtherCriteriaVisible = true;
}

// ---- Checking and ordering the references ------------------------------------

void TfmDocBrowse::btnValidateFinds() {
    // No found lines: nothing to check, renumber or sort.
    if (memFoundLines.isEmpty())
        return;
    QString last;
    // The last line holding a bracket is the sample; with double spacing the list ends in blank
    // lines, which are passed over.
    for (qsizetype i = memFoundLines.size() - 1; i >= 0 && last.isEmpty(); --i)
        if (memFoundLines[i].contains(u'['))
            last = memFoundLines[i];
    const int lastReference = textBetween(last, u'[', u']').toInt();
    const QString viewerText = textAfterBracket(last);
    const QString shownText = memTextLine(lastReference).trimmed();
    // Renumbering runs when the viewer's text for the sample differs from memText's trimmed line
    // of that number, or for any document under renumberBelowLines lines; e.g. a 300-line text is
    // always renumbered.
    const bool renumber = viewerText != shownText || fldLineCount.toInt() < renumberBelowLines;

    moveCaretToLineStart();
    SearchStart = 1;
    if (renumber) {
        renumberFoundLines();
        // The interest points are rebuilt from the renumbered brackets, at most one per staged
        // reference, so they carry memText's numbers.
        const qsizetype k = std::min(memStaging.size(), memFoundLines.size());
        clInterestPoints.clear();
        for (qsizetype i = 0; i < k; ++i)
            clInterestPoints.add(textBetween(memFoundLines[i], u'[', u']'));
    }

    memFoundLinesVisible = true;
    clInterestPointsVisible = true;
    TfmGetter& getter = m_.getter();
    // The getter's results and the staging are spent once the lists are rebuilt.
    getter.ed.close();
    getter.Memo1.clear();
    memStaging.clear();

    // Both lists are sorted by reference number, and the found lines are then double spaced.
    setFoundLines(sortedInReferenceOrder(memFoundLines));
    const QStringList entries = sortedInReferenceOrder(clInterestPoints.texts());
    clInterestPoints.clear();
    for (const QString& entry : entries)
        clInterestPoints.add(entry);
    btnDoubleSpace();
}

// Each found line is located in memText and given that line's number. The
// line of its own number is taken when it holds the text; otherwise the first
// line from the previous match on that begins with it. A text found nowhere
// keeps its number. Matching whole lines from their start keeps a short line
// from being taken for a longer one that contains it.
void TfmDocBrowse::renumberFoundLines() {
    // An out-of-range n never holds; the test ignores case and the line's leading and trailing
    // blanks.
    auto holds = [this](int n, const QString& text) {
        return n >= 0 && n < textLines_.size() &&
               textLines_[n].trimmed().startsWith(text, Qt::CaseInsensitive);
    };
    QStringList lines = memFoundLines;
    int from = 0;
    for (QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QString text = textAfterBracket(line);
        SearchText = text;
        bool ok = false;
        const int old = textBetween(line, u'[', u']').toInt(&ok);
        int at = ok && holds(old, text) ? old : -1;
        // The scan starts at the last match, so equal texts listed in order land on successive
        // lines of the text.
        for (int n = from; at < 0 && n < textLines_.size(); ++n)
            if (holds(n, text))
                at = n;
        if (at < 0)
            continue;
        from = at;
        // Block start plus the text's offset in the untrimmed line: a line "  foo bar" at block 12
        // with text "foo" gives block 12's start plus 2.
        const int position = memText.findBlockByNumber(at).position() +
                             int(textLines_[at].indexOf(text, 0, Qt::CaseInsensitive));
        // Selection and next search start follow each match, as a search in the view would leave
        // them.
        memTextAnchor = position;
        memTextPosition = position + int(text.size());
        SearchStart = position + 1;
        // The line takes its new number in the header's "[0012] text" form.
        line = u'[' + pad4(at) + QStringLiteral("] ") + text;
    }
    memFoundLines = lines;
}

void TfmDocBrowse::btnDoubleSpace() {
    QStringList spaced;
    // Each line is followed by a blank one: three lines become six, and the list's change resets
    // its selection.
    spaced.reserve(memFoundLines.size() * 2);
    for (const QString& line : std::as_const(memFoundLines)) {
        spaced.append(line);
        spaced.append(QString());
    }
    setFoundLines(spaced);
}

// ---- Marking -----------------------------------------------------------------

void TfmDocBrowse::btnPreFind() {
    // From preMarkLimit (26) interest points on, nothing is pre-marked and the text is uncovered
    // at once.
    if (clInterestPoints.size() >= preMarkLimit) {
        pnlTextCoverVisible = false;
        return;
    }
    pnlTextCoverVisible = true;
    repaint();
    MarkColour = QStringLiteral("Green");
    PendingRef = QStringLiteral("-1");
    const QStringList entries = clInterestPoints.texts();
    for (const QString& entry : entries) {
        // Each entry's reference is offered through PendingRef to a PreFind double-click, which
        // marks in green.
        PendingRef = partBeforeBracket(entry);
        clInterestPointsDblClick(Sender::PreFind);
    }
    // Afterwards no reference waits, and the caret and the view go back to the top of the text.
    PendingRef = QStringLiteral("-1");
    pnlTextCoverVisible = false;
    memTextAnchor = memTextPosition = 0;
    memTextTopLine = 0;
    ++memTextScrolls;
}

void TfmDocBrowse::btnGoToFirst() {
    if (clInterestPoints.size() == 0)
        return;
    // The first entry's reference is offered, and GoToFirst marks it red.
    PendingRef = partBeforeBracket(clInterestPoints.entries.first().text);
    clInterestPointsDblClick(Sender::GoToFirst);
}

void TfmDocBrowse::clInterestPointsDblClick(Sender sender) {
    // Only pre-marking marks green; user and go-to-first marks are red.
    MarkColour = sender == Sender::PreFind ? QStringLiteral("Green") : QStringLiteral("Red");
    const int selected = clInterestPoints.selected;
    // The selected entry's reference is taken first; PendingRef is used when nothing valid is
    // selected or that entry's reference is empty.
    QString reference = selected >= 0 && selected < clInterestPoints.size()
                            ? partBeforeBracket(clInterestPoints.entries[selected].text)
                            : QString();
    if (reference.isEmpty())
        reference = PendingRef;
    markReference(reference);
}

void TfmDocBrowse::memFoundLinesDblClick() {
    MarkColour = QStringLiteral("Blue");
    // The reference is the text between the brackets of the selection, e.g. "[0012]" gives "0012".
    const QString reference = textBetween(memFoundLinesSelection(), u'[', u']');
    markReference(reference);
}

// Marks the line of a reference number; anything else is not one.
void TfmDocBrowse::markReference(const QString& reference) {
    if (!isDigitsOnly(reference)) {
        m_.dialogs().showMessage(kNoReference);
        return;
    }
    bool ok = false;
    const int line = reference.toInt(&ok);
    // Leading zeros go: "0012" becomes "12"; a number too large for int keeps its text and then is
    // not located.
    fldCurrentLine = ok ? QString::number(line) : reference;
    // A number past the last line gives an empty SearchText.
    SearchText = memTextLine(line);
    btnCalcSearchStart();
    notify();
}

// Marks line fldCurrentLine of memText, whose text SearchText holds, and asks
// the view to show it as the first visible line. The line is located by its
// number: a search for its text could stop at an earlier line holding the
// same text, or at a longer line containing it.
void TfmDocBrowse::btnCalcSearchStart() {
    fldTotalTextLines = QString::number(memTextLineCount());
    moveCaretToLineStart();
    bool ok = false;
    const int line = fldCurrentLine.toInt(&ok);
    // Located only when the number is in range and the loaded line still equals SearchText.
    const bool located = ok && line >= 0 && line < textLines_.size() && textLines_[line] == SearchText;
    if (!located) {
        // The text is loaded again and the found-lines double-click repeated,
        // once: a line that still cannot be located during or after that
        // reset is left unmarked.
        if (resetting_)
            return;
        // resetting_ stops the nested load's own marking from starting another reset; the guard
        // clears it however the reset ends, even by an exception.
        resetting_ = true;
        const auto done = qScopeGuard([this] { resetting_ = false; });
        btnRemoveQuotes();
        memFoundLinesDblClick();
        return;
    }
    // The mark spans the whole line from its block start; an empty line has length 0 and markRange
    // leaves it unmarked.
    const int position = memText.findBlockByNumber(line).position();
    SearchStart = position;
    // memTextTopLine with the bumped memTextScrolls asks the view to show this line at the top.
    memTextTopLine = line;
    ++memTextScrolls;
    memTextAnchor = position;
    memTextPosition = position + int(SearchText.size());
    markRange(position, int(SearchText.size()));
    setFocus(QStringLiteral("memText"));
}

void TfmDocBrowse::markRange(int position, int length) {
    if (length <= 0)
        return;
    QTextCharFormat format;
    // Blue for found-line double-clicks, red for user and go-to-first marks, green otherwise.
    if (MarkColour == QLatin1String("Blue"))
        format.setForeground(QColor(0, 0, 255));
    else if (MarkColour == QLatin1String("Red"))
        format.setForeground(QColor(255, 0, 0));
    else
        format.setForeground(QColor(0, 128, 0));
    format.setFontWeight(QFont::Bold);
    format.setFontPointSize(markPointSize);
    QTextCursor cursor(&memText);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    // mergeCharFormat keeps the range's other properties and overlays colour, weight and size.
    cursor.mergeCharFormat(format);
    // textMarked_ makes the next btnGetRefs reload the plain text.
    textMarked_ = true;
}

void TfmDocBrowse::btnRemoveQuotes() {
    // The reset reloads the selected entry from scratch, which drops every mark.
    lbDocs1Click();
}

// ---- Quotes, research document and printing ----------------------------------

void TfmDocBrowse::btnCreateQuote() {
    // The quote takes the selected text before markQuotedText formats it; a collapsed selection
    // marks nothing, so textMarked_ stays as it was.
    const QString selected = selectionText(memText, memTextAnchor, memTextPosition);
    markQuotedText(memText, memTextAnchor, memTextPosition);
    if (memTextAnchor != memTextPosition)
        textMarked_ = true;
    appendLines(memQuotes, quoteBlock(fldTitle, selected));
    notify();
}

void TfmDocBrowse::btnCopyIP() {
    appendLines(memResearch, interestPointBlock(fldTitle, memFoundLines));
}

void TfmDocBrowse::btnCopyQuotes() {
    appendDocument(memResearch, memQuotes);
}

void TfmDocBrowse::btnCopySelected() {
    // The interest points go with memText's loaded lines, line n at index n, to the research
    // document under fldTitle.
    appendLines(memResearch, checkedReferenceBlock(fldTitle, clInterestPoints, memTextLines()));
}

void TfmDocBrowse::btnClearResearch() {
    memResearch.clear();
}

void TfmDocBrowse::btnClearQuotes() {
    memQuotes.clear();
}

void TfmDocBrowse::squashClearSearchClick() {
    memUserSearch.clear();
    notify();
}

void TfmDocBrowse::btnShowResearch() {
    m_.richText().edit(memResearch, QString::fromLatin1(kRichTextEditorCaption));
}

void TfmDocBrowse::btnShowQuotes() {
    m_.richText().edit(memQuotes, QString::fromLatin1(kRichTextEditorCaption));
}

// The hand-over goes to the desktop's own program for the file: the web view
// that stands in for missing programs cannot edit it.
void TfmDocBrowse::btnConvertToWord() {
    FileSystem& fs = m_.fs();
    handOverToWordProcessor(memResearch, handOverFolder(fs), fs, m_.env().shell);
}

void TfmDocBrowse::btnPrintNumberedDoc() {
    printNumberedText(m_.printer(), memTextLines());
}

// An entry that could not be loaded (its text is missing, which the load
// reports) leaves no text to print and is passed over.
void TfmDocBrowse::btnPrintOriginals() {
    for (int i : entriesToPrint(lbDocs)) {
        lbDocsClick(i);
        // rightPanelVisible is set only when a load gets through; a missing text or an original
        // opened by its program leaves it false.
        if (rightPanelVisible)
            btnPrintNumberedDoc();
    }
}

// ---- Gestures ----------------------------------------------------------------

void TfmDocBrowse::lbDocsClick(int index) {
    lbDocsIndex = index;
    lbDocs1Click();
}

void TfmDocBrowse::lbDocsDblClick(int index) {
    // A double-click loads the entry first; its original opens only for the types lbDocs1Click
    // allowed.
    lbDocsClick(index);
    if (lblOriginalVisible)
        lblOriginalClick();
}

void TfmDocBrowse::clInterestPointsSelect(int index) {
    clInterestPoints.selected = index;
}

void TfmDocBrowse::clInterestPointsCheck(int index, bool checked) {
    if (index >= 0 && index < clInterestPoints.size())
        clInterestPoints.entries[index].checked = checked;
}

void TfmDocBrowse::clInterestPointsDblClickAt(int row) {
    // A negative row keeps the earlier selection.
    if (row >= 0)
        clInterestPointsSelect(row);
    clInterestPointsDblClick();
}

void TfmDocBrowse::memFoundLinesSelect(int start, int length) {
    memFoundLinesSelStart = start;
    memFoundLinesSelLength = length;
}

void TfmDocBrowse::memFoundLinesDblClickAt(int line, int column) {
    int start = 0;
    int length = 0;
    wordAround(memFoundLines.value(line), column, &start, &length);
    int offset = 0;
    for (int i = 0; i < line && i < memFoundLines.size(); ++i)
        offset += int(memFoundLines[i].size()) + 1;
    memFoundLinesSelect(offset + start, length);
    memFoundLinesDblClick();
}

void TfmDocBrowse::memTextSelect(int anchor, int position) {
    memTextAnchor = anchor;
    memTextPosition = position;
}

void TfmDocBrowse::memUserSearchEdit(const QStringList& lines) {
    memUserSearch = lines;
}

void TfmDocBrowse::lblOriginalClick() {
    const QString entry = selectedEntry();
    if (entry.contains(QLatin1String(".htm"))) {
        // A missing HTML page is first extracted from the archive by its file name, then shown in
        // the browser module.
        if (!m_.fs().exists(entry)) {
            TfmArchiving& archive = m_.archiving();
            archive.fldExtractTargetFile = dosFileName(entry);
            archive.btnExtract();
        }
        m_.browser().showDocument(entry);
    } else if (containsAny(entry, {".doc", ".rtf", ".pdf", ".csv"})) {
        launcherFileName = dosFileName(entry);
        launcherStartDir = dosFolderPart(entry);
        m_.shell().openDocument(entry);
    }
}

void TfmDocBrowse::lblHelpClick() {
    // The help toggles; it opens only when the help file exists in the restored base folder, and
    // otherwise stays hidden.
    if (memHelpVisible) {
        memHelpVisible = false;
    } else {
        const QString name = QStringLiteral("KVResearch.rtf");
        TfmGreetings& greetings = m_.greetings();
        greetings.restoreBaseFolder();
        if (m_.fs().isFile(dosJoin(greetings.baseFolder, name))) {
            memHelp = greetings.loadHelpFile(name);
            memHelpVisible = true;
        }
    }
    notify();
}

void TfmDocBrowse::lblHelp2Click() {
    close();
}

void TfmDocBrowse::lblSmallExitClick() {
    close();
}

void TfmDocBrowse::onClose() {
    // Closing hides the right panel; the next load that gets through shows it again.
    rightPanelVisible = false;
}

// "Selections" on the cover goes back to the selection as the strip's
// "Selections" does; ending the program from a label of that name, without
// the exit procedure, took the user by surprise.
void TfmDocBrowse::lblDoneClick() {
    cbNotfoundVisible = false;
    notify();
    close();
}

void TfmDocBrowse::lblExitDocBrowseClick() {
    // The presentation screen, the greetings screen and this one are hidden before the greetings'
    // exit runs.
    m_.filePresentation().hide();
    m_.greetings().hide();
    hide();
    m_.greetings().lblExitClick();
}

void TfmDocBrowse::RzLabel26Click() {
    lblExitDocBrowseClick();
}

void TfmDocBrowse::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmDocBrowse::RzLabel27Click() {
    m_.support().show();
}

}  // namespace kv
