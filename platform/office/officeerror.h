// The error of a document the Office servers cannot read.
//
// Callers tell it apart from other kv::Error: an unreadable document is skipped
// like a conversion that wrote nothing, while any other error (a missing
// converter program, a text file that cannot be written) ends the step.
#pragma once

#include "platform/core/error.h"

namespace kv {

class UnreadableDocument : public Error {
public:
    UnreadableDocument(const QString& hostPath, const QString& reason)
        : Error(QStringLiteral("%1 cannot be read: %2").arg(hostPath, reason)),
          path_(hostPath), reason_(reason) {}

    // The document's host path, and what was wrong with it.
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

}  // namespace kv
