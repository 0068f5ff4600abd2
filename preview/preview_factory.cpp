/*
 * Hands the caller an owned preview object, without canvas until first Paint.
 */
#include "preview/preview_factory.h"

PreviewImage* NewPreviewImage() { return new PreviewImage(); }
