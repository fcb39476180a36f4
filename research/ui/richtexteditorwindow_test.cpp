/*
 * Drives the editor window directly. The fixture writes a six-word dictionary into a temporary
 * folder and opens windows over a one-paragraph document. It also replaces askSaveChanges with a
 * counter that returns a preset answer. The tests cover saving back with formatting, closing with
 * and without changes, saving and loading files, printing, spelling suggestions on the context
 * menu, and the modal RichTextEditors entry point.
 */
#include "research/ui/richtexteditorwindow.h"

#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/core/printer.h"
#include "platform/office/wordserver.h"
#include "platform/spell/spellchecker.h"
#include "research/researchtext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <gtest/gtest.h>

namespace kv {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A window over a document, with a small dictionary of its own so the spelling is known.
class EditorTest : public ::testing::Test {
protected:
    // The folder, with the dictionary written into it before the checker loads it.
    static QString withDictionary(const QTemporaryDir& dir) {
        write(dir.filePath("en_US.aff"), "SET UTF-8\nTRY esiatnrolcdu\n");
        // The count line says 6 and six words follow. "mta" is not among them, so it is misspelt,
        // while "mat" is, so the checker can offer it.
        write(dir.filePath("en_US.dic"), "6\nthe\ncat\nsat\non\nmat\nspelling\n");
        return dir.path();
    }

    std::unique_ptr<RichTextEditorWindow> open() {
        auto window = std::make_unique<RichTextEditorWindow>(document, "Edit Rich Text", spell, printer, dialogs);
        // Counts each question and returns the preset answer, so no real message box blocks the
        // test.
        window->askSaveChanges = [this] {
            ++asked;
            return answer;
        };
        return window;
    }
    QString file(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    // Members initialize in declaration order: folder exists before withDictionary writes into it,
    // and the checker loads after that.
    SpellChecker spell{"en_US", withDictionary(folder)};
    RecordingPrinter printer;
    RecordingDialogs dialogs;
    QTextDocument document{"the cat sat"};
    int asked = 0;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
};

TEST_F(EditorTest, SaveAndExitMakesTheEditedTextTheDocumentWithItsFormatting) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Edit Rich Text");
    EXPECT_EQ(window->editor().lineWrapMode(), QTextEdit::WidgetWidth);
    // The clone's history was cleared, so opening leaves nothing to undo.
    EXPECT_FALSE(window->editor().document()->isUndoAvailable());  // the opening is no change
    EXPECT_FALSE(window->changed());
    QTextEdit& edit = window->editor();
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(" on the mat");
    // Edits stay in the clone until saveAndExit.
    EXPECT_EQ(document.toPlainText(), "the cat sat");  // nothing reaches the document before saving

