/*
 * Runs a modal editor on a clone of the caller's QTextDocument. The clone is shown in a QTextEdit
 * with a file tool bar, a format bar, spell highlighting and a status bar. Commands that touch
 * files or the printer go through run(), so a thrown kv::Error is reported through the dialogs
 * service. The format controls write into the text through applyCharFormat and toggleList, and
 * showFormatState copies the cursor's format back into them after each cursor or format change.
 * Only saveAndExit copies the clone into the caller's document, and reject() asks through
 * askSaveChanges while the clone is modified.
 */
#include "research/ui/richtexteditorwindow.h"

#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/core/errorhandler.h"
#include "platform/core/printer.h"
#include "platform/office/wordserver.h"
#include "platform/rtf/rtfreader.h"
#include "platform/spell/spellchecker.h"
#include "platform/spell/spellhighlighter.h"
#include "platform/ui/formattedtext.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {
namespace {

// Cap on the spelling suggestions put on the context menu; a longer list from the checker is cut
// with mid(0, kMostSuggestions).
constexpr int kMostSuggestions = 8;

// Lower-cased, so "Notes.ODT" and "notes.odt" pick the same format; a name with no dot gives an
// empty suffix.
QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// The file's bytes; kv::Error naming it when it cannot be read.
QByteArray readAll(const QString& hostPath) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(hostPath, file.errorString()));
    return file.readAll();
}

}  // namespace

// working_ is cloned with this window as its parent, so the copy is deleted with the window; the
// caller's document is only written by saveAndExit.
RichTextEditorWindow::RichTextEditorWindow(QTextDocument& document, const QString& caption,
                                           const SpellChecker& spell, Printer& printer, Dialogs& dialogs,
                                           QWidget* parent)
    : QDialog(parent), document_(document), working_(document.clone(this)), spell_(spell),
      printer_(printer), dialogs_(dialogs) {
    setObjectName("RichTextEditor");
    setWindowTitle(caption);
    resize(820, 620);
    // The copy starts a history of its own: nothing to undo yet.
    working_->clearUndoRedoStacks();
    // With the flag cleared, changed() stays false until the user edits, so reject() closes
    // without asking.
    working_->setModified(false);

    edit_ = new QTextEdit(this);
    // The editor shows and edits the clone, never the caller's document.
    edit_->setDocument(working_);
    // Lines are wrapped at the window's width while a document is shown; the
    // document itself holds paragraphs and knows nothing of wrapping.
    edit_->setLineWrapMode(QTextEdit::WidgetWidth);
    edit_->setAcceptRichText(true);
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    // contextMenuAt hands the menu to its caller, so it is deleted here once exec returns.
    connect(edit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = contextMenuAt(pos);
        menu->exec(edit_->viewport()->mapToGlobal(pos));
        delete menu;
    });
    // Attached to the clone and to the checker this window was given.
    highlighter_ = new SpellHighlighter(working_, spell_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must run after the QVBoxLayout above exists, because buildToolBars fetches it through
    // this->layout(). It must also run before the editor is added, so the bars sit above it, and
    // after edit_ exists, for the undo and redo signals.
    buildToolBars();
    layout->addWidget(edit_, 1);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(true);
    // Chosen once at construction: the dictionary's name when the checker is active, otherwise a
    // notice.
    status->addWidget(new QLabel(spell_.active() ? QStringLiteral("Spelling: %1").arg(spell_.dictionary())
                                                 : QStringLiteral("No spelling dictionary installed"),
                                 status));
    position_ = new QLabel(status);
    status->addPermanentWidget(position_);
    layout->addWidget(status);

    connect(edit_, &QTextEdit::currentCharFormatChanged, this, [this] { showFormatState(); });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] {
        showFormatState();
        showPosition();
    });
    // Initial sync; it reads bold_, font_, size_ and the alignment actions, so it must follow
    // buildToolBars.
    showFormatState();
    showPosition();
    edit_->setFocus();

    // Default used by reject(). The member is public, so a caller can swap in its own answer; Save
    // is the preselected button.
    askSaveChanges = [this] {
        return QMessageBox::question(this, windowTitle(), QStringLiteral("Save the changes to this document?"),
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                     QMessageBox::Save);
    };
}

