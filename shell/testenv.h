// A test world for the modules: a home folder mapped as drive c: and two more
// folders as drives d: and e:, a base folder c:\korvane holding the empty tables,
// recording dialogs and shell, and the real Office servers, the mail server
// reading the mail store in the home folder (a test may point `wordServer`,
// `excelServer`, `powerPointServer` or `connectMail` at others before start()).
// The user's trash is a folder of the test world too.
#pragma once

#include "platform/core/dialogs.h"
#include "platform/core/printer.h"
#include "platform/core/richtextediting.h"
#include "platform/core/shell.h"
#include "platform/fs/dosfs.h"
#include "platform/office/excelserver.h"
#include "platform/office/mailserver.h"
#include "platform/office/powerpointserver.h"
#include "platform/office/wordserver.h"
#include "platform/testing/qtprint.h"
#include "shell/modules.h"

#include <QTemporaryDir>
#include <memory>
#include <ostream>


namespace kv {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    // Host path of a DOS path inside the test world.
    QString host(const QString& dosPath) const { return fs.toHost(dosPath); }
    // Creates the modules, as the program does at start-up.
    Modules& start();
    // Ends the program (stored values written) and forgets the modules.
    void stop();
    // Number of records of a table in the base folder.
    int rows(const QString& table) const;

    QTemporaryDir root;
    QString homeHost;   // drive c:
    QString secondHost; // drive d:
    QString thirdHost;  // drive e:
    QString baseFolder = QStringLiteral("c:\\Korvane");
    FileSystem fs;
    RecordingDialogs dialogs;
    RecordingShell shell;
    RealWordServer word;
    WordServer* wordServer = &word;
    RealExcelServer excel;
    ExcelServer* excelServer = &excel;
    RealPowerPointServer powerPoint;
    PowerPointServer* powerPointServer = &powerPoint;
    RecordingPrinter printer;
    RecordingRichTextEditing richText;
    std::function<std::shared_ptr<MailServer>()> connectMail;
    QString trashHost;  // XDG_DATA_HOME while the test world lives
    std::unique_ptr<Modules> modules;

private:
    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
};

}  // namespace kv
