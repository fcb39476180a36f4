#include "research/wordhandover.h"

#include "platform/core/error.h"
#include "platform/office/wordserver.h"
#include "research/researchtext.h"
#include "shell/testenv.h"

#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace kv {
namespace {

const QString kFolder = QStringLiteral("c:\\Documents\\Korvane Research");
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

TEST(LowerCaseAtoZ, OnlyTheLettersAToZ) {
    const struct {
        QString in, out;
    } cases[] = {
        {"Cat Sat", "cat sat"},
        {"[0012] The DOG, 1999!", "[0012] the dog, 1999!"},
        {QStringLiteral("\u00c9T\u00c9 \u00dcBER"), QStringLiteral("\u00c9t\u00c9 \u00dcber")},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lowerCaseAtoZ(c.in), c.out) << c.in.toStdString();
}

TEST(WordHandOver, WritesTheLoweredTextIntoANewOpenDocumentAndOpensIt) {
    TestEnv env;
    QTextDocument research;
    appendLines(research, {"Cat Sat", "", "On The MAT"});

    const QString path = handOverToWordProcessor(research, kFolder, env.fs, env.shell, kNow);
    EXPECT_EQ(path, kFolder + "\\Research 2024-03-05 14.07.09.odt");
    EXPECT_EQ(env.shell.opened, QStringList{path});
    // The Word server reads OpenDocument text back, dropping empty paragraphs.
    EXPECT_EQ(RealWordServer().documentLines(env.host(path)), (QStringList{"cat sat", "on the mat"}));
    EXPECT_EQ(documentLines(research), (QStringList{"Cat Sat", "", "On The MAT"}));

    // A second hand-over in the same second never overwrites the first.
    research.setPlainText("Later");
    const QString second = handOverToWordProcessor(research, kFolder, env.fs, env.shell, kNow);
    EXPECT_EQ(second, kFolder + "\\Research 2024-03-05 14.07.09 (2).odt");
    EXPECT_EQ(RealWordServer().documentLines(env.host(second)), QStringList{"later"});
    EXPECT_EQ(RealWordServer().documentLines(env.host(path)), (QStringList{"cat sat", "on the mat"}));
}

TEST(WordHandOver, FailuresReachTheCaller) {
    TestEnv env;
    QTextDocument research;
    research.setPlainText("Cat");

    // No word processor: the error ends the step, the written file stays for the user.
    env.shell.unregistered.insert(".odt");
    EXPECT_THROW(handOverToWordProcessor(research, kFolder, env.fs, env.shell, kNow), NoRegisteredProgram);
    EXPECT_TRUE(env.fs.isFile(kFolder + "\\Research 2024-03-05 14.07.09.odt"));

    // A file standing where the folder should be: nothing is opened.
    env.shell.unregistered.clear();
    env.fs.writeText("c:\\Blocked", "x");
    EXPECT_THROW(handOverToWordProcessor(research, "c:\\Blocked", env.fs, env.shell, kNow), Error);
    EXPECT_TRUE(env.shell.opened.isEmpty());
}

TEST(WordHandOver, GoesToTheUsersDocumentsFolder) {
    TestEnv env;
    // The desktop's folders follow HOME and XDG_CONFIG_HOME; both come back as they were.
    struct Restore {
        const QByteArray home = qgetenv("HOME");
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        ~Restore() {
            qputenv("HOME", home);
            if (hadConfig)
                qputenv("XDG_CONFIG_HOME", config);
            else
                qunsetenv("XDG_CONFIG_HOME");
        }
    } restore;
    qputenv("HOME", QFile::encodeName(env.homeHost));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.root.filePath("config")));
    EXPECT_EQ(handOverFolder(env.fs), "c:\\Documents\\Korvane Research");

    // A documents folder the user chose for the desktop.
    env.fs.createFolder("c:\\config");
    env.fs.writeText("c:\\config\\user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.host("c:\\config")));
    EXPECT_EQ(handOverFolder(env.fs), "c:\\Papers\\Korvane Research");
}

}  // namespace
}  // namespace kv
