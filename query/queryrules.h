// The query processor's two rules over its data: which documents hold every
// word (the intersection of the words' posting lists), and which of the found
// documents are marked for the kinds checked in the query-sources panel.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// The document numbers common to the posting lists of all query words, in
// the order of the first word's list. A number counts only as a whole
// (12 never matches inside 112) and is compared as text. With one list the
// numbers come as that list holds them, repeats included; with two or more
// each number comes once. Runs in time linear in the lists' lengths.
//
// Numbers in the first list are separated by characters of codes 1 to 32, and
// characters of code 0 inside them are skipped; in the further lists only a
// space separates (a number followed by a tab there is not that number).
QStringList intersectPostingLists(const QStringList& lists);

// The checked kinds of the query-sources panel, as the marking tests them:
// the entries' texts in lower case, every character but a to z and 0 to 9 a
// space, one space in front; `mail` when "mail" occurs among them.
struct KindList {
    QString text;
    bool mail = false;
};
KindList kindList(const QStringList& checkedEntries);

// Up to three characters after the last "." that follows the last "\" or
// ":" of the name; empty when there is none.
QString kindOfFile(const QString& fileName);

// Whether a found document is marked: its kind occurs anywhere in the kind
// list (so "html" matches the kind "htm"), or, with mail checked, its name
// holds "OL-" (a converted mail message, whatever its extension).
bool markedForKinds(const QString& fileName, const KindList& kinds);

}  // namespace kv
