// office-text: prints what the Office servers make of one document, for the
// office benchmark and for looking at a file by hand.
// Usage: office-text word|excel|powerpoint FILE
//   word        the lines the Word server writes
//   excel       the distinct cell texts, read as the workbook conversion reads
//               them (columns A to IV, rows to 65000, stopping after 20 empty
//               cells in a column and 20 empty columns in a sheet)
//   powerpoint  the outline file read back as text by the RTF reader
#include "platform/office/excelserver.h"
#include "platform/office/officeerror.h"
#include "platform/office/powerpointserver.h"
#include "platform/office/wordserver.h"
#include "platform/rtf/rtfreader.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString columnName(int column) {
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

QStringList workbookTexts(const QString& path) {
    kv::RealExcelServer server;
    server.openWorkbook(path);
    QStringList texts;
    QSet<QString> seen;
    for (int sheet = 0; sheet < server.worksheetNames().size(); ++sheet) {
        int emptyColumns = 0;
        for (int column = 1; column <= 256 && emptyColumns < 20; ++column) {
            const QString name = columnName(column);
            bool any = false;
            int emptyCells = 0;
            for (int row = 1; row <= 65000 && emptyCells < 20; ++row) {
                const QString text = server.cellText(sheet, name + QString::number(row));
                if (text.isEmpty()) {
                    ++emptyCells;
                    continue;
                }
                any = true;
                emptyCells = 0;
                if (!seen.contains(text.toLower())) {
                    seen.insert(text.toLower());
                    texts.append(text);
                }
            }
            emptyColumns = any ? 0 : emptyColumns + 1;
        }
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: office-text word|excel|powerpoint FILE\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    try {
        QString text;
        if (kind == u"word") {
            text = kv::RealWordServer().documentLines(path).join(u'\n');
        } else if (kind == u"excel") {
            text = workbookTexts(path).join(u'\n');
        } else if (kind == u"powerpoint") {
            QTemporaryDir dir;
            kv::RealPowerPointServer server;
            server.openPresentation(path);
            server.saveOutline(dir.filePath(QStringLiteral("outline.rtf")));
            text = kv::loadRtfFile(dir.filePath(QStringLiteral("outline.rtf")));
        } else {
            std::fprintf(stderr, "office-text: unknown kind %s\n", argv[1]);
            return 2;
        }
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        return 0;
    } catch (const kv::UnreadableDocument& e) {
        std::fprintf(stderr, "office-text: %s\n", e.what());
        return 3;
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "office-text: %s\n", e.what());
        return 1;
    }
}
