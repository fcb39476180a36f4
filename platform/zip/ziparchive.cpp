/*
 * Wraps libzip for two jobs: keeping a mail archive that is only ever replaced whole, and taking
 * single entries out of archives written elsewhere. addFilesToZip removes stale temporary files,
 * stages each file as a libzip source and lets zip_close read them and write the new archive.
 * zipEntryNames and zipEntry each open the archive read-only for one lookup. extractZipEntries
 * collects the wanted entries by bare name, puts each through a fixed series of checks (name,
 * duplicate, file type, declared size), and only then calls writeEntry, which copies through
 * copyEntry into a hidden temporary file and renames it into place. Each function releases its
 * libzip handle before it returns or throws.
 */
#include "platform/zip/ziparchive.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>

namespace kv {
namespace {

// Turns a zip_open error code into libzip's text; the zip_error_t must be finalised after use, so
// the text is copied into a QString first.
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Opens the archive or throws an Error naming it with libzip's reason; the caller owns the
// returned handle and must close or discard it.
zip_t* openArchive(const QString& archivePath, int flags) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), flags, &code);
    if (!archive)
        throw Error(QStringLiteral("Cannot open the archive %1: %2").arg(archivePath, zipErrorText(code)));
    return archive;
}

// libzip writes the new archive to "<archive>.XXXXXX" and renames it over the
// archive; a process ended meanwhile leaves that file behind.
void removeLeftovers(const QString& archivePath) {
    const QFileInfo info(archivePath);
    const QDir folder = info.absoluteDir();
    // Only the archive's file name, a dot and exactly six letters or digits match. Beside
    // OLArchives.zip, OLArchives.zip.a1B2c3 is removed and OLArchives.zip.bak is kept. The name is
    // escaped so that its own dots match only dots.
    const QRegularExpression leftover(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                      QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (leftover.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
}

// The part of an entry's name after its last separator; archives written on
// Windows may separate with a backslash.
QString bareName(const QString& name) {
    // With neither separator present both searches give -1, so cut + 1 is 0 and the whole name is
    // returned; a name ending in a separator gives an empty bare name.
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(cut + 1);
}

// Why an entry's name must not be written, or "" when it may.
QString unsafeName(const QString& name) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // A leading slash or backslash, or a drive letter and colon such as c:, marks an absolute
    // name.
    if (name.startsWith(u'/') || name.startsWith(u'\\') || drive.match(name).hasMatch())
        return QStringLiteral("its name is an absolute path");
    // Every component between either separator is checked, so ClipDocs/../../evil.htm and
    // ..\evil.htm are both caught.
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == QLatin1String(".."))
            return QStringLiteral("its name leads out of the folder");
    // Control characters, newline and DEL among them, are refused anywhere in the name.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("its name is not a usable file name");
    const QString bare = bareName(name);
    // A bare name of "." would name the target folder itself.
    if (bare == QLatin1String("."))
        return QStringLiteral("its name is not a usable file name");
    return QString();
}

// Why an entry is not a regular file, or "" when it is. The mode is only known
// for entries made on Unix; elsewhere the directory attribute is all there is.
QString notRegular(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read is refused rather than taken for a file.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) < 0)
        return QStringLiteral("its attributes cannot be read");
    if (opsys == ZIP_OPSYS_UNIX) {
        // Unix writers keep st_mode in the upper 16 bits of the external attributes; masking with
        // S_IFMT leaves only the file-type bits.
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (type == S_IFLNK)
            return QStringLiteral("it is a link, not a file");
        // Some writers leave the mode empty: that is a plain file.
        if (type != 0 && type != S_IFREG)
            return QStringLiteral("it is not a regular file");
    } else if (attributes & 0x10) {
        return QStringLiteral("it is a folder, not a file");
    }
    return QString();
}

