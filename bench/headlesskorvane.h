// Korvane's modules without windows over a base folder, for the benchmark
// drivers: the real file system and Office servers, recording dialogs, shell,
// printer and editor.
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
#include "platform/store/schema.h"
#include "shell/modules.h"

#include <QDir>

#include <cstdio>
#include <memory>

namespace kv {

struct BaseFolder {
    // Makes the folder with its missing tables and the current directory.
    explicit BaseFolder(const QString& hostPath) {
        QDir().mkpath(hostPath);
        createTables(hostPath);
        QDir::setCurrent(hostPath);
    }
};

struct HeadlessKorvane {
    explicit HeadlessKorvane(const QString& baseHostPath) : folder(baseHostPath), base(baseHostPath) {}

    BaseFolder folder;
    QString base;
    FileSystem fs{DriveMap::standard()};
    RecordingDialogs dialogs;
    RecordingShell shell;
    RealWordServer word;
    RealExcelServer excel;
    RealPowerPointServer powerPoint;
    RecordingPrinter printer;
    RecordingRichTextEditing richText;
    Modules m{{fs, dialogs, shell, word, excel, powerPoint, printer, richText,
               [] { return std::make_shared<RealMailServer>(QDir::homePath()); }, base}};

    // Prints the errors the run showed (and its messages, when asked) to standard
    // error; true when it showed no error.
    bool reportDialogs(bool withMessages) const {
        for (const QString& e : std::as_const(dialogs.errors))
            std::fprintf(stderr, "error: %s\n", qPrintable(e));
        if (withMessages)
            for (const QString& e : std::as_const(dialogs.messages))
                std::fprintf(stderr, "message: %s\n", qPrintable(e));
        return dialogs.errors.isEmpty();
    }
};

}  // namespace kv
