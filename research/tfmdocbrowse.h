// The document browser (research screen), as far as the query side uses it:
// the document list the result list fills, the search items the main window
// sets from a query, and the visibility of the boxes the two hide. The
// research screen's own steps join this module.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmDocBrowse : public Module {
    Q_OBJECT
public:
    explicit TfmDocBrowse(Modules&) : Module("TfmDocBrowse") {}

    QStringList lbDocs;         // the document list entries
    QStringList memUserSearch;  // the search items, one per line
    QStringList cbNotfound;     // the search items not found in the document
    bool cbNotfoundVisible = false;
    bool clInterestPointsVisible = true;
};

}  // namespace kv
