/*
 * Writes a bitmap to a file or to standard output and turns any failure into one exception.
 * WritePng opens the target and lets EncodePng produce the bytes; the encoder calls back into
 * ExpandRow for each source row. The first failure supplies the reason that is reported.
 */
#include "tools/render/png_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/render/png_encoder.h"
#include "tools/render/render_error.h"

namespace pvw::render {

void ExpandRow(const host::HostBitmap& canvas, int y, int zoom, ChannelOrder order,
               unsigned char* out) {
    const uint32_t* source = canvas.Row(y);
    // A 32-bit DIB pixel holds blue, green, red and an unused byte, not alpha.
    const int first = order == ChannelOrder::Rgb ? 16 : 0;
    // Pixel 0x00112233 comes out as 11 22 33 for Rgb and as 33 22 11 for Bgr.
    const int last = order == ChannelOrder::Rgb ? 0 : 16;
    for (int x = 0; x < canvas.width(); ++x) {
        const uint32_t pixel = source[x];
        for (int repeat = 0; repeat < zoom; ++repeat) {
            *out++ = static_cast<unsigned char>(pixel >> first);
            *out++ = static_cast<unsigned char>(pixel >> 8);
            *out++ = static_cast<unsigned char>(pixel >> last);
        }
    }
}

void WritePng(const host::HostBitmap& canvas, int zoom, const std::string& path) {
    const bool toStandardOutput = path == "-";
    std::FILE* file = toStandardOutput ? stdout : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw RenderError(ExitStatus::OutputFailure,
                          "cannot write " + path + ": " + std::strerror(errno));
    }
    std::string reason;
    bool written = EncodePng(file, canvas, zoom, reason);
    // stdio buffers its output, so a full disk may show only at this flush.
    if (written && std::fflush(file) != 0) {
        written = false;
        reason = std::strerror(errno);
    }
    if (written && std::ferror(file) != 0) {
        written = false;
        reason = "write error";
    }
    // fclose comes before the test of written, so the file is closed even after a failure, and the
    // earlier reason is kept.
    if (!toStandardOutput && std::fclose(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (!written) {
        if (!toStandardOutput) std::remove(path.c_str());
        throw RenderError(ExitStatus::OutputFailure, "cannot write " + path + ": " + reason);
    }
}

}  // namespace pvw::render
