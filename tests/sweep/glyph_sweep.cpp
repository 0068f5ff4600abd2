// The glyph sweep: a face realized as the preview realizes it, at every pixel height of a range,
// measured and drawn glyph by glyph. The same source builds against this layer and, with
// MinGW-w64, against Windows' gdi32, so both sides make exactly the same calls; sweep.py runs the
// two and compares what they wrote.
//
//   glyph_sweep OUT FACE FIRST LAST [full|sample]
//
// FACE is "western" or "japanese", the preview's two faces ("Arial" and "ＭＳ Ｐゴシック", its own
// names), or any other face name in ASCII (a command line reaches a Windows program in its ANSI
// code page). Each size asks for the face as the preview does: lfHeight −size, FW_NORMAL,
// DEFAULT_QUALITY, the character set the preview's font catalog chooses (asked=), everything else
// zero. The system's font smoothing decides the rest, as it does for the preview, and the user's
// locale the character set (the preview asks for the Japanese face under a Japanese user
// interface). "sample" measures and draws fewer characters (the number
// texts' own and a few more).
//
// OUT.txt gets one line a record; OUT.ink the pixels the records point to:
//   label LABEL TEXT                 (once for each number text, before the sizes)
//   font SIZE asked=C charset=C height= ascent= descent= internal= external= average= maximum=
//   face=NAME char SIZE U+XXXX glyph=G advance=A text SIZE LABEL extent=CXxCY      (LABEL: T and
//   the number text's place in the list) ink SIZE KEY box=LEFT,TOP,RIGHT,BOTTOM offset=BYTE
// An ink record's box is where the drawing changed the white canvas (empty: all four 0); its
// pixels lie in OUT.ink from offset on, rows top first, each a 32-bit little-endian 0x00RRGGBB. A
// glyph is drawn with its cell's top-left corner at (2 × SIZE + 16, SIZE + 16), as the preview
// draws each copy of the number, with ExtTextOutW and ETO_GLYPH_INDEX, black on white.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preview/text/font_selection.h"
#include "preview/text/glyph_text.h"
#include "preview/text/wide.h"
#include "tools/host/host_bitmap.h"
#include "tools/host/text_encoding.h"

