// A peer of the preview drawn with cairo and its FreeType font back end: the same near-white
// background, shadow, outlined page and staggered grid of the number text clipped to the inside of
// the page, with the geometry the plug-in uses for the default paper. It exists to put the
// plug-in's paint time next to that of a mainstream 2D library doing the same work.
#ifndef PVW_BENCH_CAIRO_PEER_H
#define PVW_BENCH_CAIRO_PEER_H

#include <string>

namespace pvw::bench {

struct PeerColour {
    double red, green, blue;  // 0 to 1
};

// Draws one picture of width × height pixels into a new image surface and returns the number of
// text copies drawn. When pngPath is not empty, the picture is also written there.
int PaintCairoPeer(int width, int height, const std::string& text, PeerColour textColour,
                   const std::string& pngPath = "");

}  // namespace pvw::bench

#endif  // PVW_BENCH_CAIRO_PEER_H
