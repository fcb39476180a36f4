// The hidden module that splits a query's text into the words the query
// processor looks up; the query processor is its only user.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmIP : public Module {
    Q_OBJECT
public:
    explicit TfmIP(Modules&) : Module("TfmIP") {}

    // The text to split, written by the query processor; left as the words
    // joined by commas, with a comma at the end.
    QString QueryText;
    // The query's words in query order, repeats kept.
    QStringList QueryWords;

    // Splits QueryText into QueryWords (query/querytext.h gives the rule).
    void btnProcessString();
};

}  // namespace kv