namespace {

WideString FromUtf8(const std::string& text) {
    std::size_t bad = 0;
    return pvw::host::Utf8ToUtf16(text, bad).value_or(WideString());
}

std::string ToUtf8(const WideString& text) {
    std::size_t bad = 0;
    return pvw::host::Utf16ToUtf8(text, bad).value_or("?");
}

// The characters measured and drawn one by one.
std::vector<char16_t> Characters(bool sample) {
    std::vector<char16_t> characters;
    if (sample) {
        for (char c : std::string("0123456789-ABHNabmsuy.")) characters.push_back(c);
        for (char16_t c : std::u16string(u"０５９あア番号")) characters.push_back(c);
        return characters;
    }
    for (char16_t c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
    for (char16_t c = 0xFF10; c <= 0xFF19; ++c) characters.push_back(c);
    for (char16_t c : std::u16string(u"あいうのんアイウノンー番号日本語秘密"))
        characters.push_back(c);
    return characters;
}

// Number texts as the preview is given them: digits, letters with digits and a hyphen, Japanese.
const char* const kTexts[] = {
    "0012345",     "0123456789",         "AB-0012345",           "No. 12-3456",
    "Wm-1974-abc", "秘密番号１２３４５", "ナンバー００１２－３", "番号-0012345",
};

class Sweep {
  public:
    Sweep(FILE* text, FILE* ink, pvw::host::HostBitmap& canvas)
        : text_(text), ink_(ink), canvas_(canvas) {}

    // Draws with `draw` on a white area of width × height at the canvas's corner, and records what
    // changed.
    template <typename Draw>
    void Ink(int size, const std::string& key, int width, int height, Draw draw) {
        width = std::min(width, canvas_.width());
        height = std::min(height, canvas_.height());
        for (int y = 0; y < height; ++y) std::fill_n(canvas_.Row(y), width, 0x00FFFFFFu);
        draw();
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = canvas_.Row(y);
            for (int x = 0; x < width; ++x) {
                if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        if (right == 0) left = top = 0;
        std::fprintf(text_, "ink %d %s box=%d,%d,%d,%d offset=%lld\n", size, key.c_str(), left, top,
                     right, bottom, static_cast<long long>(offset_));
        std::vector<uint32_t> row;
        row.reserve(static_cast<size_t>(std::max(0, right - left)));
        for (int y = top; y < bottom; ++y) {
            row.clear();
            const uint32_t* pixels = canvas_.Row(y);
            for (int x = left; x < right; ++x) row.push_back(pixels[x] & 0x00FFFFFFu);
            std::fwrite(row.data(), sizeof(uint32_t), row.size(), ink_);
            offset_ += static_cast<int64_t>(row.size() * sizeof(uint32_t));
        }
    }

  private:
    FILE* text_;
    FILE* ink_;
    pvw::host::HostBitmap& canvas_;
    int64_t offset_ = 0;
};

// The one glyph a character shapes to, as the preview's placement call gives it; -1 for none.
int GlyphOf(HDC dc, char16_t character) {
    WORD glyphs[2] = {};
    GCP_RESULTSW request{};
    request.lStructSize = sizeof request;
    request.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
    request.nGlyphs = 2;
    const WCHAR text[1] = {static_cast<WCHAR>(character)};
    if (GetCharacterPlacementW(dc, text, 1, 0, &request, GCP_GLYPHSHAPE) == 0) return -1;
    return request.nGlyphs == 1 ? glyphs[0] : -1;
}

// Measures and draws every size from first to last, writing the records.
bool Record(pvw::host::HostBitmap& canvas, FILE* text, FILE* ink, const WideString& face,
            BYTE charset, int first, int last, const std::vector<char16_t>& characters,
            const std::vector<WideString>& texts) {
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    Sweep sweep(text, ink, canvas);
    for (int size = first; size <= last; ++size) {
        LOGFONTW request{};
        request.lfHeight = -size;
        request.lfWeight = FW_NORMAL;
        request.lfCharSet = charset;
        request.lfQuality = DEFAULT_QUALITY;
        std::copy(face.begin(), face.end(), request.lfFaceName);
        HFONT font = CreateFontIndirectW(&request);
        if (font == nullptr) return false;
        HGDIOBJ displacedFont = SelectObject(canvas.dc(), font);

        WCHAR realized[LF_FACESIZE] = {};
        GetTextFaceW(canvas.dc(), LF_FACESIZE, realized);
        TEXTMETRICW metrics{};
        GetTextMetricsW(canvas.dc(), &metrics);
        std::fprintf(
            text,
            "font %d asked=%d charset=%d height=%ld ascent=%ld descent=%ld internal=%ld "
            "external=%ld average=%ld maximum=%ld face=%s\n",
            size, charset, GetTextCharset(canvas.dc()), static_cast<long>(metrics.tmHeight),
            static_cast<long>(metrics.tmAscent), static_cast<long>(metrics.tmDescent),
            static_cast<long>(metrics.tmInternalLeading),
            static_cast<long>(metrics.tmExternalLeading), static_cast<long>(metrics.tmAveCharWidth),
            static_cast<long>(metrics.tmMaxCharWidth), ToUtf8(WideString(realized)).c_str());

        const int x = 2 * size + 16;
        const int y = size + 16;
        for (char16_t character : characters) {
            const int glyph = GlyphOf(canvas.dc(), character);
            SIZE advance{};
            WORD index = static_cast<WORD>(glyph);
            if (glyph >= 0) GetTextExtentPointI(canvas.dc(), &index, 1, &advance);
            char key[16];
            std::snprintf(key, sizeof key, "U+%04X", static_cast<unsigned>(character));
            std::fprintf(text, "char %d %s glyph=%d advance=%ld\n", size, key, glyph,
                         static_cast<long>(advance.cx));
            if (glyph < 0) continue;
            sweep.Ink(size, key, 6 * size + 32, 3 * size + 32, [&] {
                ExtTextOutW(canvas.dc(), x, y, ETO_GLYPH_INDEX, nullptr,
                            reinterpret_cast<LPCWSTR>(&index), 1, nullptr);
            });
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            const SIZE extent = MeasureGlyphText(canvas.dc(), texts[i]);
            std::fprintf(text, "text %d T%zu extent=%ldx%ld\n", size, i,
                         static_cast<long>(extent.cx), static_cast<long>(extent.cy));
            const int width = static_cast<int>(texts[i].size() + 4) * size + 64;
            sweep.Ink(size, "T" + std::to_string(i), width, 3 * size + 32,
                      [&] { DrawGlyphText(canvas.dc(), x, y, texts[i]); });
        }
        SelectObject(canvas.dc(), displacedFont);
        DeleteObject(font);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: glyph_sweep OUT FACE FIRST LAST [full|sample]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string faceArgument = argv[2];
    const WideString face = faceArgument == "western"    ? DefaultFaceName
                            : faceArgument == "japanese" ? JapaneseFaceName
                                                         : FromUtf8(faceArgument);
    const int first = std::atoi(argv[3]);
    const int last = std::atoi(argv[4]);
    const bool sample = argc > 5 && std::strcmp(argv[5], "sample") == 0;
    if (face.empty() || face.size() >= LF_FACESIZE || first < 1 || last < first || last > 1000) {
        std::fprintf(stderr, "glyph_sweep: bad face or sizes\n");
        return 2;
    }
    FILE* text = std::fopen((out + ".txt").c_str(), "wb");
    FILE* ink = std::fopen((out + ".ink").c_str(), "wb");
    if (text == nullptr || ink == nullptr) return 3;

    // The character set the preview would ask for, from its own catalog.
    BYTE charset = 0;
    {
        FontCatalog catalog;
        catalog.Load();
        charset = catalog.GetCharset(face);
    }
    std::vector<WideString> texts;
    for (const char* number : kTexts) texts.push_back(FromUtf8(number));
    const std::vector<char16_t> characters = Characters(sample);
    size_t longest = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        longest = std::max(longest, texts[i].size());
        std::fprintf(text, "label T%zu %s\n", i, kTexts[i]);
    }

    try {
        // Wide enough for the longest number text at the largest size, pen and overhang included.
        pvw::host::HostBitmap canvas(static_cast<int>(longest + 4) * last + 64, 3 * last + 32);
        if (!Record(canvas, text, ink, face, charset, first, last, characters, texts)) return 5;
    } catch (const pvw::host::HostBitmapError&) {
        return 4;
    }
    const bool written = std::fclose(text) == 0;
    return std::fclose(ink) == 0 && written ? 0 : 3;
}
