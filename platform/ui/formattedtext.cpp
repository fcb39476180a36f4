/*
 * Shows text with its formatting in a QTextEdit. The text last shown is kept as a property on the
 * box, so a repeated call with equal text does nothing.
 */
#include "platform/ui/formattedtext.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QVariant>

namespace kv {
namespace {

// The text last shown, kept on the box so an unchanged text is not laid out again.
const char* const kShownProperty = "kvFormattedText";

}  // namespace

void showFormattedText(QTextEdit& box, const FormattedText& text) {
    const QVariant shown = box.property(kShownProperty);
    // A box that never had formatted text holds no such property, so it always gets laid out.
    if (shown.isValid() && shown.value<FormattedText>() == text)
        return;
    box.clear();
    QTextCursor cursor(box.document());
    insertFormattedText(cursor, text, box.font());
    // Inserting leaves the cursor at the end; moving it to the start shows the top of the text.
    box.moveCursor(QTextCursor::Start);
    box.setProperty(kShownProperty, QVariant::fromValue(text));
}

void insertFormattedText(QTextCursor& cursor, const FormattedText& text, const QFont& base) {
    for (const FormattedText::Run& run : text.runs) {
        // A fresh format for each run keeps attributes from the previous run out of this one.
        QTextCharFormat format;
        format.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.format.italic);
        format.setFontUnderline(run.format.underline);
        format.setFontPointSize(run.format.pointSize > 0 ? run.format.pointSize : base.pointSizeF());
        cursor.insertText(text.text.mid(run.start, run.length), format);
    }
}

}  // namespace kv