    // A centred bold first paragraph, and a bulleted list after it.
    QTextCursor cursor(edit.document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    // Selects from the start through the first word, which then gets bold.
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText("first point");
    // Turns the new last paragraph into a bulleted list.
    cursor.createList(QTextListFormat::ListDisc);

    window->saveAndExit();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(documentLines(document), (QStringList{"the cat sat on the mat", "first point"}));
    // Passes only because saveAndExit sets the first block's format before inserting the fragment.
    EXPECT_EQ(document.firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextCursor inFirst(document.firstBlock());
    inFirst.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(inFirst.charFormat().fontWeight(), QFont::Bold);
    ASSERT_NE(document.lastBlock().textList(), nullptr);
    EXPECT_EQ(document.lastBlock().textList()->format().style(), QTextListFormat::ListDisc);
}

TEST_F(EditorTest, ClosingOtherwiseAsksOnlyWhenThereAreChanges) {
    {
        auto window = open();
        window->show();
        // Escape sent to the editor reaches the dialog's reject(); with no changes it closes
        // without asking.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window->editor(), &escape);
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(window->isVisible());
    }
    // Cancel keeps the window and the document. Discard closes and keeps the document unchanged.
    // Save closes and writes the "!" through.
    const struct {
        QMessageBox::StandardButton answer;
        bool stays;
        QString document;
    } cases[] = {
        {QMessageBox::Cancel, true, "the cat sat"},
        {QMessageBox::Discard, false, "the cat sat"},
        {QMessageBox::Save, false, "the cat sat!"},
    };
    for (const auto& c : cases) {
        auto window = open();
        window->show();
        window->editor().moveCursor(QTextCursor::End);
        window->editor().insertPlainText("!");
        answer = c.answer;
        asked = 0;
        window->reject();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(window->isVisible(), c.stays) << c.answer;
        EXPECT_EQ(document.toPlainText(), c.document) << c.answer;
    }
}

TEST_F(EditorTest, SavesAsOpenDocumentOrHtmlAndLoadsThemBack) {
    auto window = open();
    // "research" has no ending, so the file is written as research.odt and read back through the
    // Word server.
    window->saveAs(file("research"));  // no ending: OpenDocument text
    EXPECT_EQ(RealWordServer().documentLines(file("research.odt")), QStringList{"the cat sat"});
    window->saveAs(file("research.htm"));
    QFile html(file("research.htm"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("the cat sat"));

    window->editor().setPlainText("something else");
    window->loadFile(file("research.odt"));
    EXPECT_EQ(window->editor().toPlainText(), "the cat sat");
    window->loadFile(file("research.htm"));
    EXPECT_EQ(window->editor().toPlainText(), "the cat sat");

    // Rich Text keeps its bold; the load counts as a change to the document.
    write(file("notes.rtf"), "{\\rtf1\\ansi plain {\\b strong} text\\par}");
    window->loadFile(file("notes.rtf"));
    EXPECT_EQ(window->editor().toPlainText().trimmed(), "plain strong text");
    QTextCursor inStrong(window->editor().document());
    // In "plain strong text", position 8 lies inside "strong" (6 to 12), and the format there is
    // that of the bold character before it.
    inStrong.setPosition(8);
    EXPECT_EQ(inStrong.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(window->changed());

    // A missing file and a missing folder both surface as kv::Error.
    EXPECT_THROW(window->loadFile(file("missing.rtf")), Error);
    EXPECT_THROW(window->saveAs(file("no folder/x.odt")), Error);
}

TEST_F(EditorTest, PrintsWhatIsShown) {
    auto window = open();
    window->editor().moveCursor(QTextCursor::End);
    window->editor().insertPlainText("\non the mat");
    window->print();
    ASSERT_EQ(printer.jobs.size(), 1);
    // The job records the window title and one entry per paragraph.
    EXPECT_EQ(printer.jobs[0], (RecordingPrinter::Job{"Edit Rich Text", {"the cat sat", "on the mat"}}));
}

TEST_F(EditorTest, MisspeltWordsGetSuggestionsOnTheContextMenu) {
    ASSERT_TRUE(spell.active());
    document.setPlainText("the cat sat on the mta");
    auto window = open();
    window->resize(600, 400);
    window->show();
    QTextEdit& edit = window->editor();
    // The point is 2 pixels right of the cursor rectangle's centre at that position, so it lands
    // on the character after it.
    const auto pointAt = [&](int position) {
        QTextCursor c(edit.document());
        c.setPosition(position);
        return edit.cursorRect(c).center() + QPoint(2, 0);
    };

    // Position 20 is inside "mta", which starts at 19.
    std::unique_ptr<QMenu> menu(window->contextMenuAt(pointAt(20)));  // in "mta"
    const QList<QAction*> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The first action is the checker's first suggestion, ahead of the standard commands.
    EXPECT_EQ(actions[0]->text(), "mat");
    actions[0]->trigger();
    EXPECT_EQ(edit.toPlainText(), "the cat sat on the mat");

    // A known word gets the usual menu only.
    std::unique_ptr<QMenu> plain(window->contextMenuAt(pointAt(5)));
    std::unique_ptr<QMenu> standard(edit.createStandardContextMenu());
    EXPECT_EQ(plain->actions().size(), standard->actions().size());
}

TEST_F(EditorTest, EditingOpensAModalWindowAndReturnsWhenItCloses) {
    RichTextEditors editors(printer, dialogs, folder.path());
    // A zero-delay timer runs once exec's event loop starts, so the modal window exists when it
    // fires.
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<RichTextEditorWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->editor().moveCursor(QTextCursor::End);
        window->editor().insertPlainText(" down");
        window->saveAndExit();
    });
    // edit returns only after the timer's saveAndExit has closed the window.
    editors.edit(document, "Edit Rich Text");
    EXPECT_EQ(document.toPlainText(), "the cat sat down");
}

}  // namespace
}  // namespace kv
