/*
 * Holds a file's lines after open() and hands each one out the way it is displayed. Tabs are
 * expanded and the line is cut to lineWidth. findNext() searches those displayed lines from caret_
 * and moves the caret past each match, so repeated calls walk through the matches in order.
 */
#include "platform/text/textfileviewer.h"

#include "platform/fs/dosfs.h"

namespace kv {

QString expandTabs(const QString& line, int tabWidth) {
    if (!line.contains(u'\t'))
        return line;
    QString out;
    out.reserve(line.size() + tabWidth);
    for (QChar c : line) {
        if (c == u'\t')
            out.append(QString(tabWidth - out.size() % tabWidth, u' '));
        else
            out.append(c);
    }
    return out;
}

void TextFileViewer::open(const FileSystem& fs, const QString& dosPath) {
    // Closing first means a throw from readLines leaves the viewer closed and empty rather than
    // holding the previous file.
    close();
    lines_ = fs.readLines(dosPath);
    fileName_ = dosPath;
    open_ = true;
}

void TextFileViewer::close() {
    open_ = false;
    fileName_.clear();
    lines_.clear();
    caret_ = {};
}

QString TextFileViewer::line(int index) const {
    if (index < 0 || index >= lines_.size())
        return {};
    const QString& raw = lines_[index];
    // Expanding only the part that can show keeps a very long line cheap.
    return expandTabs(raw.left(lineWidth)).left(lineWidth);
}

QStringList TextFileViewer::shownLines() const {
    QStringList shown;
    shown.reserve(lines_.size());
    for (int i = 0; i < lineCount(); ++i)
        shown.append(line(i));
    return shown;
}

std::optional<TextFileViewer::Position> TextFileViewer::findNext(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (int l = caret_.line; l < lineCount(); ++l) {
        const QString shown = line(l);
        // Only the caret's own line starts at the caret column; a column past the line's end makes
        // indexOf find nothing, and the search goes on to the next line.
        const int from = l == caret_.line ? caret_.column : 0;
        const qsizetype at = shown.indexOf(text, from, Qt::CaseInsensitive);
        if (at >= 0) {
            // The caret lands just after the match, so the next call cannot find the same match
            // again.
            caret_ = {l, int(at + text.size())};
            return caret_;
        }
    }
    return std::nullopt;
}

}  // namespace kv
