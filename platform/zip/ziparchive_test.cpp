// The mail archive's writer: entries by bare name, replaced entries, and an
// archive that is never left damaged by a failed or interrupted write. The
// extraction of entries from archives other programs write, hostile ones
// included.
#include "platform/zip/ziparchive.h"

#include "platform/core/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace kv {
namespace {

// Each test gets a mail folder and an archive path side by side in a fresh temporary directory, so
// the only neighbours of the archive are files the test made.
class ZipTest : public ::testing::Test {
protected:
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(mail.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString& path) {
        // An absent file reads as "missing", so it never compares equal to empty content.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }

    QTemporaryDir root;
    QDir mail{root.filePath("OLMail")};
    QString archive = root.filePath("OLArchives.zip");

    // QTemporaryDir makes only the root, so the mail folder has to be created before each test.
    void SetUp() override { QDir().mkpath(mail.path()); }
};

TEST_F(ZipTest, AddsFilesByBareNameAndReplacesEntriesOfTheSameName) {
    write("1[ol].txt", "first\n");
    write("2[ol].txt", "second\n");
    addFilesToZip(archive, mail.path(), {"1[ol].txt", "2[ol].txt"});
    EXPECT_EQ(zipEntryNames(archive), (QStringList{"1[ol].txt", "2[ol].txt"}));

    write("2[ol].txt", "second, again\n");
    write("3[ol].txt", "third\n");
    // Only 2 and 3 are given: 1 must survive untouched, 2 must be replaced in place so the order
    // holds, and 3 is appended.
    addFilesToZip(archive, mail.path(), {"2[ol].txt", "3[ol].txt"});
    EXPECT_EQ(zipEntryNames(archive), (QStringList{"1[ol].txt", "2[ol].txt", "3[ol].txt"}));
    EXPECT_EQ(zipEntry(archive, "1[ol].txt"), "first\n");
    EXPECT_EQ(zipEntry(archive, "2[ol].txt"), "second, again\n");
    // A name that is not in the archive throws rather than giving empty content.
    EXPECT_THROW(zipEntry(archive, "4[ol].txt"), Error);
}

TEST_F(ZipTest, AFailedWriteLeavesTheArchiveAsItWas) {
    write("1[ol].txt", "first\n");
    addFilesToZip(archive, mail.path(), {"1[ol].txt"});
    const QByteArray before = bytesOf(archive);
    write("2[ol].txt", "second\n");
    // gone[ol].txt does not exist, so the whole call fails, and 2[ol].txt, which does exist, must
    // not reach the archive either.
    EXPECT_THROW(addFilesToZip(archive, mail.path(), {"2[ol].txt", "gone[ol].txt"}), Error);
    EXPECT_EQ(bytesOf(archive), before);
    // Only the archive itself may remain: a failed write leaves no temporary file beside it.
    EXPECT_EQ(QDir(root.path()).entryList({"OLArchives.zip*"}, QDir::Files), QStringList{"OLArchives.zip"});

    // Something that is no archive is not taken for an empty one.
    QFile::remove(archive);
    QFile junk(archive);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK but not really an archive");
    junk.close();
    // Even with ZIP_CREATE, a file that is not a zip archive must be refused and its bytes kept.
    EXPECT_THROW(addFilesToZip(archive, mail.path(), {"2[ol].txt"}), Error);
    EXPECT_EQ(bytesOf(archive), "PK but not really an archive");
}

TEST_F(ZipTest, LeftoversOfAnInterruptedWriteAreRemoved) {
    write("1[ol].txt", "first\n");
    // a1B2c3 fits the six-character pattern of libzip's temporary name and is removed; .bak does
    // not fit and is kept.
    QFile(root.filePath("OLArchives.zip.a1B2c3")).open(QIODevice::WriteOnly);
    QFile(root.filePath("OLArchives.zip.bak")).open(QIODevice::WriteOnly);
    addFilesToZip(archive, mail.path(), {"1[ol].txt"});
    EXPECT_EQ(QDir(root.path()).entryList({"OLArchives.zip*"}, QDir::Files),
              (QStringList{"OLArchives.zip", "OLArchives.zip.bak"}));
}

// A writer killed at any moment leaves the old archive or the whole new one.
TEST_F(ZipTest, AKilledWriterLeavesTheOldArchiveOrTheNewOne) {
    QStringList first, more;
    // 400 files of 400 lines make the second write long enough for a kill to land inside it. The
    // first 20 go into the starting archive and the other 380 into the write that gets killed.
    for (int i = 1; i <= 400; ++i) {
        QByteArray text;
        for (int line = 0; line < 400; ++line)
            text += QByteArray::number(i * 7919 + line * 104729) + " words of message " + QByteArray::number(i) + "\n";
        const QString name = QString::number(i) + "[ol].txt";
        write(name, text);
        (i <= 20 ? first : more).append(name);
    }
    addFilesToZip(archive, mail.path(), first);
    int sawOld = 0, sawNew = 0;
    // Delays from 0 to 160 ms spread the kill over the stages of the write; a child that finishes
    // before its kill leaves the new archive.
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80, 160}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs no destructors, so its copy of the fixture's
        // QTemporaryDir does not delete the folder the parent still uses.
        if (child == 0) {
            try {
                addFilesToZip(archive, mail.path(), more);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child, so the archive is no longer being written when it is read.
        waitpid(child, &status, 0);
        const QStringList names = zipEntryNames(archive);
        // Any count other than 20 or 400 would mean a partly written archive had been put in
        // place.
        ASSERT_TRUE(names.size() == first.size() || names.size() == first.size() + more.size())
            << names.size() << " entries after a kill at " << delayMs << " ms";
        (names.size() == first.size() ? sawOld : sawNew)++;
        for (const QString& name : names)
            ASSERT_EQ(zipEntry(archive, name), bytesOf(mail.filePath(name))) << name.toStdString();
        if (names.size() > first.size()) {
            // Back to the old archive for the next round.
            QFile::remove(archive);
            addFilesToZip(archive, mail.path(), first);
        }
    }
    // At least one kill must land before the rename; no round is required to reach the new
    // archive.
    EXPECT_GT(sawOld, 0);
}

// ---- Extraction -----------------------------------------------------------

struct Item {
    // Raw bytes, so hostile names such as ../evil.htm or one holding a newline reach libzip
    // unchanged.
    QByteArray name;
    QByteArray content;
    mode_t mode = S_IFREG | 0644;  // Unix mode kept in the entry's attributes
};

// Writes an archive of the items as given, whatever their names.
void makeArchive(const QString& path, const QList<Item>& items) {
    int code = 0;
    // ZIP_TRUNCATE starts each archive empty, so entries from an earlier case do not carry over.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const Item& item : items) {
        // libzip keeps the buffer until zip_close, so each gets its own copy.
        char* data = static_cast<char*>(malloc(size_t(qMax<qsizetype>(1, item.content.size()))));
        memcpy(data, item.content.constData(), size_t(item.content.size()));
        // The last argument 1 hands the malloc'd buffer to libzip, which frees it.
        zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(item.content.size()), 1);
        const zip_int64_t index = zip_file_add(z, item.name.constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << item.name.constData();
        // The mode goes into the upper 16 bits with the Unix system tag, which is where the
        // extractor's file-type check reads it.
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(item.mode) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Little-endian 32-bit field at `at`.
void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    // Writes the four bytes lowest first, the order in which zip stores its fields.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // outside/victim.htm sits next to the target folder as the file hostile entries aim at; it
        // must never change.
        QDir(root.path()).mkpath("target");
        QDir(root.path()).mkpath("outside");
        writeAll(root.filePath("outside/victim.htm"), "the user's own page");
    }
    // Every file and link under the test folder but the archive and the
    // target folder's own files, with its content.
    QMap<QString, QByteArray> world() {
        QMap<QString, QByteArray> files;
        // Hidden and System entries are listed too, so dotfiles, links and devices left by a wrong
        // extraction also show up.
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(root.path()).relativeFilePath(path);
            if (rel != "a.zip" && !rel.startsWith("target/"))
                files.insert(rel, it.fileInfo().isSymLink() ? "link" : readAll(path));
        }
        return files;
    }
    QStringList targetFiles() {
        return QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    ExtractionReport extract(const QString& wanted) {
        // The matcher takes "*" for every entry; otherwise it compares one bare name without
        // regard to letter case.
        return extractZipEntries(archive, target, [&](const QString& bare) {
            return wanted == "*" || bare.compare(wanted, Qt::CaseInsensitive) == 0;
        });
    }

    QTemporaryDir root;
    QString archive = root.filePath("a.zip");
    QString target = root.filePath("target");
};

TEST_F(ExtractTest, WritesTheWantedEntriesByBareNameAndReplacesOldCopies) {
    makeArchive(archive, {{"page.htm", "<p>clipped</p>"},
                          {"ClipDocs/other.htm", "other"},
                          {"ClipDocs\\windows.htm", "written on Windows"},
                          {"17[ol].txt", "mail"},
                          {"ClipDocs/", "", S_IFDIR | 0755}});
    writeAll(root.filePath("target/page.htm"), "old copy");

    // PAGE.HTM matches page.htm alone, and the old copy in the target is replaced.
    ExtractionReport r = extract("PAGE.HTM");
    EXPECT_EQ(r.written, QStringList{"page.htm"});
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join('\n').toStdString();
    EXPECT_EQ(readAll(root.filePath("target/page.htm")), "<p>clipped</p>");

    r = extract("*");
    // Files are written in archive order. ClipDocs/ has an empty bare name and is skipped with no
    // problem line, and windows.htm shows that a backslash works as a separator.
    EXPECT_EQ(r.written, (QStringList{"page.htm", "other.htm", "windows.htm", "17[ol].txt"}));
    EXPECT_EQ(readAll(root.filePath("target/windows.htm")), "written on Windows");
    EXPECT_EQ(readAll(root.filePath("target/17[ol].txt")), "mail");
    // No temporary file is left, and only files were made.
    EXPECT_EQ(targetFiles(), (QStringList{"17[ol].txt", "other.htm", "page.htm", "windows.htm"}));

    // A name that no entry has writes nothing.
    EXPECT_TRUE(extract("absent.htm").written.isEmpty());
}

// Entries that must never be written: each row is one hostile entry, wanted
// by its bare name, beside a harmless one that is still extracted.
TEST_F(ExtractTest, HostileEntriesAreNotWrittenAndTheOthersAre) {
    struct Case {
        const char* what;
        Item item;
        const char* reason;
    } cases[] = {
        {"parent folder", {"../evil.htm", "x"}, "leads out of the folder"},
        {"parent folder deeper", {"ClipDocs/../../evil.htm", "x"}, "leads out of the folder"},
        {"backslash parent", {"..\\evil.htm", "x"}, "leads out of the folder"},
        {"absolute", {"/tmp/evil.htm", "x"}, "absolute path"},
        {"drive", {"c:\\evil.htm", "x"}, "absolute path"},
        {"link", {"evil.htm", "../outside/victim.htm", S_IFLNK | 0777}, "is a link"},
        {"device", {"evil.htm", "", S_IFCHR | 0644}, "not a regular file"},
        {"control character", {"evil\n.htm", "x"}, "not a usable file name"},
    };
    // Each round empties the target and takes a fresh snapshot of the rest of the tree, so
    // leftovers of one case cannot hide those of another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : targetFiles())
            QFile::remove(QDir(target).filePath(f));
        const auto before = world();
        // The hostile entry comes first, so good.htm also shows that a refused entry does not stop
        // the loop.
        makeArchive(archive, {c.item, {"good.htm", "fine"}});
        const ExtractionReport r = extractZipEntries(archive, target, [](const QString&) { return true; });
        EXPECT_EQ(r.written, QStringList{"good.htm"});
        ASSERT_EQ(r.problems.size(), 1);
        EXPECT_TRUE(r.problems[0].contains(c.reason)) << r.problems[0].toStdString();
        // The problem line starts with the entry's full name as stored, not its bare name.
        EXPECT_TRUE(r.problems[0].startsWith(QString::fromUtf8(c.item.name))) << r.problems[0].toStdString();
        EXPECT_EQ(targetFiles(), QStringList{"good.htm"});
        EXPECT_EQ(world(), before);
        // The absolute case would have landed here if the name had been used as a path.
        EXPECT_FALSE(QFile::exists("/tmp/evil.htm"));
    }
}

