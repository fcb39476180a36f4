// The mail archive's writer: entries by bare name, replaced entries, and an
// archive that is never left damaged by a failed or interrupted write.
#include "platform/zip/ziparchive.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kv {
namespace {

class ZipTest : public ::testing::Test {
protected:
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(mail.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }

    QTemporaryDir root;
    QDir mail{root.filePath("OLMail")};
    QString archive = root.filePath("OLArchives.zip");

    void SetUp() override { QDir().mkpath(mail.path()); }
};

TEST_F(ZipTest, AddsFilesByBareNameAndReplacesEntriesOfTheSameName) {
    write("1[ol].txt", "first\n");
    write("2[ol].txt", "second\n");
    addFilesToZip(archive, mail.path(), {"1[ol].txt", "2[ol].txt"});
    EXPECT_EQ(zipEntryNames(archive), (QStringList{"1[ol].txt", "2[ol].txt"}));

    write("2[ol].txt", "second, again\n");
    write("3[ol].txt", "third\n");
    addFilesToZip(archive, mail.path(), {"2[ol].txt", "3[ol].txt"});
    EXPECT_EQ(zipEntryNames(archive), (QStringList{"1[ol].txt", "2[ol].txt", "3[ol].txt"}));
    EXPECT_EQ(zipEntry(archive, "1[ol].txt"), "first\n");
    EXPECT_EQ(zipEntry(archive, "2[ol].txt"), "second, again\n");
    EXPECT_THROW(zipEntry(archive, "4[ol].txt"), Error);
}

TEST_F(ZipTest, AFailedWriteLeavesTheArchiveAsItWas) {
    write("1[ol].txt", "first\n");
    addFilesToZip(archive, mail.path(), {"1[ol].txt"});
    const QByteArray before = bytesOf(archive);
    write("2[ol].txt", "second\n");
    EXPECT_THROW(addFilesToZip(archive, mail.path(), {"2[ol].txt", "gone[ol].txt"}), Error);
    EXPECT_EQ(bytesOf(archive), before);
    EXPECT_EQ(QDir(root.path()).entryList({"OLArchives.zip*"}, QDir::Files), QStringList{"OLArchives.zip"});

    // Something that is no archive is not taken for an empty one.
    QFile::remove(archive);
    QFile junk(archive);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK but not really an archive");
    junk.close();
    EXPECT_THROW(addFilesToZip(archive, mail.path(), {"2[ol].txt"}), Error);
    EXPECT_EQ(bytesOf(archive), "PK but not really an archive");
}

TEST_F(ZipTest, LeftoversOfAnInterruptedWriteAreRemoved) {
    write("1[ol].txt", "first\n");
    QFile(root.filePath("OLArchives.zip.a1B2c3")).open(QIODevice::WriteOnly);
    QFile(root.filePath("OLArchives.zip.bak")).open(QIODevice::WriteOnly);
    addFilesToZip(archive, mail.path(), {"1[ol].txt"});
    EXPECT_EQ(QDir(root.path()).entryList({"OLArchives.zip*"}, QDir::Files),
              (QStringList{"OLArchives.zip", "OLArchives.zip.bak"}));
}

// A writer killed at any moment leaves the old archive or the whole new one.
TEST_F(ZipTest, AKilledWriterLeavesTheOldArchiveOrTheNewOne) {
    QStringList first, more;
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
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80, 160}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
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
        waitpid(child, &status, 0);
        const QStringList names = zipEntryNames(archive);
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
    EXPECT_GT(sawOld, 0);
}

}  // namespace
}  // namespace kv
