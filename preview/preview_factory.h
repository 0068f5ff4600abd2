// Makes the object behind the host's handle. A separate unit, so that a test build of the library
// can hand out a derived object instead.
#ifndef PVW_PREVIEW_PREVIEW_FACTORY_H
#define PVW_PREVIEW_PREVIEW_FACTORY_H

#include "preview/preview_image.h"

// Allocates and constructs a new object; throws on failure.
PreviewImage* NewPreviewImage();

#endif  // PVW_PREVIEW_PREVIEW_FACTORY_H
