// Plain text and HTML read as text, shared by the Word and mail servers.
#pragma once

#include <QByteArray>
#include <QString>

namespace kv::office {

// Text bytes as the platform reads them: a UTF-8 or UTF-16 byte-order mark is
// honoured, else UTF-8, else (not valid UTF-8) Windows-1252. CR LF and CR line
// ends become "\n".
QString decodePlainText(const QByteArray& bytes);

// The text a browser shows for an HTML page, one block (paragraph, heading,
// list item, table row) a line, the cells of a table row separated by tabs,
// runs of white space collapsed outside <pre>, entities decoded; the head,
// scripts and styles are left out. `charset` names the encoding when the
// caller knows it (a mail part decoded to UTF-8); when empty the page's own
// <meta> declaration is used, else UTF-8, else Windows-1252. Never fails:
// broken markup is read as far as it makes sense.
QString htmlToText(const QByteArray& html, const QByteArray& charset = {});

}  // namespace kv::office
