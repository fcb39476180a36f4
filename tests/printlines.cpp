// Prints the lines of its standard input on the default printer as the
// program prints them, in a job named by its argument. For the end-to-end test
// of printing through the print system.
#include "platform/core/error.h"
#include "platform/print/qtprinter.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s JOB-TITLE < lines\n", argv[0]);
        return 2;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly | QIODevice::Text))
        return 2;
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    try {
        kv::SystemPrinter().printLines(QString::fromLocal8Bit(argv[1]), lines);
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
