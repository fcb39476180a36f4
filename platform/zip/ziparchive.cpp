#include "platform/zip/ziparchive.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

namespace kv {
namespace {

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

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
    const QRegularExpression leftover(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                      QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        if (leftover.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
}

}  // namespace

void addFilesToZip(const QString& archivePath, const QString& folder, const QStringList& names) {
    removeLeftovers(archivePath);
    zip_t* archive = openArchive(archivePath, ZIP_CREATE);
    const QDir dir(folder);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source,
                                    ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            throw Error(QStringLiteral("Cannot add %1 to the archive %2: %3").arg(path, archivePath, why));
        }
    }
    // The files are read and the new archive written only here.
    if (zip_close(archive) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw Error(QStringLiteral("Cannot write the archive %1: %2").arg(archivePath, why));
    }
}

QStringList zipEntryNames(const QString& archivePath) {
    zip_t* archive = openArchive(archivePath, ZIP_RDONLY);
    QStringList names;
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
    if (zip_stat(archive, name.toUtf8().constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        (file = zip_fopen_index(archive, stat.index, 0))) {
        content.resize(qsizetype(stat.size));
        const zip_int64_t got = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        if (got == zip_int64_t(stat.size)) {
            zip_discard(archive);
            return content;
        }
    }
    const QString why = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    throw Error(QStringLiteral("Cannot read %1 from the archive %2: %3").arg(name, archivePath, why));
}

}  // namespace kv
