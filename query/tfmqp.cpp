#include "query/tfmqp.h"

#include "platform/core/dialogs.h"
#include "platform/core/sortedlist.h"
#include "platform/store/batch.h"
#include "query/queryrules.h"
#include "query/tfmfilepresentation.h"
#include "query/tfmip.h"
#include "query/wordcase.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmselectsource.h"

#include <QSet>

namespace kv {

TfmQP::TfmQP(Modules& modules) : Module("TfmQP"), m_(modules) {
    qIX.setSql(QStringLiteral("Select * from IX where Word=:Item"));
    qIX.setReadOnly(true);
    tfiles.setIndexName(QStringLiteral("xSelected"));
}

void TfmQP::btnSetFiles() {
    const QString folder = m_.greetings().baseFolderHost();
    for (Table* t : {&tQB, &tfiles, &tix}) {
        t->close();
        t->setDatabaseName(folder);
    }
    qIX.close();
    qIX.setDatabaseName(folder);
}

void TfmQP::btnSubmitQuery() {
    lbFinal.clear();
    btnClearSelectedFiles();
    btnEmptyQB();
    btnPrepareQuery();
    btnStrict();
    btnSetSelectedFiles();
    btnPresentFileSelection();
    lbFinal.clear();
}

void TfmQP::btnClearSelectedFiles() {
    tfiles.close();
    // The walk runs on the Selected index, which holds the marked records
    // together.
    tfiles.setIndexName(QStringLiteral("xSelected"));
    tfiles.setFilter(QStringLiteral("Selected=true"));
    tfiles.open();
    {
        Batch batch;
        // Each post takes the record out of the view and brings the next
        // marked one under the cursor.
        while (!tfiles.eof()) {
            tfiles.edit();
            tfiles.setField("Selected", false);
            tfiles.post();
        }
    }
    tfiles.close();
    tfiles.setIndexName({});
    tfiles.setFiltered(false);
    tfiles.setFilter({});
}

void TfmQP::btnEmptyQB() {
    tQB.close();
    tQB.emptyTable();
    tQB.open();
}

void TfmQP::btnPrepareQuery() {
    lbFinal.clear();
    TfmIP& ip = m_.ip();
    ip.QueryText = fldQuery;
    ip.QueryWords.clear();
    ip.btnProcessString();
}

void TfmQP::btnStrict() {
    const QStringList words = m_.ip().QueryWords;
    // A query of separators only has no word to start from: it is answered
    // as one whose words are not in the index.
    if (words.isEmpty()) {
        m_.dialogs().showMessage(QLatin1String(notFoundMessage));
        return;
    }
    QStringList lists;
    // Open since the scratch table was emptied; it stays open until the next
    // query empties it again.
    tQB.open();
    for (const QString& word : words) {
        const std::optional<Postings> found = lookUp(word);
        if (!found) {
            m_.dialogs().showMessage(QLatin1String(notFoundMessage));
            return;
        }
        tQB.insert();
        tQB.setField("Count", found->count);
        tQB.setField("ItemKey", word);
        tQB.setField("IDList", found->references);
        tQB.post();
        lists.append(found->references);
    }
    lbFinal = intersectPostingLists(lists);
}

std::optional<TfmQP::Postings> TfmQP::lookUp(const QString& word) {
    if (hasBeyondAscii(word))
        return lookUpSpellings(word);
    qIX.close();
    qIX.setParam(QStringLiteral("Item"), word);
    qIX.open();
    std::optional<Postings> found;
    if (!qIX.eof())
        found = Postings{qIX.field("Count"), qIX.field("References").toString()};
    qIX.close();
    return found;
}

// A word with letters beyond ASCII: every spelling of it that the index holds
// and that the user's locale takes for the same word without regard to case.
// The spellings' posting lists are joined in key order; a document is indexed
// under one spelling of a word only, so joining adds no repeats.
std::optional<TfmQP::Postings> TfmQP::lookUpSpellings(const QString& word) {
    SortedUniqueList sameWord;
    sameWord.add(word);
    int count = 0;
    QStringList references;
    bool found = false;
    auto take = [&] {
        const QString stored = tix.field("Word").toString();
        if (!isSpellingOf(stored, word) || !sameWord.contains(stored))
            return;
        found = true;
        count += tix.field("Count").toInt();
        references.append(tix.field("References").toString());
    };
    const SpellingPrefixes spellings = spellingPrefixes(word, spellingRanges);
    tix.open();
    for (const QString& prefix : spellings.prefixes) {
        if (spellings.whole) {
            if (tix.findKey(prefix))
                take();
            continue;
        }
        for (bool more = tix.findNearest(prefix); more; tix.next(), more = !tix.eof()) {
            if (!tix.field("Word").toString().startsWith(prefix))
                break;
            take();
        }
    }
    tix.close();
    if (!found)
        return std::nullopt;
    return Postings{count, references.join(u' ')};
}

void TfmQP::btnSetSelectedFiles() {
    const KindList kinds = kindList(m_.selectSource().clExtensions.checkedTexts());
    tfiles.close();
    tfiles.setIndexName(QStringLiteral("xID"));
    tfiles.open();
    {
        Batch batch;
        // A number repeated in the result would be marked the same way again.
        QSet<QString> done;
        for (const QString& entry : std::as_const(lbFinal)) {
            if (done.contains(entry))
                continue;
            done.insert(entry);
            // A damaged list may hold something that is no number: no file has it.
            bool isNumber = false;
            const qlonglong id = entry.toLongLong(&isNumber);
            if (!isNumber || !tfiles.findKey(id))
                continue;
            tfiles.edit();
            tfiles.setField("Selected", markedForKinds(tfiles.field("FileName").toString(), kinds));
            tfiles.post();
        }
    }
    tfiles.close();
}

void TfmQP::btnPresentFileSelection() {
    TfmFilePresentation& list = m_.filePresentation();
    list.shpDownVisible = true;
    list.shpUpVisible = false;
    list.shpUpClick();
    list.openFiles();
    list.show();
}

}  // namespace kv
