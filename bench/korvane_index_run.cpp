// korvane-index-run [--kinds KIND,...] BASE_DIR DOC_DIR...: one complete
// indexing run of Korvane's modules, in process and without windows, for the
// benchmarks and the interruption test. BASE_DIR becomes the base folder (its
// tables are created when missing); each DOC_DIR is registered with the kinds
// chosen: txt (the default), doc, rtf, htm, pdf. Prints "progress 0 SECONDS"
// when the conversions are done and the indexing of the files begins,
// "progress FILES SECONDS" every 1,000 indexed files and, at the end, "files
// N bytes B seconds S unreadable U".
#include "collection/tfmselectfiles.h"
#include "index/tfmdoindexing.h"
#include "platform/fs/dosfs.h"
#include "bench/headlesskorvane.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList kinds{QStringLiteral("txt")};
    if (args.size() >= 2 && args[0] == QLatin1String("--kinds")) {
        kinds = args[1].split(u',', Qt::SkipEmptyParts);
        args = args.mid(2);
    }
    using Kind = kv::TfmSettings::Kind;
    const QHash<QString, Kind> known{{"txt", Kind::Text}, {"doc", Kind::Word}, {"rtf", Kind::RichText},
                                     {"htm", Kind::HTML}, {"pdf", Kind::PDF}};
    bool kindsKnown = !kinds.isEmpty();
    for (const QString& k : std::as_const(kinds))
        kindsKnown = kindsKnown && known.contains(k);
    if (args.size() < 2 || !kindsKnown) {
        std::fprintf(stderr, "usage: korvane-index-run [--kinds txt,doc,rtf,htm,pdf] BASE_DIR DOC_DIR...\n");
        return 2;
    }
    const QString base = QFileInfo(args[0]).absoluteFilePath();
    kv::HeadlessKorvane korvane(base);
    kv::Modules& m = korvane.m;
    kv::FileSystem& fs = korvane.fs;
    m.runStep([&] { m.greetings().activate(); });

    kv::TfmSettings& settings = m.settings();
    for (const Kind kind : kv::TfmSettings::kinds())
        if (settings.box(kind) != kinds.contains(known.key(kind)))
            settings.kindClick(kind);
    settings.btnInitKV();
    kv::TfmSelectFiles& selection = m.selectFiles();
    for (const QString& folder : args.mid(1)) {
        selection.dirsChange(fs.toDos(QFileInfo(folder).absoluteFilePath()));
        m.runStep([&] { selection.squashAddDirectoryClick(); });
    }

    QElapsedTimer clock;
    clock.start();
    int indexed = 0;
    int conversions = 0;
    bool indexing = false;
    kv::TfmDoIndexing& status = m.doIndexing();
    // Every document passes the conversion step, which counts it in
    // fldCurrent, before the first file is indexed, and until then no indexing
    // target is set: a repaint with a target is a file the indexer opened.
    QObject::connect(&status, &kv::Module::repaintRequested, [&] {
        if (status.fldTarget.isEmpty()) {
            if (status.fldCurrent != QLatin1String("0"))
                ++conversions;
            return;
        }
        if (++indexed % 1000 == 0)
            std::printf("progress %d %.3f\n", indexed, clock.elapsed() / 1000.0);
        std::fflush(stdout);
    });
    // The conversion driver resets the file counter when its conversions are
    // done and the indexing of the files begins.
    QObject::connect(&status, &kv::Module::changed, [&] {
        if (indexing || conversions == 0 || status.fldCurrent != QLatin1String("0"))
            return;
        indexing = true;
        std::printf("progress 0 %.3f\n", clock.elapsed() / 1000.0);
        std::fflush(stdout);
    });
    m.runStep([&] { selection.btnIndexing(); });
    const double seconds = clock.elapsed() / 1000.0;
    const bool clean = korvane.reportDialogs(false);
    const QString bytes = status.fldBytesProcessed == QLatin1String("No new files")
                              ? QStringLiteral("0")
                              : status.fldBytesProcessed;
    std::printf("files %s bytes %s seconds %.3f unreadable %lld\n", qPrintable(status.fldFileCount),
                qPrintable(bytes), seconds, static_cast<long long>(status.unreadableFiles.size()));
    m.storeAll();
    return clean ? 0 : 1;
}
