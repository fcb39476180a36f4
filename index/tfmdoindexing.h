// The indexing status window "Converting and Indexing", and the word indexer
// behind it: the counters and status line of an indexing run, and the step
// that adds one plain-text file's distinct words to the word index.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"
#include "index/wordprefetch.h"
#include "platform/text/textfileviewer.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace kv {

class Modules;

// The distinct words of some lines, as the indexer takes them: a word is a run
// of 1 to 24 characters between separators (space and the punctuation
// !"#$%&'()*+,-./:;<=>?@[\]_), with A to Z lowered; a longer run is dropped
// whole. Sorted without regard to case in the user's locale, each word once in
// the form met first.
QStringList distinctWords(const QStringList& lines);

// The time of day now, in the system's long time format without a time zone,
// as the status window shows the start and end of a run.
QString timeOfDay();

class TfmDoIndexing : public Module {
    Q_OBJECT
public:
    explicit TfmDoIndexing(Modules& modules);

    static constexpr int clientWidth = 267;
    static constexpr int clientHeight = 194;

    // Inputs of btnProcessFile.
    QString fldTarget;
    QString fldFileRef = QStringLiteral("0");
    // Further text files whose words count as the target's, under its number
    // (a long document's re-broken copy); emptied by btnProcessFile.
    QStringList extraTargets;

    TextFileViewer ed;
    QStringList Memo1;  // the distinct words of the current file

    QString fldBytesProcessed = QStringLiteral("0");
    QString fldFileCount = QStringLiteral("0");
    QString fldCurrent = QStringLiteral("0");
    QString fldStartTime;
    QString fldEndTime;
    QString lblStatus = QStringLiteral("Status");
    // "Queries", "Directories" and "Settings", shown when a run has ended.
    bool commandsVisible = false;
    // Files of this run that could not be read: passed over, shown as a count.
    QSet<QString> unreadableFiles;

    Table tix{"ix"};

    void btnProcessFile();
    void btnOpenFile();
    void btnDoIndexing();
    void btnLoadDB();

    // Starts the counters of a new run.
    void resetCounters();
    // The size of a file, or nothing when it cannot be opened for reading; such
    // a file is counted as unreadable.
    std::optional<qint32> readableSize(const QString& path);
    // A run about to index these files in this order has them read and split ahead
    // on a second thread; stopPrefetch() when it ends.
    void startPrefetch(QList<WordPrefetch::Job> jobs);
    void stopPrefetch();
    void countUnreadable(const QString& path);
    // The unreadable files named for the user, in order: at most `most`
    // names, then "... and N more".
    QStringList unreadableList(int most) const;

    void lblQueriesClick();
    void lblIndexingClick();  // "Directories"
    void lblSettingsClick();
    void lblTutorialClick();
    void supportClick();  // "Support"
    void RzLabel1Click();     // "X": the main window's exit procedure

private:
    void addBytes(qint64 bytes);

    std::unique_ptr<WordPrefetch> prefetch_;
    std::optional<QStringList> prefetched_;  // the words of fldTarget, read ahead

    Modules& m_;
};

}  // namespace kv
