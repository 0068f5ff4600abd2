// The text work of one preview paint at 300 × 200: the font catalog's enumeration, the font's
// creation, and a few thousand placements and glyph runs of a 7-character number, most of them
// partly or wholly outside the clip. Run with FONTCONFIG_FILE pointing at the pinned fonts (or the
// machine's own, for a larger catalog).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::u16string fullName;
    std::u16string faceName;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM value) {
    if (type != TRUETYPE_FONTTYPE) return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    reinterpret_cast<std::vector<Entry>*>(value)->push_back({full->elfFullName, font->lfFaceName});
    return 1;
}

LOGFONTW NumberFont(LONG height) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    std::u16string(u"Arial").copy(font.lfFaceName, LF_FACESIZE - 1);
    return font;
}

class Paint {
  public:
    Paint() {
        dc_ = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(screen, 300, 200);
        ReleaseDC(nullptr, screen);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        region_ = CreateRectRgn(21, 11, 279, 179);
    }
    ~Paint() {
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteObject(region_);
        DeleteDC(dc_);
    }
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    // One paint's worth of number runs on the grid the preview lays out: rows H − g apart, copies
    // W − g apart, sweeping beyond the page by the text width plus 20 pixels.
    int Numbers(LONG height) {
        LOGFONTW request = NumberFont(height);
        HFONT font = CreateFontIndirectW(&request);
        HGDIOBJ oldFont = SelectObject(dc_, font);
        SetBkMode(dc_, TRANSPARENT);
        SelectClipRgn(dc_, region_);
        SetTextColor(dc_, 0x3050C0);
        const std::u16string text = u"0001234";
        WCHAR glyphs[8];
        GCP_RESULTSW results{};
        auto place = [&] {
            results = GCP_RESULTSW{};
            results.lStructSize = sizeof(results);
            results.lpGlyphs = glyphs;
            results.nGlyphs = static_cast<UINT>(text.size());
            GetCharacterPlacementW(dc_, text.data(), static_cast<int>(text.size()), 0, &results,
                                   GCP_GLYPHSHAPE);
        };
        place();
        SIZE extent{};
        GetTextExtentPointI(dc_, reinterpret_cast<LPWORD>(glyphs),
                            static_cast<int>(results.nGlyphs), &extent);
        const int columnStep = extent.cx + 1;
        const int rowStep = (extent.cy + 1) * 2;
        int runs = 0;
        for (int grid = 0; grid < 2; ++grid) {
            const int originX = 20 + grid * columnStep / 2;
            const int originY = 10 - extent.cy / 2 + grid * rowStep / 2;
            int start = originX;
            while (start - columnStep > 20 - extent.cx - 20) start -= columnStep;
            for (int x = start; x < 280 + extent.cx + 20; x += columnStep) {
                for (int y = originY; y < 180 + extent.cx + 20; y += rowStep) {
                    place();
                    ExtTextOutW(dc_, x, y, ETO_GLYPH_INDEX, nullptr, glyphs, results.nGlyphs,
                                nullptr);
                    ++runs;
                }
            }
        }
        SelectObject(dc_, oldFont);
        SelectClipRgn(dc_, nullptr);
        DeleteObject(font);
        return runs;
    }

    HDC dc() const { return dc_; }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HRGN region_ = nullptr;
};

void BM_NumberRunsOfOnePaint(benchmark::State& state) {
    Paint paint;
    const LONG height = -static_cast<LONG>(state.range(0));
    int runs = paint.Numbers(height);
    for (auto _ : state) runs = paint.Numbers(height);
    state.counters["runs"] = runs;
}
BENCHMARK(BM_NumberRunsOfOnePaint)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMicrosecond);

// Enumerates the fonts a request names on the screen DC, as often as the benchmark asks.
void EnumerateRepeatedly(benchmark::State& state, const char16_t* face) {
    HDC screen = GetDC(nullptr);
    LOGFONTW request{};
    request.lfCharSet = DEFAULT_CHARSET;
    std::u16string(face).copy(request.lfFaceName, LF_FACESIZE - 1);
    size_t entries = 0;
    for (auto _ : state) {
        std::vector<Entry> collected;
        EnumFontFamiliesExW(screen, &request, Collect, reinterpret_cast<LPARAM>(&collected), 0);
        entries = collected.size();
        benchmark::DoNotOptimize(collected.data());
    }
    ReleaseDC(nullptr, screen);
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_EnumerateAllFonts(benchmark::State& state) { EnumerateRepeatedly(state, u""); }
BENCHMARK(BM_EnumerateAllFonts)->Unit(benchmark::kMicrosecond);

// A named family reports each style with the metrics of its own face, read from its file at the
// call: Liberation Sans has four.
void BM_EnumerateTheStylesOfAFamily(benchmark::State& state) {
    EnumerateRepeatedly(state, u"Liberation Sans");
}
BENCHMARK(BM_EnumerateTheStylesOfAFamily)->Unit(benchmark::kMicrosecond);

void BM_CreateAndFirstUseOfAFont(benchmark::State& state) {
    Paint paint;
    LOGFONTW request = NumberFont(-7);
    for (auto _ : state) {
        HFONT font = CreateFontIndirectW(&request);
        HGDIOBJ old = SelectObject(paint.dc(), font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(paint.dc(), &metrics);
        SelectObject(paint.dc(), old);
        DeleteObject(font);
    }
}
BENCHMARK(BM_CreateAndFirstUseOfAFont)->Unit(benchmark::kMicrosecond);

}  // namespace
