// The document browser, the research screen: the documents the user confirmed
// on the result list, the chosen document's text with the lines that hold a
// search item listed as interest points and marked in colour, and the found
// lines under the text. The line search is the passage getter's (TfmGetter).
#pragma once

#include "platform/core/checklist.h"
#include "platform/core/module.h"
#include "platform/rtf/rtfreader.h"

#include <QStringList>
#include <QTextDocument>

namespace kv {

class Modules;

class TfmDocBrowse : public Module {
    Q_OBJECT
public:
    explicit TfmDocBrowse(Modules& modules);

    // Layout figures of the normal and the low-resolution screen.
    static constexpr int interestPointsHeight = 270;
    static constexpr int interestPointsHeightLowRes = 126;
    static constexpr QPoint finishingAt{367, 658};        // left, top
    static constexpr QPoint finishingAtLowRes{222, 493};
    static constexpr int foundLinesSplit = 57;  // percent of the height for the text above
    // Marking gives the matched text this size, bold, in the mark's colour.
    static constexpr int markPointSize = 8;
    static constexpr int preMarkLimit = 26;     // from this many interest points on, none is pre-marked
    static constexpr int renumberBelowLines = 5000;

    // Who asks an interest point to be marked: pre-marking marks green, the
    // rest red.
    enum class Sender { User, PreFind, GoToFirst };

    // The document list.
    QStringList lbDocs;           // the entries the result list handed over
    int lbDocsIndex = -1;         // the selected entry, -1 when none
    QString lblCount = QStringLiteral("(0)");

    // The search items, one per line; the main window sets them from a query.
    QStringList memUserSearch;
    bool lblOtherCriteriaVisible = false;

    // The document shown.
    QString fldFullPath;          // the chosen entry, then the text file to show
    QString fldTitle;             // the text file shown
    QString fldLineCount;         // number of lines of memText
    QString fldCurrentLine;       // the line to mark
    QString fldTotalTextLines;
    QString fldTotalTextLength;
    // The text, one block per line. The view shows this document itself; the
    // marks are character formats on it.
    QTextDocument memText;
    // The caret (position) and selection (anchor to position) in memText.
    int memTextAnchor = 0;
    int memTextPosition = 0;
    // The line marking last asked to show as the first visible line, and a
    // count that grows with each such request.
    int memTextTopLine = 0;
    int memTextScrolls = 0;

    QTextDocument memQuotes;      // the quotes document
    QTextDocument memResearch;    // the research document

    CheckList clInterestPoints;   // the interest point entries
    bool clInterestPointsVisible = true;
    int clInterestPointsHeight = interestPointsHeight;
    QStringList memFoundLines;    // "[0012] the line's text"
    bool memFoundLinesVisible = false;
    // The selection in memFoundLines: character positions in its lines joined
    // by line breaks.
    int memFoundLinesSelStart = 0;
    int memFoundLinesSelLength = 0;
    QStringList memStaging;       // reference numbers while the interest points are listed
    QStringList cbNotfound;       // the search items not found in the document (sorted)
    bool cbNotfoundVisible = false;

    // The launcher that opens an Office original with its registered program.
    QString launcherFileName;
    QString launcherStartDir;
    bool cbVerse = false;         // a text is loaded; shows the marker shapeIdiot

    // Visibility and layout of the screen's parts.
    bool rightPanelVisible = false;  // the text, its title strip and the found lines
    bool pnlTextCoverVisible = false;  // "Highlighting...Working..."
    bool lblWorkingVisible = false;
    bool lblExcerptsVisible = false;   // "Select References"
    bool btnCopySelectedVisible = false;  // "Use Selection"
    bool lblFindCountVisible = false;
    QString lblFindCount = QStringLiteral("Count: 0");
    bool lblOriginalVisible = false;
    bool pnlBottomCoverVisible = true;
    bool lblSmallExitVisible = false;
    bool lowerPaneVisible = false;   // the found lines under the splitter
    int upperPanePercent = 100;      // the text's share of the right panel's height
    int splitterMoves = 0;           // grows each time a step sets the splitter
    FormattedText memHelp;
    bool memHelpVisible = false;
    // The control that has the keyboard focus, as steps give it ("lbDocs",
    // "memText"), and a count that grows with each change.
    QString focusedControl;
    int focusMoves = 0;

