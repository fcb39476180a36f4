// Reads and splits into words, on a thread of its own, the files an indexing run is
// about to index, so that the run's own thread mostly writes their words to the word
// index while the next files are read.
#pragma once

#include "platform/fs/dosfs.h"

#include <QList>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {

class WordPrefetch {
public:
    struct Job {
        QString target;
        QStringList extras;  // further files whose words count as the target's
        bool operator==(const Job&) const = default;
    };

    // Starts on the jobs in the order the run will take them, keeping at most `ahead`
    // results the run has not taken yet. fs must outlive the prefetch.
    WordPrefetch(const FileSystem& fs, QList<Job> jobs, int ahead = 16);
    // Stops the thread (after the file it is reading).
    ~WordPrefetch();
    WordPrefetch(const WordPrefetch&) = delete;
    WordPrefetch& operator=(const WordPrefetch&) = delete;

    // The distinct words of the job when it is the next one and every one of its files
    // could be read; nothing otherwise, and the caller then reads the files itself,
    // reporting what cannot be read.
    std::optional<QStringList> take(const Job& job);

private:
    void run();

    const FileSystem& fs_;
    const QList<Job> jobs_;
    const qsizetype ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<QStringList>> ready_;  // of jobs_[next_], jobs_[next_ + 1], ...
    qsizetype next_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The lines of a text file as the indexer reads them (tabs expanded, cut to the
// viewer's width). kv::Error when the file cannot be read.
QStringList indexedLines(const FileSystem& fs, const QString& path);

}  // namespace kv
