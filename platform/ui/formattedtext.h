// Shows text with its character formatting (as read from a Rich Text file) in
// a rich-text box.
#pragma once

#include "platform/rtf/rtfreader.h"

class QTextEdit;

namespace kv {

// Replaces the box's contents with `text`, a paragraph per line, each run in
// its bold, italic, underline and size. Does nothing when the box shows it already.
void showFormattedText(QTextEdit& box, const FormattedText& text);

}  // namespace kv
