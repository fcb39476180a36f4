// The "Edit Rich Text" window in which the user reads and edits the quotes and
// research documents: Qt's rich-text editor with a tool bar (load, save under a
// name, save and exit, print), a format bar, spell checking and a status bar.
//
// The window works on a copy of the document. "Save and Exit" makes the copy
// the document's content; Escape or the close box close the window, after
// asking whether to keep the changes when there are any.
#pragma once

#include "platform/core/richtextediting.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QMenu;
class QTextCharFormat;
class QTextEdit;

namespace kv {

class Dialogs;
class Printer;
class SpellChecker;
class SpellHighlighter;

class RichTextEditorWindow : public QDialog {
    Q_OBJECT
public:
    // `document` stays the caller's and must outlive the window; the checker,
    // printer and dialogs too. Errors of the window's commands are shown
    // through `dialogs` and leave the window open.
    RichTextEditorWindow(QTextDocument& document, const QString& caption, const SpellChecker& spell,
                         Printer& printer, Dialogs& dialogs, QWidget* parent = nullptr);
    ~RichTextEditorWindow() override;

    // The commands, as the tool bar runs them once the user has named a file.
    // Each throws kv::Error when it fails.
    // Replaces the text by a file's: OpenDocument text (its paragraphs), HTML,
    // Rich Text (with bold, italic, underline and sizes) or plain text.
    void loadFile(const QString& hostPath);
    // Writes the text as OpenDocument text (".odt") or HTML (".htm", ".html");
    // a name with no such ending gets ".odt".
    void saveAs(const QString& hostPath);
    void print();
    // Makes the edited text the document's content and closes the window.
    void saveAndExit();

    QTextEdit& editor() const { return *edit_; }
    // Whether the text was changed since the window opened.
    bool changed() const;

    // The context menu at a point of the editor's viewport: suggestions for a
    // misspelt word under it first, then the usual editing commands. The
    // caller owns the menu.
    QMenu* contextMenuAt(const QPoint& viewportPos);

    // Asked when the window is closed otherwise than by "Save and Exit" while
    // there are changes: Save, Discard or Cancel. A question box by default.
    std::function<QMessageBox::StandardButton()> askSaveChanges;

    // Escape and the close box come here.
    void reject() override;

private:
    void buildToolBars();
    void run(const std::function<void()>& command);
    void applyCharFormat(const QTextCharFormat& format);
    void toggleList(int style);
    void showFormatState();
    void showPosition();

    QTextDocument& document_;
    QTextDocument* working_;
    const SpellChecker& spell_;
    Printer& printer_;
    Dialogs& dialogs_;
    QTextEdit* edit_;
    SpellHighlighter* highlighter_;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* underline_ = nullptr;
    QList<QAction*> alignments_;
    QFontComboBox* font_ = nullptr;
    QComboBox* size_ = nullptr;
    QLabel* position_ = nullptr;
};

// The application's editing of documents: each call opens a modal window over
// the active window and returns when it closes. The dictionary of the user's
// language is loaded from `dictionaryFolder` when the first window opens.
class RichTextEditors : public RichTextEditing {
public:
    RichTextEditors(Printer& printer, Dialogs& dialogs, QString dictionaryFolder = QString());
    ~RichTextEditors() override;
    void edit(QTextDocument& document, const QString& caption) override;

private:
    Printer& printer_;
    Dialogs& dialogs_;
    QString dictionaryFolder_;
    std::unique_ptr<SpellChecker> spell_;
};

}  // namespace kv
