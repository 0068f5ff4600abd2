#include "shaping.h"

#include <algorithm>
#include <cstdint>

#include "unicode.h"

namespace pvw::text {

namespace {

// What GetCharacterPlacementW without GCP_USEKERNING and GCP_LIGATE gives: glyphs in logical
// order, neither kerned nor ligated.
const hb_feature_t kShapingFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

// The one buffer of the layer, made again when memory ran out the last time: a failure is never
// remembered. Null when it cannot be had. Caller holds the engine lock.
hb_buffer_t* ShapingBuffer() {
    static HbBufferOwner* const buffer = new HbBufferOwner;
    if (*buffer == nullptr || !hb_buffer_allocation_successful(buffer->get())) {
        buffer->reset(hb_buffer_create());
    }
    return hb_buffer_allocation_successful(buffer->get()) ? buffer->get() : nullptr;
}

}  // namespace

void ShapeText(const FaceSource& source, const WCHAR* text, size_t length, ShapedRun& run) {
    run.glyphs.clear();
    run.clusters.clear();
    run.width = 0;
    const size_t units = std::min<size_t>(length, INT32_MAX / 2);
    if (hb_buffer_t* buffer = ShapingBuffer()) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text),
                            static_cast<int>(units), 0, static_cast<int>(units));
        hb_buffer_guess_segment_properties(buffer);
        // Logical order: GetCharacterPlacementW reorders only when GCP_REORDER asks for it.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_shape(source.shaper.get(), buffer, kShapingFeatures, std::size(kShapingFeatures));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        if (hb_buffer_allocation_successful(buffer)) {
            run.glyphs.reserve(count);
            run.clusters.reserve(count);
            for (unsigned i = 0; i < count; ++i) {
                run.glyphs.push_back(
                    info[i].codepoint <= 0xFFFFu ? static_cast<WORD>(info[i].codepoint) : WORD{0});
                run.clusters.push_back(info[i].cluster);
            }
            return;
        }
        run.glyphs.clear();
        run.clusters.clear();
    }
    // Without HarfBuzz: one glyph per character from the font's Unicode cmap.
    const FTC_CMapCache cmaps = TheFaceCaches().cmaps;
    for (size_t i = 0; i < units;) {
        const size_t start = i;
        const char32_t character = NextCodePoint(text, units, i);
        const FT_UInt glyph =
            cmaps == nullptr
                ? 0
                : FTC_CMapCache_Lookup(cmaps, const_cast<FaceSource*>(&source), -1, character);
        run.glyphs.push_back(glyph <= 0xFFFFu ? static_cast<WORD>(glyph) : WORD{0});
        run.clusters.push_back(static_cast<uint32_t>(start));
    }
}

ShapedRuns::ShapedRuns() : short_(64), long_(1) {}

}  // namespace pvw::text