// Copies an entry's data into an open file; "" when all of it came, checked,
// else why not. Never writes more than the entry declares.
QString copyEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declared, QFile& out) {
    // The data is read through libzip's decompression, so the uncompressed bytes are what is
    // counted against declared.
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return QStringLiteral("its data cannot be read: ") + QString::fromUtf8(zip_strerror(archive));
    // Reads in 64 KiB chunks, so memory use does not grow with the entry's size.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    zip_uint64_t total = 0;
    QString why;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        // A negative count is libzip reporting a read or decompression failure for this entry.
        if (got < 0) {
            why = QStringLiteral("its data is damaged: ") + QString::fromUtf8(zip_file_strerror(file));
            break;
        }
        if (got == 0)
            break;
        total += zip_uint64_t(got);
        // The total is checked before the chunk is written. With declared 4 and a first read of 28
        // bytes, total becomes 28 and the loop stops with none of that chunk in the file.
        if (total > declared) {
            why = QStringLiteral("it holds more data than it declares");
            break;
        }
        if (out.write(buffer.constData(), got) != got) {
            why = QStringLiteral("it cannot be written: ") + out.errorString();
            break;
        }
    }
    zip_fclose(file);
    // Checked only when nothing else failed, so the first reason is kept; the partial data stays
    // in the temporary file, which writeEntry discards.
    if (why.isEmpty() && total != declared)
        why = QStringLiteral("it holds less data than it declares");
    return why;
}

// Writes one entry as `bare` into the target folder: into a new hidden file
// first, renamed onto the final name once complete. rename() replaces a link
// standing at the final name instead of writing through it.
QString writeEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declared, const QDir& target,
                   const QString& bare) {
    // The temporary file sits in the target folder itself, so the rename stays on one file system.
    // On any early return QTemporaryFile removes it when it goes out of scope.
    QTemporaryFile out(target.filePath(QStringLiteral(".kvextract-XXXXXX")));
    if (!out.open())
        return QStringLiteral("it cannot be written: ") + out.errorString();
    QString why = copyEntry(archive, index, declared, out);
    // Flushing pushes Qt's buffer to the file, so a write error shows up before the rename and not
    // after.
    if (why.isEmpty() && !out.flush())
        why = QStringLiteral("it cannot be written: ") + out.errorString();
    if (!why.isEmpty())
        return why;
    // The final file gets read-write for its owner and read-only for group and others.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray from = QFile::encodeName(out.fileName());
    const QByteArray to = QFile::encodeName(target.filePath(bare));
    // Renaming the encoded names replaces any file or link already at the final name; errno is
    // read right after the call fails.
    if (std::rename(from.constData(), to.constData()) != 0)
        return QStringLiteral("it cannot be written: ") + QString::fromLocal8Bit(std::strerror(errno));
    // The data now lives under the final name, so QTemporaryFile must not try to remove it on
    // destruction.
    out.setAutoRemove(false);
    return QString();
}

}  // namespace

