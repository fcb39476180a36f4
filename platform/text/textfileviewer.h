// The read-only text-file viewer the indexer and the passage getter read
// through: it numbers a file's lines from 0 at line breaks, delivers each line
// with its tabs expanded and cut to 255 characters, and searches forward from a
// caret without regard to case.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

class FileSystem;

class TextFileViewer {
public:
    static constexpr int lineWidth = 255;
    static constexpr int tabWidth = 8;

    // Holds the file's lines (text read as FileSystem::readLines reads it),
    // the caret at line 0, column 0. kv::Error when the file cannot be read;
    // the viewer is then closed.
    void open(const FileSystem& fs, const QString& dosPath);
    void close();
    bool isOpen() const { return open_; }
    const QString& fileName() const { return fileName_; }

    // The number of lines; 0 while closed.
    int lineCount() const { return int(lines_.size()); }
    // Line `index` as the viewer shows it: tabs expanded to the next multiple
    // of 8 columns, then cut to its first 255 characters. Empty out of range.
    QString line(int index) const;
    // Every line as the viewer shows it.
    QStringList shownLines() const;

    struct Position {
        int line = 0;
        int column = 0;
    };
    Position caret() const { return caret_; }
    void setCaret(Position at) { caret_ = at; }

    // Searches for `text` forward from the caret, as a plain substring within
    // one shown line, without regard to letter case. A match moves the caret
    // to its end and is returned; no match leaves the caret where it was.
    std::optional<Position> findNext(const QString& text);

private:
    bool open_ = false;
    QString fileName_;
    QStringList lines_;
    Position caret_;
};

// A line with its tabs expanded to the next multiple of `tabWidth` columns.
QString expandTabs(const QString& line, int tabWidth = TextFileViewer::tabWidth);

}  // namespace kv
