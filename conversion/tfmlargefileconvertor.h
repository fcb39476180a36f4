// Re-breaks long-lined text files into short lines at word boundaries, so the
// indexer's 255-character window and the document browser see every word; the
// result goes into the working folder.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmLargeFileConvertor : public Module {
    Q_OBJECT
public:
    explicit TfmLargeFileConvertor(Modules& modules);

    static constexpr int verseLineLimit = 240;  // a line this long is not verse
    static constexpr int linesTested = 101;

    QString fldFileName;                            // input
    QString fldSizeLimit = QStringLiteral("32000");
    QString fldConvertedFile;                       // output of the last re-break
    QString fldActualFileSize;
    bool cbVerse = false;
    // The width in pixels of the box whose displayed lines the output keeps;
    // set from the screen size at every activation of the main window.
    int memInFileWidth = 460;
    QStringList Memo2;                              // the output lines

    void btnConvertLargeFile();
    void btnVerseTest();
    void btnConvertLongFiles();

    // Where the re-broken text of `path` goes: the working folder, under the
    // file name less its last three characters, plus "txt".
    QString outputPath(const QString& path) const;

private:
    Modules& m_;
};

}  // namespace kv
