// The query processor: answers a query by looking every word up in the word
// index, keeping the documents whose number is in the posting list of every
// word, and marking those of the kinds checked in the query-sources panel as
// the current result (Files.Selected), which the result list then shows.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

#include <optional>

namespace kv {

class Modules;

class TfmQP : public Module {
    Q_OBJECT
public:
    explicit TfmQP(Modules& modules);

    static constexpr const char* notFoundMessage = "Elements not found, so reformulate your query";
    // The most key ranges one word with letters beyond ASCII is looked up in.
    static constexpr int spellingRanges = 16;

    QString fldQuery;     // the query text, written by the main window
    QStringList lbFinal;  // the numbers of the documents found, in order

    Query qIX;                // "Select * from IX where Word=:Item", read only
    Table tQB{"Qb"};          // the query's scratch records, one per word
    Table tfiles{"Files"};    // marks and unmarks documents
    Table tix{"ix"};          // walks the spellings of a word

    void btnSetFiles();
    void btnSubmitQuery();
    void btnClearSelectedFiles();
    void btnEmptyQB();
    void btnPrepareQuery();
    void btnStrict();
    void btnSetSelectedFiles();
    void btnPresentFileSelection();

private:
    // What the word index holds for one query word.
    struct Postings {
        QVariant count;
        QString references;
    };
    std::optional<Postings> lookUp(const QString& word);
    std::optional<Postings> lookUpSpellings(const QString& word);

    Modules& m_;
};

}  // namespace kv
