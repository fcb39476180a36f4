/*
 * Holds the progress meter within 0 to 100, so 130 shows as 100, and repaints only when the value
 * changes while the window is shown.
 */
#include "tools/tfmfinishing.h"

namespace kv {

TfmFinishing::TfmFinishing(Modules&) : Module("TfmFinishing") {
    geometry.setSize({clientWidth, clientHeight});
}

void TfmFinishing::setProgress(int percent) {
    const int bounded = qBound(0, percent, 100);
    if (bounded == pbProgress)
        return;
    pbProgress = bounded;
    if (visible())
        repaint();
}

}  // namespace kv
