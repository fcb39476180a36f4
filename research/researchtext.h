// The text blocks the research screen gathers into the quotes and research
// documents, the line-numbered copy of a text it prints and which entries
// "Print all" prints, and the plain-line access to those rich-text documents.
// Pure functions over lines, apart from those that take a QTextDocument the
// caller owns or the printer.
#pragma once

#include "platform/core/checklist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

class QTextDocument;

namespace kv {

class Printer;

// Lines of a text at any of its line breaks: CR LF, LF, CR, and the paragraph
// and line separators (U+2029, U+2028) that a rich-text selection carries.
// An empty text is one empty line.
QStringList textLines(const QString& text);

// A quote: the title (the path of the text shown), 23 underscores, the
// selected text with its own line breaks (one empty line when nothing is
// selected), and an empty line.
QStringList quoteBlock(const QString& title, const QString& selectedText);

// The interest points: the title, 36 underscores, an empty line, then the
// found lines as they are (each already followed by its empty line).
QStringList interestPointBlock(const QString& title, const QStringList& foundLines);

// The checked references: when the list has entries (checked or not) the
// title, 12 underscores and an empty line; then, for each checked entry in
// list order, "[" reference number "]", the line of `shownLines` with that
// 0-based number (empty past the end), and an empty line. An empty list gives
// no lines. Throws kv::Error, before anything is written, for a checked entry
// that holds no reference number.
QStringList checkedReferenceBlock(const QString& title, const CheckList& interestPoints,
                                  const QStringList& shownLines);

// The copy that is printed: "[n] " and the line for every line, n counting
// from 0, not padded; empty lines are numbered too.
QStringList numberedCopy(const QStringList& lines);

// The title of every print job of a numbered copy.
inline constexpr const char* kPrintJobTitle = "Printing Text";

// "Print Text": the numbered copy of `lines` (the text shown, a line each) as
// one job on `printer`. Whatever the printer throws ends the step.
void printNumberedText(Printer& printer, const QStringList& lines);

// Whether "Print all" prints a document list entry: Word documents (".doc",
// ".docx", ".docm"), Rich Text, plain text, and mail ("OL-" entries). HTML,
// PDF and the Office items ("EX: ", "PP: ") are skipped. The ending is that
// of the entry's file name, in any letter case.
bool printsWithLineNumbers(const QString& entry);

// "Print all": the positions in `entries` (the document list) of the entries
// to load and print, first to last.
QList<int> entriesToPrint(const QStringList& entries);

// The text from `anchor` to `position` (either way round) of the shown text,
// with "\n" between its lines; "" without a selection. Positions outside the
// text are taken as its ends.
QString selectionText(const QTextDocument& text, int anchor, int position);

// "Create Quote" leaves the quoted passage of the text in this look until the
// text is loaded again: 8 points, red.
QTextCharFormat quotedTextFormat();

// Gives the characters from `anchor` to `position` (either way round) of the
// shown text the quoted look; nothing without a selection.
void markQuotedText(QTextDocument& text, int anchor, int position);

// ---- The quotes and research documents -------------------------------------
// Word wrap belongs to the view that shows a document, never to the document:
// its paragraphs are the lines, however wide a window shows them, so adding
// lines does not depend on wrapping and needs no switch.

// Appends each line as a paragraph of plain text (no formatting carried over
// from the end of the document). The first line of an empty document fills its
// first paragraph.
void appendLines(QTextDocument& document, const QStringList& lines);

// Appends the whole of `from` to `document`, with its formatting, starting on a
// paragraph of its own; nothing when `from` is empty.
void appendDocument(QTextDocument& document, const QTextDocument& from);

// The document's plain text as lines: one a paragraph (a line break inside a
// paragraph starts a line too).
QStringList documentLines(const QTextDocument& document);

}  // namespace kv
