// Shows text with its character formatting (as read from a Rich Text file) in
// a rich-text box.
#pragma once

#include "platform/rtf/rtfreader.h"

class QFont;
class QTextCursor;
class QTextEdit;

namespace kv {

// Replaces the box's contents with `text`, a paragraph per line, each run in
// its bold, italic, underline and size. Does nothing when the box shows it already.
void showFormattedText(QTextEdit& box, const FormattedText& text);

// Inserts `text` at the cursor, each run in its formatting; runs of the
// reader's default size get the size of `base`.
void insertFormattedText(QTextCursor& cursor, const FormattedText& text, const QFont& base);

}  // namespace kv
