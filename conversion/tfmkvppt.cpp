#include "conversion/tfmkvppt.h"

#include "conversion/tfmconversioncontrol.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/office/officeerror.h"
#include "platform/office/powerpointserver.h"
#include "platform/rtf/rtfreader.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

#include <QFile>

namespace kv {

TfmKVPPT::TfmKVPPT(Modules& modules) : Module("TfmKVPPT"), m_(modules) {
    tFiles.setFilter(QStringLiteral("NeedsIndex=true"));
    tFiles.setIndexName(QStringLiteral("xNeedsIndex"));
    qFiles.setSql(QStringLiteral("select * from Files where FileName=:fName"));
}

QString TfmKVPPT::textFileName(const QString& presentationPath) {
    const QString name = dosFileName(presentationPath);
    return name.chopped(qMin<qsizetype>(4, name.size())) + QStringLiteral("[pt].txt");
}

void TfmKVPPT::btnNext() {
    btnPTSetup();
    btnActivateServer();
    btnProcessPTTFiles();
    // The PowerPoint server holds nothing between presentations: there is
    // nothing to quit.
}

void TfmKVPPT::btnPTSetup() {
    const QString base = m_.greetings().baseFolderHost();
    tFiles.close();
    tFiles.setDatabaseName(base);
    qFiles.close();
    qFiles.setDatabaseName(base);
    geometry.moveLeft(outOfSight);
    btnSetAddresses();
}

void TfmKVPPT::btnSetAddresses() {
    workingFolder = workingFolderOn(m_.greetings().baseFolder);
}

void TfmKVPPT::btnActivateServer() {
    // The PowerPoint server reads presentations without a window of its own,
    // so there is no window to place out of sight.
}

void TfmKVPPT::btnProcessPTTFiles() {
    memHoldNames.clear();
    opened_ = false;
    tFiles.open();
    tFiles.first();
    if (tFiles.eof()) {
        tFiles.close();
        return;
    }
    // A working folder removed since start-up is made again.
    if (!m_.fs().isDir(workingFolder))
        m_.fs().createFolder(workingFolder);
    for (; !tFiles.eof(); tFiles.next()) {
        const QString name = tFiles.field("FileName").toString();
        if (!name.contains(QStringLiteral(".ppt")))
            continue;
        fldTargetFile = name;
        btnConvertPresentation();
        m_.powerPoint().closePresentation();
    }
    TfmFinishing& progress = m_.finishing();
    progress.setProgress(0);
    if (opened_) {
        progress.pbProgressVisible = true;
        progress.show();
    }
    {
        Batch batch;
        for (const QString& path : std::as_const(memHoldNames)) {
            qFiles.close();
            qFiles.setParam(QStringLiteral("fName"), path.toLower());
            qFiles.open();
            if (qFiles.recordCount() != 1)
                continue;
            qFiles.edit();
            qFiles.setField("NeedsIndex", false);
            qFiles.post();
        }
    }
    tFiles.close();
    qFiles.close();
}

void TfmKVPPT::btnOpenPresentation() {
    // Recorded before it is opened: one that cannot be opened has its
    // NeedsIndex cleared as well, so that it does not stop every later exit.
    memHoldNames.append(fldTargetFile);
    m_.powerPoint().openPresentation(m_.fs().toHost(fldTargetFile));
    opened_ = true;
}

void TfmKVPPT::btnConvertPresentation() {
    try {
        btnOpenPresentation();
    } catch (const UnreadableDocument& e) {
        m_.conversionControl().skipUnreadable(fldTargetFile, e.reason());
        return;
    }
    Memo1.clear();
    memText.clear();
    FileSystem& fs = m_.fs();
    const QString textPath = dosJoin(workingFolder, textFileName(fldTargetFile));
    // The Rich Text outline goes to a file of its own beside the text file,
    // so that an interrupted exit never leaves Rich Text under a ".txt" name.
    const QString outlinePath = textPath + QStringLiteral(".rtf");
    const QString outlineHost = fs.toHost(outlinePath);
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{outlineHost};
    m_.powerPoint().saveOutline(outlineHost);
    memText = loadRtfFile(outlineHost);
    Memo1 = {QStringLiteral("[[") + fldTargetFile + QStringLiteral("]]"), memText};
    fs.writeText(textPath, Memo1.join(u'\n'));
}

}  // namespace kv
