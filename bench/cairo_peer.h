// A peer of the preview drawn with cairo and its FreeType font back end: the same near-white
// background, shadow, outlined page and staggered grid of the number text clipped to the inside of
// the page, with the geometry the plug-in uses for the default paper and size. It exists to put the
// plug-in's paint time next to that of a mainstream 2D library doing the same work.
#ifndef PVW_BENCH_CAIRO_PEER_H
#define PVW_BENCH_CAIRO_PEER_H

#include <cstdint>
#include <string>
#include <vector>

namespace pvw::bench {

// What one picture held: the number's em height in pixels, whether its glyphs were grey (else
// bi-level), the text's extent as the grid spaces it, and the copies handed to cairo.
struct PeerPicture {
    int emHeight = 0;
    bool grey = true;
    int textWidth = 0;
    int textHeight = 0;
    int copies = 0;
};

// Draws one picture of width × height pixels into a new image surface, the number in textPixel
// (0x00RRGGBB). When pngPath is not empty, the picture is also written there; when pixels is not
// null, it receives the picture's pixels, top row first, as 0x00RRGGBB.
PeerPicture PaintCairoPeer(int width, int height, const std::string& text, uint32_t textPixel,
                           const std::string& pngPath = "",
                           std::vector<uint32_t>* pixels = nullptr);

}  // namespace pvw::bench

#endif  // PVW_BENCH_CAIRO_PEER_H
