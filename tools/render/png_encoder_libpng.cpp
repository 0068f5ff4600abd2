// The PNG encoder of the platform-layer build: libpng.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/render/png_encoder.h"

namespace pvw::render {

namespace {

struct PngErrorState {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything between setjmp and a longjmp from libpng is plain C data: no C++ object with a
// destructor is created in this frame after setjmp, so jumping back skips nothing. Returns false
// with state.message set when libpng failed.
bool EncodeRows(std::FILE* file, const host::HostBitmap& canvas, int zoom, unsigned char* row,
                PngErrorState& state) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto width = static_cast<png_uint_32>(canvas.width()) * static_cast<png_uint_32>(zoom);
    const auto height = static_cast<png_uint_32>(canvas.height()) * static_cast<png_uint_32>(zoom);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height(); ++y) {
        ExpandRow(canvas, y, zoom, ChannelOrder::Rgb, row);
        for (int repeat = 0; repeat < zoom; ++repeat) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(std::FILE* file, const host::HostBitmap& canvas, int zoom, std::string& reason) {
    std::vector<unsigned char> row(static_cast<std::size_t>(canvas.width()) *
                                   static_cast<std::size_t>(zoom) * 3);
    PngErrorState state{};
    const bool written = EncodeRows(file, canvas, zoom, row.data(), state);
    if (!written) reason = state.message;
    return written;
}

}  // namespace pvw::render
