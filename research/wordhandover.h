// Hands the research document over to the user's word processor: its text,
// lower-cased, goes into a new OpenDocument text file that the user keeps,
// which is then opened with the program registered for such files.
#pragma once

#include <QDateTime>
#include <QString>

class QTextDocument;

namespace kv {

class FileSystem;
class Shell;

// `text` with the letters A to Z made lower case; every other character stays.
QString lowerCaseAtoZ(const QString& text);

// Where hand-overs go: the folder "Korvane Research" in the user's documents
// folder (the desktop's own, as the user set it, else "Documents" in the home
// folder), as a DOS path. Throws kv::Error when that folder lies under no drive.
QString handOverFolder(const FileSystem& fs);

// Writes the plain text of `research`, lower-cased as lowerCaseAtoZ() does, one
// paragraph a line, into a new file "Research YYYY-MM-DD HH.MM.SS.odt" in
// `folder` (created when missing), named by `now`; " (2)", " (3)", ... go
// before ".odt" when a file of that name exists, so an earlier hand-over is
// never overwritten. Then opens the file through `shell` and returns its DOS
// path. Throws kv::Error when the file cannot be written (nothing is left
// behind then) and whatever `shell` throws when nothing can open it (the file
// stays for the user).
QString handOverToWordProcessor(const QTextDocument& research, const QString& folder, FileSystem& fs,
                                Shell& shell, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace kv
