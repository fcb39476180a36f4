// The research screen: the borderless full-screen view of the document
// browser. It shows the module's text document itself in a text view, so
// marking is the module's character formats and costs no copy of the text.
#pragma once

#include "platform/ui/modulewindow.h"
#include "research/tfmdocbrowse.h"

#include <QToolButton>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTextEdit;

namespace kv {

class CommandLabel;

// An image button of the bottom bar: silver, blue (or red) under the pointer.
class ImageButton : public QToolButton {
    Q_OBJECT
public:
    ImageButton(const QString& name, const QString& caption, const QString& hint, QWidget* parent,
                QColor hover = QColor(0, 0, 255), bool keepHover = false);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void setColour(const QColor& c);
    QColor hover_;
    bool keepHover_;
};

class DocBrowseWindow : public ModuleWindow {
    Q_OBJECT
public:
    DocBrowseWindow(TfmDocBrowse& module, StepRunner runner, ActivationGate& gate);

    // The text view, for benchmarks and tests that look at what it shows.
    QPlainTextEdit* textView() const { return text_; }

protected:
    void render() override;
    void activated() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    QWidget* buildBottomStrip();
    void renderLists();
    void renderText();
    void renderSplitter();
    void forwardTextSelection();
    void forwardFoundLinesSelection();

    TfmDocBrowse& m_;
    bool applying_ = false;

    QWidget* marker_;            // shapeIdiot
    QListWidget* docs_;
    QLabel* count_;
    QLabel* otherCriteria_;
    QPlainTextEdit* userSearch_;
    QLabel* working_;
    QLabel* excerpts_;
    QComboBox* notFound_;
    QListWidget* interestPoints_;
    QToolButton* copySelected_;

    QWidget* rightPanel_;
    QLineEdit* title_;
    QLineEdit* lineCount_;
    CommandLabel* original_;
    QLabel* findCount_;
    QSplitter* splitter_;
    QPlainTextEdit* text_;
    QWidget* textCover_;
    QTextEdit* help_;
    QWidget* lowerPane_;
    QPlainTextEdit* foundLines_;

    QWidget* bottomCover_;
    CommandLabel* smallExit_;

    // What was drawn last, so that a render changes only what changed.
    QStringList shownDocs_;
    QList<CheckList::Entry> shownPoints_;
    int shownTextAnchor_ = -1;
    int shownTextPosition_ = -1;
    int shownScrolls_ = -1;
    int shownSplitterMoves_ = -1;
    int shownFocusMoves_ = -1;
};

}  // namespace kv
