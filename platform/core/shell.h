// "Open with the registered program" and addresses, as the modules see them.
// Paths are DOS paths; the application's implementation resolves them.
#pragma once

#include "platform/core/error.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace kv {

// No program is registered for a document's kind or an address's scheme.
class NoRegisteredProgram : public Error {
public:
    explicit NoRegisteredProgram(const QString& what)
        : Error(QStringLiteral("No program is registered to open %1.").arg(what)) {}
};

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a document with the program registered for its kind; kv::Error
    // when there is no such file, NoRegisteredProgram when nothing could open it.
    virtual void openDocument(const QString& dosPath) = 0;
    // Opens an address such as "mailto:..." with the user's default program;
    // NoRegisteredProgram when nothing could open it.
    virtual void openUrl(const QString& url) = 0;
};

class RecordingShell : public Shell {
public:
    // What the test world has no program for: an extension such as ".htm"
    // or a scheme such as "https:".
    QSet<QString> unregistered;

    void openDocument(const QString& dosPath) override {
        const QString ext = dosPath.mid(dosPath.lastIndexOf(u'.')).toLower();
        if (dosPath.contains(u'.') && unregistered.contains(ext))
            throw NoRegisteredProgram(dosPath);
        opened << dosPath;
    }
    void openUrl(const QString& url) override {
        if (unregistered.contains(url.left(url.indexOf(u':') + 1).toLower()))
            throw NoRegisteredProgram(url);
        opened << url;
    }

    QStringList opened;
};

}  // namespace kv
