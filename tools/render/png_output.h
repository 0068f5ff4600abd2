// Writes the host bitmap as an 8-bit RGB PNG with libpng, optionally enlarged.
#ifndef PVW_TOOLS_RENDER_PNG_OUTPUT_H
#define PVW_TOOLS_RENDER_PNG_OUTPUT_H

#include <string>

#include "tools/host/host_bitmap.h"

namespace pvw::render {

// Writes canvas to path ("-" is standard output), each pixel repeated zoom × zoom times
// (nearest-neighbour enlargement). Throws a RenderError (OutputFailure) when the file cannot be
// written; a file left half-written is removed.
void WritePng(const host::HostBitmap& canvas, int zoom, const std::string& path);

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_PNG_OUTPUT_H
