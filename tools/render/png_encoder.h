// The PNG encoder behind WritePng. There are two, chosen by the build: libpng where the host runs
// on the platform layer, the Windows Imaging Component on Windows. Both write the same picture (an
// 8-bit RGB PNG of the host bitmap, each pixel repeated zoom × zoom times); opening, flushing and
// removing the file is WritePng's, shared by both.
#ifndef PVW_TOOLS_RENDER_PNG_ENCODER_H
#define PVW_TOOLS_RENDER_PNG_ENCODER_H

#include <cstdio>
#include <string>

#include "tools/host/host_bitmap.h"

namespace pvw::render {

// The byte order of one pixel in the rows an encoder takes.
enum class ChannelOrder { Rgb, Bgr };

// Writes row y of canvas, enlarged zoom times across, as 3 bytes a pixel into out, which holds
// canvas.width() × zoom × 3 bytes. The enlargement down is the encoder's (it writes the row zoom
// times).
void ExpandRow(const host::HostBitmap& canvas, int y, int zoom, ChannelOrder order,
               unsigned char* out);

// Encodes canvas enlarged zoom times into file, which is open for binary writing. Returns false
// with reason set when the encoder failed; the caller flushes, closes and removes the file.
bool EncodePng(std::FILE* file, const host::HostBitmap& canvas, int zoom, std::string& reason);

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_PNG_ENCODER_H
