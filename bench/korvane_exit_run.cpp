// korvane-exit-run BASE_DIR [KIND...]: the conversions at exit of Korvane's
// modules, in process and without windows, for the benchmarks. BASE_DIR
// becomes the base folder (its tables are created when missing); each KIND
// ("excel", "powerpoint", "outlook") is switched on, mail read from the
// store under $HOME as the program reads it. Prints "messages N files F
// seconds S" at the end: N messages in oID.DAT, F rows in Files.DAT; before
// that "phase NAME SECONDS" as the progress window moves on to a new stage.
#include "conversion/tfmconversioncontrol.h"
#include "platform/fs/dosfs.h"
#include "platform/store/table.h"
#include "bench/headlesskorvane.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"
#include "tools/tfmfinishing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

int rows(const QString& base, const QString& table) {
    kv::Table t(table);
    t.setDatabaseName(base);
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: korvane-exit-run BASE_DIR [excel|powerpoint|outlook]...\n");
        return 2;
    }
    const QString base = QFileInfo(args[0]).absoluteFilePath();
    kv::HeadlessKorvane korvane(base);
    kv::Modules& m = korvane.m;
    m.runStep([&] { m.greetings().activate(); });

    kv::TfmSettings& settings = m.settings();
    using Kind = kv::TfmSettings::Kind;
    for (const QString& kind : args.mid(1)) {
        const Kind k = kind == QLatin1String("excel")        ? Kind::Excel
                       : kind == QLatin1String("powerpoint") ? Kind::PowerPoint
                                                             : Kind::Outlook;
        if (!settings.box(k))
            settings.kindClick(k);
    }
    settings.btnInitKV();

    QElapsedTimer clock;
    clock.start();
    kv::TfmFinishing& progress = m.finishing();
    QString stage;
    double stageStart = 0;
    auto endStage = [&] {
        const double now = clock.elapsed() / 1000.0;
        if (!stage.isEmpty())
            std::printf("phase %s %.3f\n", qPrintable(stage), now - stageStart);
        stageStart = now;
    };
    QObject::connect(&progress, &kv::Module::repaintRequested, [&] {
        const QString now = progress.lblPleaseWaitVisible ? QStringLiteral("indexing-and-renaming")
                            : progress.lblTypeVisible    ? progress.lblType.toLower()
                                                         : stage;
        if (now != stage) {
            endStage();
            stage = now;
        }
    });
    m.runStep([&] { m.greetings().lblExitClick(); });
    endStage();
    const double seconds = clock.elapsed() / 1000.0;
    const bool clean = korvane.reportDialogs(true);
    std::printf("messages %d files %d seconds %.3f\n", rows(base, "oID"), rows(base, "Files"), seconds);
    m.storeAll();
    return clean ? 0 : 1;
}
