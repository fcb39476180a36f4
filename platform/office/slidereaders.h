// Our readers of presentations: the outline text of each slide of a .pptx,
// .odp or .ppt file. Internal to platform/office.
#pragma once

#include "platform/office/package.h"
#include "platform/office/powerpointserver.h"

namespace kv::office {

// Each throws UnreadableDocument when the presentation cannot be read.
QList<SlideText> presentationPackageSlides(ZipPackage& package);
QList<SlideText> openDocumentSlides(ZipPackage& package);
QList<SlideText> binaryPresentationSlides(const QString& hostPath);

}  // namespace kv::office
