/*
 * Reads a fixed list of jobs on a thread of its own, in order, and hands each job's words to the
 * caller. The thread runs wordsOf on each job and pushes the result, or nothing, onto ready_; it
 * waits whenever ahead_ results are still untaken. take() gives out the front result only when the
 * caller names the job that result belongs to, waiting for it if need be. One mutex guards ready_,
 * next_ and stopping_, and one condition variable wakes both sides.
 */
#include "index/wordprefetch.h"

#include "index/tfmdoindexing.h"
#include "platform/core/error.h"
#include "platform/text/textfileviewer.h"

namespace kv {

QStringList indexedLines(const FileSystem& fs, const QString& path) {
    TextFileViewer viewer;
    viewer.open(fs, path);
    return viewer.shownLines();
}

namespace {

// A missing target gives nothing. An extra that is not a file is skipped, but one that fails to
// read loses the whole job.
std::optional<QStringList> wordsOf(const FileSystem& fs, const WordPrefetch::Job& job) {
    if (!fs.isFile(job.target))
        return std::nullopt;
    try {
        QStringList lines = indexedLines(fs, job.target);
        for (const QString& extra : job.extras)
            if (fs.isFile(extra))
                lines += indexedLines(fs, extra);
        return distinctWords(lines);
    } catch (const Error&) {
        // Not lost: the run reads a file it gets no words for itself, and reports it.
        return std::nullopt;
    }
}

}  // namespace

WordPrefetch::WordPrefetch(const FileSystem& fs, QList<Job> jobs, int ahead)
    : fs_(fs), jobs_(std::move(jobs)), ahead_(ahead), thread_([this] { run(); }) {}

WordPrefetch::~WordPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // stopping_ is seen only between files, so this waits out the file being read.
    thread_.join();
}

void WordPrefetch::run() {
    for (qsizetype i = 0; i < jobs_.size(); ++i) {
        {
            std::unique_lock lock(mutex_);
            // With ahead 2, the thread reads jobs 0 and 1, then sleeps until take() pops one.
            changed_.wait(lock, [this] { return stopping_ || qsizetype(ready_.size()) < ahead_; });
            if (stopping_)
                return;
        }
        // The file is read outside the lock, so take() can hand out earlier results meanwhile.
        std::optional<QStringList> words = wordsOf(fs_, jobs_[i]);
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(words));
        }
        changed_.notify_all();
    }
}

std::optional<QStringList> WordPrefetch::take(const Job& job) {
    std::unique_lock lock(mutex_);
    // A job out of turn returns at once and leaves next_ alone, so ready_ stays lined up with
    // jobs_.
    if (next_ >= jobs_.size() || !(jobs_[next_] == job))
        return std::nullopt;
    changed_.wait(lock, [this] { return !ready_.empty(); });
    std::optional<QStringList> words = std::move(ready_.front());
    ready_.pop_front();
    ++next_;
    lock.unlock();
    // Wakes the thread when it was held back by a full ahead_.
    changed_.notify_all();
    return words;
}

}  // namespace kv
