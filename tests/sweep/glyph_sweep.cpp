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

namespace {

WideString FromUtf8(const std::string& text) {
    WideString wide;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<WCHAR>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<WCHAR>(code));
        }
    }
    return wide;
}

std::string ToUtf8(const WideString& wide) {
    std::string text;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t code = static_cast<char16_t>(wide[i]);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < wide.size()) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        }
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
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

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ displaced = nullptr;
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

bool MakeCanvas(Canvas& canvas, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    canvas.dc = CreateCompatibleDC(nullptr);
    canvas.bitmap = CreateDIBSection(canvas.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas.dc == nullptr || canvas.bitmap == nullptr || bits == nullptr) return false;
    canvas.displaced = SelectObject(canvas.dc, canvas.bitmap);
    canvas.pixels = static_cast<uint32_t*>(bits);
    canvas.width = width;
    canvas.height = height;
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    return true;
}

class Sweep {
  public:
    Sweep(FILE* text, FILE* ink, Canvas& canvas) : text_(text), ink_(ink), canvas_(canvas) {}

    // Draws with `draw` on a white area of width × height, and records what changed.
    template <typename Draw>
    void Ink(int size, const std::string& key, int width, int height, Draw draw) {
        width = std::min(width, canvas_.width);
        height = std::min(height, canvas_.height);
        for (int y = 0; y < height; ++y) {
            std::fill_n(canvas_.pixels + static_cast<size_t>(y) * canvas_.width, width,
                        0x00FFFFFFu);
        }
        draw();
        GdiFlush();
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = canvas_.pixels + static_cast<size_t>(y) * canvas_.width;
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
            const uint32_t* pixels = canvas_.pixels + static_cast<size_t>(y) * canvas_.width;
            for (int x = left; x < right; ++x) row.push_back(pixels[x] & 0x00FFFFFFu);
            std::fwrite(row.data(), sizeof(uint32_t), row.size(), ink_);
            offset_ += static_cast<int64_t>(row.size() * sizeof(uint32_t));
        }
    }

  private:
    FILE* text_;
    FILE* ink_;
    Canvas& canvas_;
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

    Canvas canvas;
    if (!MakeCanvas(canvas, static_cast<int>(longest + 4) * last + 64, 3 * last + 32)) return 4;
    Sweep sweep(text, ink, canvas);
    for (int size = first; size <= last; ++size) {
        LOGFONTW request{};
        request.lfHeight = -size;
        request.lfWeight = FW_NORMAL;
        request.lfCharSet = charset;
        request.lfQuality = DEFAULT_QUALITY;
        std::copy(face.begin(), face.end(), request.lfFaceName);
        HFONT font = CreateFontIndirectW(&request);
        if (font == nullptr) return 5;
        HGDIOBJ displacedFont = SelectObject(canvas.dc, font);

        WCHAR realized[LF_FACESIZE] = {};
        GetTextFaceW(canvas.dc, LF_FACESIZE, realized);
        TEXTMETRICW metrics{};
        GetTextMetricsW(canvas.dc, &metrics);
        std::fprintf(
            text,
            "font %d asked=%d charset=%d height=%ld ascent=%ld descent=%ld internal=%ld "
            "external=%ld average=%ld maximum=%ld face=%s\n",
            size, charset, GetTextCharset(canvas.dc), static_cast<long>(metrics.tmHeight),
            static_cast<long>(metrics.tmAscent), static_cast<long>(metrics.tmDescent),
            static_cast<long>(metrics.tmInternalLeading),
            static_cast<long>(metrics.tmExternalLeading), static_cast<long>(metrics.tmAveCharWidth),
            static_cast<long>(metrics.tmMaxCharWidth), ToUtf8(WideString(realized)).c_str());

        const int x = 2 * size + 16;
        const int y = size + 16;
        for (char16_t character : characters) {
            const int glyph = GlyphOf(canvas.dc, character);
            SIZE advance{};
            WORD index = static_cast<WORD>(glyph);
            if (glyph >= 0) GetTextExtentPointI(canvas.dc, &index, 1, &advance);
            char key[16];
            std::snprintf(key, sizeof key, "U+%04X", static_cast<unsigned>(character));
            std::fprintf(text, "char %d %s glyph=%d advance=%ld\n", size, key, glyph,
                         static_cast<long>(advance.cx));
            if (glyph < 0) continue;
            sweep.Ink(size, key, 6 * size + 32, 3 * size + 32, [&] {
                ExtTextOutW(canvas.dc, x, y, ETO_GLYPH_INDEX, nullptr,
                            reinterpret_cast<LPCWSTR>(&index), 1, nullptr);
            });
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            const SIZE extent = MeasureGlyphText(canvas.dc, texts[i]);
            std::fprintf(text, "text %d T%zu extent=%ldx%ld\n", size, i,
                         static_cast<long>(extent.cx), static_cast<long>(extent.cy));
            const int width = static_cast<int>(texts[i].size() + 4) * size + 64;
            sweep.Ink(size, "T" + std::to_string(i), width, 3 * size + 32,
                      [&] { DrawGlyphText(canvas.dc, x, y, texts[i]); });
        }
        SelectObject(canvas.dc, displacedFont);
        DeleteObject(font);
    }
    SelectObject(canvas.dc, canvas.displaced);
    DeleteObject(canvas.bitmap);
    DeleteDC(canvas.dc);
    const bool written = std::fclose(text) == 0;
    return std::fclose(ink) == 0 && written ? 0 : 3;
}
