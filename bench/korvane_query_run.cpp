// korvane-query-run BASE_DIR QUERY...: Korvane's query submission, in process
// and without windows, over the tables of a base folder that an indexing run
// filled (korvane-index-run's). Each query is typed into the main window and
// submitted, one after the other; per query one line
//     query "Q" ms T files ID1,ID2,...
// with T the milliseconds from the submission to the marked result (the result
// list opened, the browser's search items set) and the numbers of the marked
// documents, ascending.
#include "platform/fs/dosfs.h"
#include "platform/store/table.h"
#include "query/tfmfilepresentation.h"
#include "query/tfmqp.h"
#include "bench/headlesskorvane.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmselectsource.h"
#include "shell/tfmsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

QStringList markedDocuments(const QString& base) {
    kv::Table files("Files");
    files.setDatabaseName(base);
    files.setIndexName(QStringLiteral("xID"));
    files.setFilter(QStringLiteral("Selected=true"));
    files.open();
    QStringList ids;
    for (; !files.eof(); files.next())
        ids.append(files.field("ID").toString());
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: korvane-query-run BASE_DIR QUERY...\n");
        return 2;
    }
    const QString base = QFileInfo(args[0]).absoluteFilePath();
    if (!QFileInfo(base).isDir()) {
        std::fprintf(stderr, "korvane-query-run: no folder %s\n", qPrintable(base));
        return 2;
    }
    // A base folder of an earlier driver may lack the query's scratch table.
    kv::HeadlessKorvane korvane(base);
    kv::Modules& m = korvane.m;
    kv::FileSystem& fs = korvane.fs;
    // The steps of the first activation that queries depend on: the base
    // folder, the query tables, the file mask of the stored settings and the
    // query sources built from it. The activation itself is left out, as it
    // would start an indexing run of the registered folders.
    kv::TfmGreetings& greetings = m.greetings();
    m.runStep([&] {
        greetings.baseFolder = fs.currentDir();
        m.qp().btnSetFiles();
        m.filePresentation().tFiles.setDatabaseName(base);
        m.settings().btnInitKV();
        m.selectSource().btnLoadExtensions();
    });

    for (const QString& query : args.mid(1)) {
        QElapsedTimer clock;
        clock.start();
        m.runStep([&] {
            greetings.fldSubmitQuery = query;
            greetings.lblSubmitQueryClick();
        });
        const double ms = clock.nsecsElapsed() / 1e6;
        QStringList ids;
        m.runStep([&] { ids = markedDocuments(base); });
        std::printf("query \"%s\" ms %.3f files %s\n", query.toUtf8().constData(), ms,
                    qPrintable(ids.join(u',')));
        std::fflush(stdout);
    }
    return korvane.reportDialogs(false) ? 0 : 1;
}
