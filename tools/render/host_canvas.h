// The host's bitmap: a 32-bit top-down DIB section selected into a memory device context, as a
// settings dialog prepares one for the plug-in to paint into. Its pixels are read straight from
// the section's memory.
#ifndef PVW_TOOLS_RENDER_HOST_CANVAS_H
#define PVW_TOOLS_RENDER_HOST_CANVAS_H

#include <windows.h>

#include <cstdint>

namespace pvw::render {

class HostCanvas {
  public:
    // Throws a RenderError (HostFailure) when the device context or the bitmap cannot be made.
    HostCanvas(int width, int height);
    ~HostCanvas();
    HostCanvas(const HostCanvas&) = delete;
    HostCanvas& operator=(const HostCanvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Fills the whole bitmap through GDI, a solid brush and a pen of the same colour.
    void Fill(COLORREF color);

    // Row y, top first: width() pixels of bytes blue, green, red, unused. Flushes GDI first.
    const uint32_t* Row(int y) const;

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
    uint32_t* bits_ = nullptr;
};

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_HOST_CANVAS_H