TEST_F(ExtractTest, ALinkAtTheFinalNameIsReplacedNotWrittenThrough) {
    // Before extraction target/page.htm is a link to the victim, so writing through it would
    // change the victim.
    ASSERT_TRUE(QFile::link(root.filePath("outside/victim.htm"), root.filePath("target/page.htm")));
    makeArchive(archive, {{"page.htm", "from the archive"}});
    const ExtractionReport r = extract("page.htm");
    EXPECT_EQ(r.written, QStringList{"page.htm"});
    // Afterwards the final name is a plain file: the rename replaced the link itself.
    EXPECT_FALSE(QFileInfo(root.filePath("target/page.htm")).isSymLink());
    EXPECT_EQ(readAll(root.filePath("target/page.htm")), "from the archive");
    EXPECT_EQ(readAll(root.filePath("outside/victim.htm")), "the user's own page");
}

TEST_F(ExtractTest, NamesGivenTwiceAreNotWritten) {
    // Two folders with a page of the same name, and one name stored twice
    // (written under other names, then renamed in the archive's bytes).
    makeArchive(archive, {{"a/page.htm", "first"}, {"b/PAGE.htm", "second"},
                          {"dup1.htm", "one"}, {"dup2.htm", "two"}, {"good.htm", "fine"}});
    QByteArray bytes = readAll(archive);
    // A zip entry's name appears twice in the file, in its local header and in the central
    // directory, so both copies are renamed to keep them in agreement.
    ASSERT_EQ(bytes.count("dup2.htm"), 2);
    bytes.replace("dup2.htm", "dup1.htm");
    writeAll(archive, bytes);

    const ExtractionReport r = extract("*");
    // Four entries are refused: a/page.htm and b/PAGE.htm share page.htm once letter case is
    // ignored, and both copies of dup1.htm share their name. Only good.htm is written.
    EXPECT_EQ(r.written, QStringList{"good.htm"});
    EXPECT_EQ(r.problems.size(), 4) << r.problems.join('\n').toStdString();
    for (const QString& p : r.problems)
        EXPECT_TRUE(p.contains("more than one entry of that name")) << p.toStdString();
    EXPECT_EQ(targetFiles(), QStringList{"good.htm"});
}