RichTextEditorWindow::~RichTextEditorWindow() = default;

void RichTextEditorWindow::buildToolBars() {
    // Relies on the QVBoxLayout the constructor set on the window before calling this method.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    auto* file = new QToolBar(QStringLiteral("File"), this);
    file->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a text button with its shortcut. The tooltip appends the shortcut's text only when a
    // key is given. The handler is connected to triggered, so it may take the checked state as a
    // bool.
    auto addCommand = [&](QToolBar* bar, const QString& text, const QString& hint, QKeySequence key,
                          auto handler) {
        QAction* action = bar->addAction(text);
        action->setToolTip(key.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, key.toString()));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    addCommand(file, "Load...", "Replace the text by a file's", QKeySequence::Open, [this] {
        // Cancelling the dialog gives an empty path and nothing happens; otherwise errors from
        // loadFile go through run.
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Load"), QString(),
            QStringLiteral("Documents (*.odt *.htm *.html *.rtf *.txt);;All files (*)"));
        if (!path.isEmpty())
            run([&] { loadFile(path); });
    });
    addCommand(file, "Save As...", "Save the text under a name, as OpenDocument text or HTML",
               QKeySequence::SaveAs, [this] {
                   const QString path = QFileDialog::getSaveFileName(
                       this, QStringLiteral("Save As"), QString(),
                       QStringLiteral("OpenDocument text (*.odt);;HTML (*.htm *.html)"));
                   if (!path.isEmpty())
                       run([&] { saveAs(path); });
               });
    // Uses the standard Save shortcut: it writes into the caller's document and closes, rather
    // than writing a file.
    addCommand(file, "Save and Exit", "Keep the text as the document and close", QKeySequence::Save,
               [this] { saveAndExit(); });
    addCommand(file, "Print", "Print the text on the default printer", QKeySequence::Print,
               [this] { run([this] { print(); }); });
    file->addSeparator();
    QAction* undo = addCommand(file, "Undo", "Undo the last change", QKeySequence::Undo, [this] { edit_->undo(); });
    QAction* redo = addCommand(file, "Redo", "Redo what was undone", QKeySequence::Redo, [this] { edit_->redo(); });
    // Both start disabled because the clone has no history. They then follow the editor's
    // availability signals.
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(edit_, &QTextEdit::undoAvailable, undo, &QAction::setEnabled);
    connect(edit_, &QTextEdit::redoAvailable, redo, &QAction::setEnabled);
    layout->addWidget(file);

    auto* format = new QToolBar(QStringLiteral("Format"), this);
    format->setToolButtonStyle(Qt::ToolButtonTextOnly);
    font_ = new QFontComboBox(format);
    font_->setToolTip(QStringLiteral("Font"));
    // The chosen family goes through applyCharFormat like every other character change.
    connect(font_, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        applyCharFormat(f);
    });
    format->addWidget(font_);
    size_ = new QComboBox(format);
    size_->setEditable(true);
    size_->setToolTip(QStringLiteral("Size in points"));
    for (int size : QFontDatabase::standardSizes())
        size_->addItem(QString::number(size));
    connect(size_, &QComboBox::textActivated, this, [this](const QString& text) {
        const qreal points = text.toDouble();
        if (points <= 0)
            return;
        QTextCharFormat f;
        f.setFontPointSize(points);
        applyCharFormat(f);
    });
    format->addWidget(size_);
    format->addSeparator();

    // Each style button shows its letter in its own style.
    auto styleButton = [&](const QString& text, const QString& hint, QKeySequence key,
                           void (*set)(QTextCharFormat&, bool)) {
        QAction* action = addCommand(format, text, hint, key, [this, set](bool on) {
            QTextCharFormat f;
            set(f, on);
            applyCharFormat(f);
        });
        action->setCheckable(true);
        QTextCharFormat on;
        set(on, true);
        QFont look = action->font();
        // A weight at or above Bold counts as bold, the same test showFormatState uses.
        look.setBold(on.fontWeight() >= QFont::Bold);
        look.setItalic(on.fontItalic());
        look.setUnderline(on.fontUnderline());
        action->setFont(look);
        return action;
    };
    bold_ = styleButton("B", "Bold", QKeySequence::Bold, [](QTextCharFormat& f, bool on) {
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    });
    italic_ = styleButton("I", "Italic", QKeySequence::Italic,
                          [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    underline_ = styleButton("U", "Underline", QKeySequence::Underline,
                             [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    format->addSeparator();

    // A QActionGroup is exclusive by default, so checking one alignment unchecks the others.
    auto* alignGroup = new QActionGroup(this);
    // Left and Right carry AlignAbsolute, so they keep their side in right-to-left text;
    // showFormatState strips that flag before comparing.
    const struct {
        const char* text;
        const char* hint;
        Qt::Alignment alignment;
        QKeySequence key;
    } aligns[] = {
        {"Left", "Align left", Qt::AlignLeft | Qt::AlignAbsolute, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Center", "Center", Qt::AlignHCenter, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Right", "Align right", Qt::AlignRight | Qt::AlignAbsolute, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Justify", "Justify", Qt::AlignJustify, QKeySequence(Qt::CTRL | Qt::Key_J)},
    };
    for (const auto& a : aligns) {
        const Qt::Alignment alignment = a.alignment;
        QAction* action = addCommand(format, a.text, a.hint, a.key, [this, alignment] {
            edit_->setAlignment(alignment);
        });
        action->setCheckable(true);
        // Stored as an int so showFormatState can read each action's alignment back.
        action->setData(int(alignment));
        alignGroup->addAction(action);
        alignments_ << action;
    }
    format->addSeparator();
    addCommand(format, QString::fromUtf8("\u2022 List"), "Bulleted list", QKeySequence(),
               [this] { toggleList(QTextListFormat::ListDisc); });
    addCommand(format, "1. List", "Numbered list", QKeySequence(),
               [this] { toggleList(QTextListFormat::ListDecimal); });
    layout->addWidget(format);
}

void RichTextEditorWindow::run(const std::function<void()>& command) {
    // Used for every command that reads or writes files or prints.
    runReportingErrors(dialogs_, command);
}

void RichTextEditorWindow::applyCharFormat(const QTextCharFormat& format) {
    // With no selection, the word under the cursor is styled. mergeCurrentCharFormat also sets the
    // format for text typed next. Focus then goes back to the editor from the bar control.
    QTextCursor cursor = edit_->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    edit_->mergeCurrentCharFormat(format);
    edit_->setFocus();
}

void RichTextEditorWindow::toggleList(int style) {
    QTextCursor cursor = edit_->textCursor();
    // One edit block, so the whole list change is a single undo step.
    cursor.beginEditBlock();
    QTextList* list = cursor.currentList();
    // The same style as the current list turns the list off. A different style, or no list,
    // creates a new list one indent deeper than the block: a plain paragraph at indent 0 gets a
    // list at indent 1.
    if (list && list->format().style() == QTextListFormat::Style(style)) {
        // Taking the paragraphs out of their list leaves them as plain paragraphs.
        const QTextBlock first = edit_->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = edit_->document()->findBlock(cursor.selectionEnd());
        // Walks from the selection start's block to the selection end's block. Each block leaves
        // any list it is in and has its indent reset to 0.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* in = b.textList())
                in->remove(b);
            QTextCursor at(b);
            QTextBlockFormat plain = b.blockFormat();
            plain.setIndent(0);
            at.setBlockFormat(plain);
            if (b == last)
                break;
        }
    } else {
        QTextListFormat format;
        format.setStyle(QTextListFormat::Style(style));
        format.setIndent(cursor.blockFormat().indent() + 1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

void RichTextEditorWindow::showFormatState() {
    const QTextCharFormat f = edit_->currentCharFormat();
    // setChecked emits toggled, not triggered, so syncing the buttons does not apply formats back
    // to the text.
    bold_->setChecked(f.fontWeight() >= QFont::Bold);
    italic_->setChecked(f.fontItalic());
    underline_->setChecked(f.fontUnderline());
    const QFont font = f.font();
    font_->setCurrentFont(font);
    // The size is shown as pointSizeF, e.g. "12" or "10.5".
    size_->setEditText(QString::number(font.pointSizeF()));
    // Only horizontal bits are kept, and AlignAbsolute is dropped on both sides. For example,
    // Left, stored as AlignLeft|AlignAbsolute, matches a paragraph reporting AlignLeft. A
    // paragraph reporting AlignLeading checks Left too.
    const Qt::Alignment alignment = edit_->alignment() & Qt::AlignHorizontal_Mask;
    for (QAction* a : alignments_) {
        const Qt::Alignment mine = Qt::Alignment(a->data().toInt()) & ~Qt::AlignAbsolute;
        a->setChecked((alignment & ~Qt::AlignAbsolute) == mine ||
                      (mine == Qt::AlignLeft && alignment == Qt::AlignLeading));
    }
}

void RichTextEditorWindow::showPosition() {
    const QTextCursor c = edit_->textCursor();
    position_->setText(QStringLiteral("Line %1, Column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

// The clone's modified flag; loadFile sets it and saveAndExit clears it.
bool RichTextEditorWindow::changed() const { return working_->isModified(); }

void RichTextEditorWindow::loadFile(const QString& hostPath) {
    const QString suffix = suffixOf(hostPath);
    // OpenDocument text arrives as plain paragraphs, so its formatting is not kept.
    if (suffix == u"odt") {
        // Qt reads no OpenDocument text; the Word server gives its paragraphs.
        const QStringList paragraphs = RealWordServer().documentLines(hostPath);
        edit_->setPlainText(paragraphs.join(u'\n'));
    } else if (suffix == u"htm" || suffix == u"html") {
        // The HTML bytes are decoded as UTF-8 whatever the page declares.
        edit_->setHtml(QString::fromUtf8(readAll(hostPath)));
    } else {
        // Rich Text with its formatting; anything else is shown as the text it is.
        const FormattedText text = loadFormattedRtfFile(hostPath);
        // The editor is emptied first, so the formatted text is inserted at the start of an empty
        // clone.
        edit_->clear();
        QTextCursor cursor(working_);
        insertFormattedText(cursor, text, working_->defaultFont());
        edit_->moveCursor(QTextCursor::Start);
    }
    // Any load counts as a change, so closing afterwards asks whether to save.
    working_->setModified(true);
}

void RichTextEditorWindow::saveAs(const QString& hostPath) {
    QString path = hostPath;
    QString suffix = suffixOf(path);
    // An unknown ending is kept and ".odt" appended: "research" becomes "research.odt", and
    // "notes.txt" becomes "notes.txt.odt".
    if (suffix != u"odt" && suffix != u"htm" && suffix != u"html") {
        path += QStringLiteral(".odt");
        suffix = QStringLiteral("odt");
    }
    // The OpenDocument writer closes the device it writes to, which a QSaveFile
    // does not allow: the file is made in memory and then saved in one go.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    // "odf" and "html" are the format names QTextDocumentWriter uses for its OpenDocument and HTML
    // writers.
    QTextDocumentWriter writer(&bytes, suffix == u"odt" ? "odf" : "html");
    if (!writer.write(working_))
        throw Error(QStringLiteral("Cannot write %1: the text could not be converted.").arg(path));
    // QSaveFile replaces the target only on commit, so a failed save leaves an existing file as it
    // was. saveAs leaves the modified flag alone, since the caller's document is still not
    // updated.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data()) != bytes.data().size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// The window title becomes the job's title, and the clone is printed as shown.
void RichTextEditorWindow::print() { printer_.printDocument(windowTitle(), *working_); }

void RichTextEditorWindow::saveAndExit() {
    // The replacement is one edit block, so it is a single undo step in the caller's document.
    QTextCursor all(&document_);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    // The block left after removal gets the clone's first block format before the fragment goes
    // in. That first paragraph then keeps its format, e.g. centred alignment, in the caller's
    // document.
    all.setBlockFormat(working_->firstBlock().blockFormat());
    all.insertFragment(QTextDocumentFragment(working_));
    all.endEditBlock();
    // Cleared so changed() reports nothing unsaved once the text has been handed over.
    working_->setModified(false);
    accept();
}

void RichTextEditorWindow::reject() {
    if (changed()) {
        // Save copies the text and accepts, and Discard falls through to QDialog::reject. Cancel,
        // or any other answer, returns and leaves the window open.
        switch (askSaveChanges()) {
        case QMessageBox::Save:
            saveAndExit();
            return;
        case QMessageBox::Discard:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

QMenu* RichTextEditorWindow::contextMenuAt(const QPoint& viewportPos) {
    // The standard menu comes first; suggestions are inserted in front of its commands below.
    QMenu* menu = edit_->createStandardContextMenu(viewportPos);
    const QTextCursor at = edit_->cursorForPosition(viewportPos);
    const QTextBlock block = at.block();
    const int inBlock = at.positionInBlock();
    // inBlock may equal start+length, so a click just after a word's last letter still counts:
    // "mta" starting at 19 matches positions 19 to 22. Only the first word containing the point is
    // handled.
    for (const auto& [start, length] : checkableWords(block.text())) {
        if (inBlock < start || inBlock > start + length)
            continue;
        const QString word = block.text().mid(start, length);
        // A correctly spelt word leaves the standard menu unchanged.
        if (spell_.isCorrect(word))
            break;
        QList<QAction*> suggestions;
        for (const QString& s : spell_.suggestions(word).mid(0, kMostSuggestions)) {
            auto* action = new QAction(s, menu);
            // from and length are fixed when the menu is built. Each action replaces that range of
            // the clone with its suggestion in one insertText.
            const int from = block.position() + start;
            connect(action, &QAction::triggered, this, [this, from, length, s] {
                QTextCursor c(working_);
                c.setPosition(from);
                c.setPosition(from + length, QTextCursor::KeepAnchor);
                c.insertText(s);
            });
            suggestions << action;
        }
        // A disabled placeholder shows that the word was checked but the checker offered nothing.
        if (suggestions.isEmpty()) {
            auto* none = new QAction(QStringLiteral("(no suggestions)"), menu);
            none->setEnabled(false);
            suggestions << none;
        }
        // value(0) is null for an empty menu, and insertActions then appends. Otherwise the
        // suggestions and a separator go before the first standard command.
        QAction* first = menu->actions().value(0);
        menu->insertActions(first, suggestions);
        menu->insertSeparator(first);
        break;
    }
    return menu;
}

// An empty folder argument falls back to SpellChecker::kDictionaryFolder.
RichTextEditors::RichTextEditors(Printer& printer, Dialogs& dialogs, QString dictionaryFolder)
    : printer_(printer), dialogs_(dialogs),
      dictionaryFolder_(dictionaryFolder.isEmpty() ? QString::fromLatin1(SpellChecker::kDictionaryFolder)
                                                   : std::move(dictionaryFolder)) {}

RichTextEditors::~RichTextEditors() = default;

void RichTextEditors::edit(QTextDocument& document, const QString& caption) {
    // The checker is built on the first edit with the system locale's name, then kept for every
    // later window.
    if (!spell_)
        spell_ = std::make_unique<SpellChecker>(QLocale::system().name(), dictionaryFolder_);
    // The window lives on the stack with the active window as its parent, which may be null.
    RichTextEditorWindow window(document, caption, *spell_, printer_, dialogs_, QApplication::activeWindow());
    window.setWindowModality(Qt::ApplicationModal);
    // exec blocks until the window closes; by then saveAndExit has written any kept changes into
    // document.
    window.exec();
}

}  // namespace kv