ExtractionReport extractZipEntries(const QString& archivePath, const QString& targetFolder,
                                   const std::function<bool(const QString& bareName)>& wanted) {
    ExtractionReport report;
    int code = 0;
    // zip_open is called directly rather than through openArchive, so a failure becomes a problem
    // line instead of an exception.
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        report.problems << QStringLiteral("the archive cannot be read: %1").arg(zipErrorText(code));
        return report;
    }
    const QDir target(targetFolder);
    // The folder is checked only after the archive has opened, so when both are missing the single
    // problem reported is the archive's.
    if (!QFileInfo(targetFolder).isDir()) {
        zip_discard(archive);
        report.problems << QStringLiteral("the folder %1 does not exist").arg(targetFolder);
        return report;
    }

    // The wanted entries first, so that names given twice are known before
    // anything is written.
    struct Entry {
        zip_uint64_t index;
        QString name;
        QString bare;
    };
    QList<Entry> entries;
    QHash<QString, int> seen;  // lower-case bare name -> wanted entries of it
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // ZIP_FL_ENC_GUESS has libzip return the name as UTF-8; an index with no name is skipped.
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        const QString bare = bareName(name);
        // Entries with an empty bare name, such as the folder entry ClipDocs/, are dropped without
        // a word and never reach the report.
        if (bare.isEmpty() || !wanted(bare))
            continue;
        entries.append({zip_uint64_t(i), name, bare});
        // Counting by lower-case name catches a/page.htm and b/PAGE.htm: both count toward
        // page.htm and reach 2, so both are refused below, not only the second.
        ++seen[bare.toLower()];
    }

    // Each step runs only while why is still empty, so an entry gets the first reason that applies
    // and exactly one line, in written or in problems.
    for (const Entry& e : entries) {
        QString why = unsafeName(e.name);
        if (why.isEmpty() && seen.value(e.bare.toLower()) > 1)
            why = QStringLiteral("the archive holds more than one entry of that name");
        if (why.isEmpty())
            why = notRegular(archive, e.index);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A size that libzip cannot give is refused rather than read without a bound.
        if (why.isEmpty() && (zip_stat_index(archive, e.index, 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)))
            why = QStringLiteral("its size cannot be read");
        // maxExtractedEntrySize is 1 << 30 bytes; a declared 0xFFFFFFF0 is refused here, before
        // any data is read.
        if (why.isEmpty() && stat.size > zip_uint64_t(maxExtractedEntrySize))
            why = QStringLiteral("it declares %1 bytes, more than Korvane extracts").arg(stat.size);
        if (why.isEmpty())
            why = writeEntry(archive, e.index, stat.size, target, e.bare);
        if (why.isEmpty())
            report.written << e.bare;
        else
            report.problems << e.name + QStringLiteral(": ") + why;
    }
    zip_discard(archive);
    return report;
}

void addFilesToZip(const QString& archivePath, const QString& folder, const QStringList& names) {
    // Leftovers are removed first, while no libzip handle holds the archive.
    removeLeftovers(archivePath);
    // ZIP_CREATE makes an absent archive. An existing file that is not a zip archive still fails
    // to open, so the call throws and the file is left as it was.
    zip_t* archive = openArchive(archivePath, ZIP_CREATE);
    const QDir dir(folder);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // Offset 0 and length -1 take the whole file; the source only refers to it, and the file
        // is read at zip_close.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        // ZIP_FL_OVERWRITE replaces an entry of the same name; the name is stored as given and
        // flagged as UTF-8.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source,
                                    ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            // A source that zip_file_add refused still belongs to the caller and is freed here;
            // zip_discard then drops every staged change.
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            throw Error(QStringLiteral("Cannot add %1 to the archive %2: %3").arg(path, archivePath, why));
        }
    }
    // The files are read and the new archive written only here.
    if (zip_close(archive) < 0) {
        // A failed zip_close leaves the handle open, so it is discarded after its message is
        // taken; the archive file stays as it was.
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw Error(QStringLiteral("Cannot write the archive %1: %2").arg(archivePath, why));
    }
}

QStringList zipEntryNames(const QString& archivePath) {
    zip_t* archive = openArchive(archivePath, ZIP_RDONLY);
    QStringList names;
    // Names come in index order. An index that libzip gives no name for is left out, so the list
    // can be shorter than the entry count.
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names.append(QString::fromUtf8(name));
    zip_discard(archive);
    return names;
}

QByteArray zipEntry(const QString& archivePath, const QString& name) {
    zip_t* archive = openArchive(archivePath, ZIP_RDONLY);
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    QByteArray content;
    // The entry is looked up by its UTF-8 name and then opened by the index that zip_stat found.
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        (file = zip_fopen_index(archive, stat.index, 0))) {
        content.resize(qsizetype(stat.size));
        // One zip_fread fills a buffer of the declared size; anything short of the full size
        // counts as a failure.
        const zip_int64_t got = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        if (got == zip_int64_t(stat.size)) {
            zip_discard(archive);
            return content;
        }
    }
    // Every failed step ends up here, and the message is libzip's last error on the archive.
    const QString why = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    throw Error(QStringLiteral("Cannot read %1 from the archive %2: %3").arg(name, archivePath, why));
}

}  // namespace kv