    // Module-level state.
    QString SearchText;           // the text of the line to locate in memText
    int SearchStart = 0;          // where the next search in memText starts
    qint32 TextFileSize = 0;      // bytes of the text file shown
    QString PendingRef = QStringLiteral("-1");
    QString MarkColour = QStringLiteral("Green");

    // Line n of memText ("" out of range), as loaded.
    QString memTextLine(int n) const { return textLines_.value(n); }
    int memTextLineCount() const { return int(textLines_.size()); }
    // All lines of memText as loaded, line n at index n: the lines the
    // reference numbers of the interest points and found lines count.
    const QStringList& memTextLines() const { return textLines_; }
    // The text selected in memFoundLines.
    QString memFoundLinesSelection() const;

    // Steps.
    void btnInitScreen();
    void btnTestScreenSize();
    void btnSetLowRes();
    void lbDocs1Click();
    void btnConvert();
    void btnVerseTest();
    void pnlFindClick();
    void btnExploreFurther();
    void btnClearFind();
    void btnCheckVoids();
    void btnGetRefs();
    void btnMoveRefs();
    void btnRevealWorkSpaces();
    void btnValidateFinds();
    void btnDoubleSpace();
    void btnPreFind();
    void btnGoToFirst();
    void btnCalcSearchStart();
    void btnInitSplitter();
    void btnRemoveQuotes();       // "Reset text": the selected document loaded again

    // The quotes and the research document. They keep what the user gathers
    // across documents and queries until cleared or the program ends.
    void btnCreateQuote();        // the selection of memText to the quotes, marked
    void btnCopyIP();             // the found lines to the research document
    void btnCopyQuotes();         // the quotes to the research document
    void btnCopySelected();       // the checked references to the research document
    void btnClearResearch();
    void btnClearQuotes();
    void squashClearSearchClick();  // empties memUserSearch
    void btnShowResearch();       // the research document in the editor window
    void btnShowQuotes();
    void btnConvertToWord();      // the research document to the word processor
    // Printing with line numbers: the text shown, or each printable entry of
    // the document list after loading it.
    void btnPrintNumberedDoc();
    void btnPrintOriginals();

    // The user's gestures.
    void lbDocsClick(int index);
    void lbDocsDblClick(int index);
    void clInterestPointsSelect(int index);
    void clInterestPointsCheck(int index, bool checked);
    void clInterestPointsDblClick(Sender sender = Sender::User);
    // A double-click on entry `row` chooses it first; one beside the entries
    // (-1) acts on the entry chosen before.
    void clInterestPointsDblClickAt(int row);
    void memFoundLinesSelect(int start, int length);
    // A double-click at a place of the found lines selects the white-space
    // delimited word there (a bracketed number), then acts on the selection.
    void memFoundLinesDblClickAt(int line, int column);
    void memFoundLinesDblClick();
    void memTextSelect(int anchor, int position);
    void memUserSearchEdit(const QStringList& lines);
    void lblOriginalClick();
    void lblHelpClick();
    void lblHelp2Click();         // "Selections" on the bottom strip
    void lblSmallExitClick();     // "Selections" of the low-resolution layout
    void lblDoneClick();          // "Selections" on the bottom cover
    void lblExitDocBrowseClick(); // "X" on the bottom cover
    void RzLabel26Click();        // "X" on the bottom strip
    void lblTutorialClick();
    void RzLabel27Click();        // "Support"

protected:
    void onClose() override;      // FormClose

private:
    void markReference(const QString& reference);
    // Reads a text file into memText: the lines as the passage getter's viewer
    // numbers them, tabs expanded, nothing in a line that would break it.
    void loadText(const QString& path);
    // Marks a range of memText in the mark colour, bold, markPointSize points.
    void markRange(int position, int length);
    void setFoundLines(const QStringList& lines);
    void setSplitter(bool lowerVisible, int upperPercent);
    void setFocus(const QString& control);
    void moveCaretToLineStart();
    // Gives an interest point's found line the number of the line of memText
    // it is on; see btnValidateFinds.
    void renumberFoundLines();
    QString selectedEntry() const;

    Modules& m_;
    QStringList textLines_;   // memText's lines as loaded
    bool textMarked_ = false; // memText carries formats since it was loaded
    bool resetting_ = false;  // a reset for a line that could not be located runs
};

}  // namespace kv
