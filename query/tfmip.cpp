/*
 * Splits QueryText into QueryWords and rewrites QueryText as those words, each followed by a
 * comma.
 */
#include "query/tfmip.h"

#include "query/querytext.h"

namespace kv {

void TfmIP::btnProcessString() {
    if (QueryText.isEmpty())
        return;
    QueryWords = queryWords(QueryText);
    QueryText = QueryWords.join(u',') + u',';
}

}  // namespace kv
