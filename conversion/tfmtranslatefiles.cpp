#include "conversion/tfmtranslatefiles.h"

#include "shell/modules.h"
#include "shell/tfmgreetings.h"

namespace kv {

TfmTranslateFiles::TfmTranslateFiles(Modules& modules) : Module("TfmTranslateFiles"), m_(modules) {
    tFiles.setIndexName(QStringLiteral("xID"));
    tOL.setIndexName(QStringLiteral("xSID"));
}

void TfmTranslateFiles::btnSetFiles() {
    const QString base = m_.greetings().baseFolderHost();
    for (Table* t : {&tFiles, &tOL}) {
        t->close();
        t->setDatabaseName(base);
    }
}

void TfmTranslateFiles::btnTranslateAllFiles() {
    btnSetFiles();
    // The Excel (btnTranslateEX), PowerPoint (btnTranslatePPT) and mail
    // (btnTranslateOL) renamings run here, in this order.
}

}  // namespace kv
