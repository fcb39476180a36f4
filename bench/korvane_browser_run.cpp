// korvane-browser-run BASE_DIR NAME=FILE:POINTS...: the research screen, in
// process with its view (run it offscreen), loading text documents. For each
// case the search item is a word of the file found on about POINTS lines (its
// interest points may be fewer: a line right after one with two matches is
// not recorded); the
// time runs from the click on the document's entry to the first interest point
// marked red and painted as the view's first line. Per case one line
//     case NAME lines L hits H points P item "W" ms T
// with T the best of three loads.
#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "research/references.h"
#include "research/tfmdocbrowse.h"
#include "research/ui/docbrowsewindow.h"
#include "bench/headlesskorvane.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>

namespace {

// A word of at least four letters found (as a substring, without regard to
// case) on as close to `points` lines as the file offers.
QString wordOnLines(const QStringList& lines, int points, int* hits) {
    static const QRegularExpression word(QStringLiteral("[a-z]{4,}"));
    QHash<QString, int> perLine;
    for (const QString& line : lines) {
        QSet<QString> seen;
        for (auto it = word.globalMatch(line.toLower()); it.hasNext();)
            seen.insert(it.next().captured());
        for (const QString& w : seen)
            ++perLine[w];
    }
    QList<QPair<int, QString>> candidates;
    for (auto it = perLine.cbegin(); it != perLine.cend(); ++it)
        candidates.append({std::abs(it.value() - points), it.key()});
    std::sort(candidates.begin(), candidates.end());
    QString best;
    int bestMiss = INT_MAX;
    for (qsizetype i = 0; i < candidates.size() && i < 200 && bestMiss > 0; ++i) {
        const QString& w = candidates[i].second;
        const int count = int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(w, Qt::CaseInsensitive);
        }));
        if (std::abs(count - points) < bestMiss) {
            bestMiss = std::abs(count - points);
            best = w;
            *hits = count;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: korvane-browser-run BASE_DIR NAME=FILE:POINTS...\n");
        return 2;
    }
    const QString base = QFileInfo(args[0]).absoluteFilePath();
    kv::HeadlessKorvane korvane(base);
    kv::Modules& m = korvane.m;
    m.runStep([&] { m.greetings().baseFolder = korvane.fs.currentDir(); });

    kv::TfmDocBrowse& browser = m.docBrowse();
    kv::ActivationGate gate;
    kv::DocBrowseWindow window(browser, [&](const std::function<void()>& f) { m.runStep(f); }, gate);
    window.resize(1280, 1000);

    struct Case {
        QString name, file, item;
        int lines = 0;
        int hits = 0;
    };
    QList<Case> cases;
    for (const QString& arg : args.mid(1)) {
        const qsizetype eq = arg.indexOf(u'=');
        const qsizetype colon = arg.lastIndexOf(u':');
        if (eq < 0 || colon < eq) {
            std::fprintf(stderr, "korvane-browser-run: bad case %s\n", qPrintable(arg));
            return 2;
        }
        const QString file = korvane.fs.toDos(QFileInfo(arg.mid(eq + 1, colon - eq - 1)).absoluteFilePath());
        QStringList lines;
        try {
            lines = korvane.fs.readLines(file);
        } catch (const kv::Error& e) {
            std::fprintf(stderr, "korvane-browser-run: %s\n", qPrintable(e.message()));
            return 2;
        }
        Case c{arg.left(eq), file, {}, int(lines.size())};
        c.item = wordOnLines(lines, arg.mid(colon + 1).toInt(), &c.hits);
        cases.append(c);
        browser.lbDocs.append(file);
    }
    m.runStep([&] { browser.show(); });
    app.processEvents();

    QPlainTextEdit* text = window.textView();
    int failures = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        double best = 1e12;
        for (int run = 0; run < 3; ++run) {
            // Another document first, so that each load starts from scratch.
            m.runStep([&] {
                browser.memUserSearch = {c.item};
                browser.lbDocsClick((i + 1) % int(cases.size()));
            });
            app.processEvents();
            QElapsedTimer clock;
            clock.start();
            m.runStep([&] {
                browser.memUserSearch = {c.item};
                browser.lbDocsClick(i);
            });
            app.processEvents();
            text->viewport()->repaint();
            best = std::min(best, clock.nsecsElapsed() / 1e6);
        }
        // The first point is red and is the view's first line.
        const QString first = browser.clInterestPoints.size() ? browser.clInterestPoints.entries.first().text : QString();
        const int line = kv::partBeforeBracket(first).toInt();
        const QTextBlock block = browser.memText.findBlockByNumber(line);
        QTextCursor at(block);
        at.setPosition(block.position() + 1);
        const bool red = at.charFormat().foreground().color() == QColor(255, 0, 0);
        const bool top = text->cursorForPosition(QPoint(4, 4)).blockNumber() == line;
        if (first.isEmpty() || !red || !top) {
            std::fprintf(stderr, "korvane-browser-run: %s: first point %s not shown red at the top\n",
                         qPrintable(c.name), qPrintable(first));
            ++failures;
        }
        std::printf("case %s lines %d hits %d points %d item \"%s\" ms %.3f\n", qPrintable(c.name), c.lines,
                    c.hits, int(browser.clInterestPoints.size()), qPrintable(c.item), best);
        std::fflush(stdout);
    }
    return korvane.reportDialogs(true) && failures == 0 ? 0 : 1;
}
