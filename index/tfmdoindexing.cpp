#include "index/tfmdoindexing.h"

#include "collection/tfmselectfiles.h"
#include "platform/core/error.h"
#include "platform/core/sortedlist.h"
#include "platform/fs/dosfs.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"
#include "tools/tfmsupport.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace kv {
namespace {

constexpr int kLongestWord = 24;

// Space and the punctuation of codes 33 to 47, 58 to 64, 91 to 93 and 95.
bool isSeparator(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 32 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 93) || u == 95;
}

QChar lowerAscii(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u + 32)) : c;
}

// Characters of a word, a pair of surrogates counting as one.
qsizetype characterCount(const QString& word) {
    qsizetype n = 0;
    for (QChar c : word)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

}  // namespace

QStringList distinctWords(const QStringList& lines) {
    // Tabs and runs of spaces are separators like a single space, so the words
    // come straight from the lines as they are: squeezing the spaces first, or
    // closing each line with a space, finds the very same words.
    // Every word as often as it occurs: the sorted list keeps the first of
    // each, as it keeps the first of lines that differ only in case.
    QStringList found;
    for (const QString& line : lines) {
        const QChar* chars = line.constData();
        const qsizetype n = line.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i <= n; ++i) {
            if (i < n && !isSeparator(chars[i]) && chars[i] != u'\t')
                continue;
            const qsizetype length = i - start;
            if (length > 0 && length <= 2 * kLongestWord) {
                QString word(chars + start, length);
                if (characterCount(word) <= kLongestWord) {
                    for (QChar& c : word)
                        c = lowerAscii(c);
                    found.append(std::move(word));
                }
            }
            start = i + 1;
        }
    }
    SortedUniqueList sorted;
    sorted.addAll(found);
    return sorted.lines();
}

QString timeOfDay() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // The zone ("t", "tttt") says nothing on a screen the user reads at home.
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    format.remove(zone);
    return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

TfmDoIndexing::TfmDoIndexing(Modules& modules) : Module("TfmDoIndexing"), m_(modules) {
    geometry.setSize({clientWidth, clientHeight});
}

void TfmDoIndexing::resetCounters() {
    fldBytesProcessed = QStringLiteral("0");
    fldStartTime.clear();
    fldEndTime.clear();
    fldBytesProcessed = QStringLiteral("No new files");
    unreadableFiles.clear();
}

void TfmDoIndexing::countUnreadable(const QString& path) {
    unreadableFiles.insert(path.toLower());
}

QStringList TfmDoIndexing::unreadableList(int most) const {
    QStringList names(unreadableFiles.cbegin(), unreadableFiles.cend());
    names.sort();
    if (names.size() > most) {
        const qsizetype more = names.size() - most;
        names.resize(most);
        names.append(QStringLiteral("... and %1 more").arg(more));
    }
    return names;
}

std::optional<qint32> TfmDoIndexing::readableSize(const QString& path) {
    try {
        return m_.fs().fileSize(path);
    } catch (const Error&) {
        // A file that cannot be opened is passed over and counted, so that one
        // such file does not end every run.
        countUnreadable(path);
        return std::nullopt;
    }
}

void TfmDoIndexing::startPrefetch(QList<WordPrefetch::Job> jobs) {
    prefetch_ = std::make_unique<WordPrefetch>(m_.fs(), std::move(jobs));
}

void TfmDoIndexing::stopPrefetch() {
    prefetch_.reset();
    prefetched_.reset();
}

void TfmDoIndexing::addBytes(qint64 bytes) {
    fldBytesProcessed = QString::number(fldBytesProcessed.toLongLong() + bytes);
}

void TfmDoIndexing::btnProcessFile() {
    fldCurrent = QString::number(fldCurrent.toInt() + 1);
    prefetched_ = prefetch_ ? prefetch_->take({fldTarget, extraTargets}) : std::nullopt;
    btnOpenFile();
    btnDoIndexing();
    btnLoadDB();
}

void TfmDoIndexing::btnOpenFile() {
    if (fldBytesProcessed == QLatin1String("No new files")) {
        fldBytesProcessed = QStringLiteral("0");
        fldCurrent = QStringLiteral("1");
    }
    FileSystem& fs = m_.fs();
    if (!fs.isFile(fldTarget)) {
        ed.close();
        prefetched_.reset();
        return;
    }
    const std::optional<qint32> size = readableSize(fldTarget);
    if (!size) {
        ed.close();
        prefetched_.reset();
        return;
    }
    if (prefetched_) {
        ed.close();
    } else {
        try {
            ed.open(fs, fldTarget);
        } catch (const Error&) {
            countUnreadable(fldTarget);
            return;
        }
    }
    addBytes(*size);
    repaint();
}

void TfmDoIndexing::btnDoIndexing() {
    lblStatus = QStringLiteral("Status: Indexing...");
    Memo1.clear();
    if (prefetched_) {
        lblStatus = QStringLiteral("Status:Indexing...");
        Memo1 = *std::exchange(prefetched_, std::nullopt);
        extraTargets.clear();
        return;
    }
    QStringList lines;
    if (ed.isOpen()) {
        lblStatus = QStringLiteral("Status:Indexing...");
        lines = ed.shownLines();
    }
    FileSystem& fs = m_.fs();
    for (const QString& extra : std::exchange(extraTargets, {})) {
        if (!fs.isFile(extra))
            continue;
        try {
            lines += indexedLines(fs, extra);
        } catch (const Error&) {
            countUnreadable(extra);
        }
    }
    Memo1 = distinctWords(lines);
}

void TfmDoIndexing::btnLoadDB() {
    // The word index stays open from file to file (the run closes it at its end):
    // opening goes to the first word, a read that would merge the appends of every
    // file into the lists one file at a time.
    if (!tix.isOpen()) {
        tix.setDatabaseName(m_.greetings().baseFolderHost());
        tix.open();
    }
    const QString posting = u' ' + fldFileRef + u' ';
    // One transaction per file: a run stopped in the middle leaves whole files.
    Batch batch;
    // Each word in turn: a word found gets the posting appended and its
    // Count raised by one, a new word its row with the posting and Count 1.
    tix.appendAndCount(Memo1, "References", posting, "Count");
}

void TfmDoIndexing::lblQueriesClick() {
    hide();
    m_.greetings().show();
    close();
}

void TfmDoIndexing::lblIndexingClick() {
    m_.selectFiles().show();
}

void TfmDoIndexing::lblSettingsClick() {
    m_.greetings().hide();
    hide();
    m_.settings().show();
}

void TfmDoIndexing::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmDoIndexing::supportClick() {
    m_.support().show();
}

void TfmDoIndexing::RzLabel1Click() {
    m_.greetings().lblExitClick();
}

}  // namespace kv