TEST_F(ExtractTest, SizesThatDoNotHoldAndDamagedDataLeaveNothing) {
    const QByteArray page = "<p>a page of some length</p>";
    // The page is 28 bytes. A declared 4 is less than the data holds, 128 is more, and 0xFFFFFFF0
    // is over the size limit.
    struct Case {
        const char* what;
        quint32 declared;  // patched into both headers; 0 keeps the true size
        bool damage;       // one byte of the stored data changed
        const char* reason;
    } cases[] = {
        {"huge declared size", 0xFFFFFFF0u, false, "more than Korvane extracts"},
        {"smaller declared size", 4, false, "more data than it declares"},
        // libzip itself finds the data short.
        {"larger declared size", quint32(page.size() + 100), false, "damaged"},
        {"damaged data", 0, true, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored, not deflated, so the sizes and data sit in the file as written.
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        // The page outlives zip_close, so the buffer is only lent (last argument 0) and libzip
        // does not free it.
        zip_int64_t i = zip_file_add(z, "page.htm", zip_source_buffer(z, page.constData(), zip_uint64_t(page.size()), 0), 0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_close(z), 0);
        QByteArray bytes = readAll(archive);
        if (c.declared) {
            // The offsets 22 and 24 past the local-header and central-directory signatures reach
            // the uncompressed-size field of each.
            put32(bytes, bytes.indexOf("PK\x03\x04") + 22, c.declared);
            put32(bytes, bytes.indexOf("PK\x01\x02") + 24, c.declared);
        }
        if (c.damage)
            bytes[bytes.indexOf("some")] = 'S';
        writeAll(archive, bytes);

        const ExtractionReport r = extract("page.htm");
        EXPECT_TRUE(r.written.isEmpty());
        ASSERT_EQ(r.problems.size(), 1);
        EXPECT_TRUE(r.problems[0].contains(c.reason)) << r.problems[0].toStdString();
        // Whatever the reason, the target holds nothing afterwards, temporary files included.
        EXPECT_TRUE(targetFiles().isEmpty()) << targetFiles().join(' ').toStdString();
    }
}

TEST_F(ExtractTest, AnArchiveThatCannotBeReadIsReported) {
    makeArchive(archive, {{"page.htm", "<p>clipped</p>"}});
    QByteArray bytes = readAll(archive);
    // The end record's offset of the central directory points past the file.
    put32(bytes, bytes.indexOf("PK\x05\x06") + 16, 0x7fffff00u);
    writeAll(archive, bytes);
    ExtractionReport r = extract("page.htm");
    EXPECT_TRUE(r.written.isEmpty());
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].startsWith("the archive cannot be read")) << r.problems[0].toStdString();

    // Plain text, and then no file at all: each still gives exactly one problem and no exception.
    writeAll(archive, "no archive at all");
    EXPECT_EQ(extract("page.htm").problems.size(), 1);
    QFile::remove(archive);
    EXPECT_EQ(extract("page.htm").problems.size(), 1);
    // None of these cases may leave anything in the target.
    EXPECT_TRUE(targetFiles().isEmpty());
}

}  // namespace
}  // namespace kv
