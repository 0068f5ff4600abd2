// Whole paints as a hostile host asks for them, through the loaded plug-in: settings under the
// preview's keys and others, values of any UTF-16 (lone surrogates, controls, characters no font
// has, very long texts), numbers huge, tiny, negative, not a number, infinite or in hex; many
// nodes, nodes without key or value; targets of any size up to a bound, of each bit depth, top-down
// or bottom-up, or no bitmap of the host's at all; a host DC with its own pen, brush, font, colours
// and clip; the user's locale, UI language and screen resolution changed; up to three paints on one
// object. After each paint the host's DC state and the live GDI objects must be as the rules say,
// the result must be 1 exactly when a node was usable, and a paint that returns 0 draws nothing.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tests/fuzz/hostile_host.h"
#include "tools/host/plugin_library.h"

namespace {

using fuzz::Check;
using fuzz::DcState;
using fuzz::GdiCounts;
using fuzz::Text;

// Each side of the host's bitmap is at most this many pixels, a large preview window: a paint's
// cost grows with the area, and the fuzzer is better served by many paints than by huge ones.
constexpr unsigned kMaxSide = 640;
// A repeated value holds at most this many code units. A number text costs about linearly in its
// length: at this length an ordinary paint takes up to about two seconds under the sanitizers, so
// that the per-input timeout of scripts/fuzz.sh still tells a paint that does far more work than
// its text calls for from a merely long one.
constexpr std::size_t kMaxRepeatedUnits = 1 << 14;

const Text kKeys[] = {u"secretnumbering_number",
                      u"secretnumbering_color",
                      u"secretnumbering_density",
                      u"secretnumbering_size",
                      u"documentsize_x",
                      u"documentsize_y",
                      u"orientation",
                      u"documentsize",
                      u"printsize",
                      u"Orientation",
                      u""};

const Text kValues[] = {
    // Words of the preview's settings, and near misses.
    u"black", u"red", u"green", u"blue", u"cyan", u"magenta", u"yellow", u"Blue", u"light",
    u"middle", u"littledark", u"dark", u"small", u"large", u"landscape", u"portrait", u"on", u"off",
    u"",
    // Numbers: ordinary paper, decimal separators of either kind, and the extremes.
    u"21000", u"29700", u"8500", u"5500", u"42000,5", u"42000.5", u"1,5", u"0", u"-0", u"-21000",
    u"1", u"2147483647", u"2147483648", u"-2147483649", u"9999999999999999999999", u"1e308",
    u"-1e308", u"1e309", u"4.9e-324", u"1e-320", u"nan", u"NaN", u"-nan", u"inf", u"-inf",
    u"infinity", u"0x1F4", u"0X7fffffff", u"0x1p+1023", u" 21000", u"21000 ", u"+21000", u"\t7",
    // Number texts: characters no font has, controls, scripts far from a Western face.
    u"0012345", u"\u6f22\u5b57\u756a\u53f7", u"\U0001F600\U0001F4A9",
    u"\u0627\u0644\u0639\u062f\u062f", u"\u200b\u200d\u2028", u"\x01\x1b\x7f",
    u"\ufeff\ufffe\uffff", u"a\u0301\u0302\u0303"};

// The bit depths a host may select; the platform layer refuses those it cannot make, and the host
// then paints into its DC's stock bitmap.
const WORD kBitDepths[] = {32, 24, 16, 8, 4, 1};

const char* const kLocales[] = {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"};
const char* const kLanguages[] = {"", "en_US", "ja_JP", "de_DE"};
const char* const kScreenDpi[] = {"96", "120", "144", "72", "1", "9600"};

// With PVW_FUZZ_DESCRIBE set, each input is told on standard error as it is read: how to see what
// a kept input (a slow one, say) asks of the plug-in.
bool describe = false;

void Describe(const char* what, const Text& text) {
    if (!describe) return;
    std::fprintf(stderr, "  %s (%zu units):", what, text.size());
    for (std::size_t i = 0; i < text.size() && i < 24; ++i) {
        std::fprintf(stderr, " %04X", static_cast<unsigned>(text[i]));
    }
    std::fprintf(stderr, "%s\n", text.size() > 24 ? " ..." : "");
}

// A DIB section of the host's own, or, when the platform refuses its format, no bitmap of its own.
class HostTarget {
  public:
    HostTarget(unsigned width, unsigned height, WORD bitDepth, bool bottomUp)
        : bitDepth_(bitDepth) {
        dc_ = CreateCompatibleDC(nullptr);
        Check(dc_ != nullptr, "the host's memory DC can be made");
        info_.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* info = reinterpret_cast<BITMAPINFO*>(info_.data());
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = static_cast<LONG>(width);
        info->bmiHeader.biHeight =
            bottomUp ? static_cast<LONG>(height) : -static_cast<LONG>(height);
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = bitDepth;
        info->bmiHeader.biCompression = BI_RGB;
        // A grey ramp for the palette depths.
        const unsigned colours = bitDepth <= 8 ? 1u << bitDepth : 0u;
        for (unsigned i = 0; i < colours; ++i) {
            const auto grey = static_cast<BYTE>(colours > 1 ? i * 255 / (colours - 1) : 0);
            info->bmiColors[i] = RGBQUAD{grey, grey, grey, 0};
        }
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap_ != nullptr && bits != nullptr) {
            bits_ = static_cast<std::uint8_t*>(bits);
            bytes_ = static_cast<std::size_t>((width * bitDepth + 31) / 32 * 4) * height;
            std::memset(bits_, 0x5A, bytes_);
            displaced_ = SelectObject(dc_, bitmap_);
        }
    }
    ~HostTarget() {
        if (displaced_ != nullptr) SelectObject(dc_, displaced_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HostTarget(const HostTarget&) = delete;
    HostTarget& operator=(const HostTarget&) = delete;

    HDC dc() const { return dc_; }
    // The top-left pixel as the host reads it back, for a target of the host's own without a
    // palette; nullopt otherwise. (On a palette target the colour a paint leaves depends on how
    // the palette is matched, which is the platform's business.)
    std::optional<COLORREF> TopLeft() const {
        if (bits_ == nullptr || bitDepth_ < 16) return std::nullopt;
        return GetPixel(dc_, 0, 0);
    }
    // What the host reads back from a target of this format after setting a pixel to color.
    static COLORREF AsStored(WORD bitDepth, COLORREF color) {
        const HostTarget sample(1, 1, bitDepth, false);
        SetPixel(sample.dc(), 0, 0, color);
        return GetPixel(sample.dc(), 0, 0);
    }
    std::vector<std::uint8_t> Pixels() const {
        GdiFlush();
        return bits_ != nullptr ? std::vector<std::uint8_t>(bits_, bits_ + bytes_)
                                : std::vector<std::uint8_t>();
    }

  private:
    HDC dc_ = nullptr;
    std::vector<std::uint8_t> info_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    std::size_t bytes_ = 0;
    WORD bitDepth_;
};

// The host's own drawing state on its DC, made before the paint and put back after it.
class HostDrawingState {
  public:
    HostDrawingState(HDC dc, fuzz::InputReader& input) : dc_(dc) {
        const unsigned flags = input.Byte();
        SetTextColor(dc, input.Word() & 0xFFFFFF);
        SetBkColor(dc, input.Word() & 0xFFFFFF);
        SetBkMode(dc, (flags & 1) != 0 ? OPAQUE : TRANSPARENT);
        SetTextAlign(dc, (flags & 2) != 0 ? TA_BASELINE | TA_CENTER : TA_TOP | TA_LEFT);
        clipped_ = (flags & 4) != 0;
        if (clipped_) {
            const int left = static_cast<std::int16_t>(input.Unit());
            const int top = static_cast<std::int16_t>(input.Unit());
            const int right = static_cast<std::int16_t>(input.Unit());
            const int bottom = static_cast<std::int16_t>(input.Unit());
            HRGN clip = CreateRectRgn(left, top, right, bottom);
            SelectClipRgn(dc, clip);
            DeleteObject(clip);  // the DC keeps a copy
        }
        if ((flags & 8) != 0) {
            pen_ = CreatePen(PS_SOLID, 3, 0x00FF00);
            brush_ = CreateSolidBrush(0x0000FF);
            LOGFONTW font{};
            font.lfHeight = -12;
            std::copy_n(u"Liberation Serif", 17, font.lfFaceName);
            font_ = CreateFontIndirectW(&font);
            oldPen_ = SelectObject(dc, pen_);
            oldBrush_ = SelectObject(dc, brush_);
            oldFont_ = SelectObject(dc, font_);
        }
    }
    ~HostDrawingState() {
        SelectClipRgn(dc_, nullptr);
        if (pen_ != nullptr) {
            SelectObject(dc_, oldPen_);
            SelectObject(dc_, oldBrush_);
            SelectObject(dc_, oldFont_);
            DeleteObject(pen_);
            DeleteObject(brush_);
            DeleteObject(font_);
        }
    }
    HostDrawingState(const HostDrawingState&) = delete;
    HostDrawingState& operator=(const HostDrawingState&) = delete;

    bool clipped() const { return clipped_; }

  private:
    HDC dc_;
    bool clipped_ = false;
    HGDIOBJ pen_ = nullptr, brush_ = nullptr, font_ = nullptr;
    HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
};

Text PickValue(fuzz::InputReader& input) {
    const unsigned selector = input.Byte();
    switch (selector % 4) {
        case 0:
            return input.Units(input.Byte());
        case 1: {
            // A short piece repeated: very long number texts and numbers of many digits.
            const Text piece = input.Units(1 + input.Byte() % 8);
            const std::size_t times = input.Unit();
            Text text;
            while (!piece.empty() && text.size() + piece.size() <= kMaxRepeatedUnits &&
                   times > text.size() / piece.size()) {
                text += piece;
            }
            return text;
        }
        default: {
            // A word or number of the table, sometimes with fuzzed units after it.
            Text text = kValues[input.Byte() % std::size(kValues)];
            if (selector & 0x80) text += input.Units(input.Byte() % 4);
            return text;
        }
    }
}

// Builds one settings list; true when a node has both a key and a value.
bool ReadList(fuzz::InputReader& input, fuzz::HostList& list) {
    bool usable = false;
    const unsigned count = input.Byte();
    for (unsigned i = 0; i < count && !input.empty(); ++i) {
        const unsigned kind = input.Byte();
        const WCHAR* key = nullptr;
        if ((kind & 3) == 1) key = list.String(input.Units(input.Byte() % 32));
        if ((kind & 3) >= 2) key = list.String(kKeys[input.Byte() % std::size(kKeys)]);
        const WCHAR* value = nullptr;
        if ((kind & 4) == 0) {
            const Text text = PickValue(input);
            value = list.String(text);
            if (key != nullptr) Describe("key", fuzz::UpToTerminator(key));
            Describe(key != nullptr ? "value" : "value without key", text);
        }
        list.Add(key, value);
        usable = usable || (key != nullptr && value != nullptr);
    }
    return usable;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("FONTCONFIG_FILE", PVW_CHECK_FONTCONFIG, 0);
    describe = std::getenv("PVW_FUZZ_DESCRIBE") != nullptr;
    fuzz::Plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);

    // The user's settings, read by the plug-in at each paint.
    const unsigned environment = input.Byte();
    setenv("LANG", kLocales[environment % 4], 1);
    setenv("LANGUAGE", kLanguages[(environment >> 2) % 4], 1);
    setenv("PVW_SCREEN_DPI", kScreenDpi[(environment >> 4) % std::size(kScreenDpi)], 1);

    const GdiCounts atStart = GdiCounts::Now();
    {
        const pvw::host::PreviewObject object(fuzz::Plugin());
        const unsigned paints = 1 + input.Byte() % 3;
        for (unsigned paint = 0; paint < paints; ++paint) {
            // A new target for each paint: the object's canvas follows the host's bitmap.
            const unsigned width = input.Below(kMaxSide + 1);
            const unsigned height = input.Below(kMaxSide + 1);
            const unsigned format = input.Byte();
            const GdiCounts beforeHost = GdiCounts::Now();
            const WORD bitDepth = kBitDepths[(format >> 1) % std::size(kBitDepths)];
            HostTarget target(width, height, bitDepth, (format & 1) != 0);
            if (describe) {
                std::fprintf(stderr, "paint %u: %ux%u, %u bits, %s; LANG=%s LANGUAGE=%s dpi %s\n",
                             paint + 1, width, height, unsigned{bitDepth},
                             (format & 1) != 0 ? "bottom-up" : "top-down", std::getenv("LANG"),
                             std::getenv("LANGUAGE"), std::getenv("PVW_SCREEN_DPI"));
            }
            HostDrawingState drawing(target.dc(), input);
            // Live without the object: what was there at the start and what the host made now.
            const GdiCounts withoutObject = fuzz::Grown(atStart, beforeHost, GdiCounts::Now());
            fuzz::HostList list;
            const bool usable = ReadList(input, list);

            const DcState state = DcState::Of(target.dc());
            const std::vector<std::uint8_t> pixels = target.Pixels();
            const int result = object.Paint(list.list(), target.dc());
            Check(result == (usable ? 1 : 0), "a paint returns 1 exactly when a node is usable");
            if (result == 0) {
                Check(target.Pixels() == pixels, "a paint that returns 0 draws nothing");
            }
            // The page and its shadow start ten pixels in from the top edge (upright paper) or
            // the left edge (landscape), so on a target of 32 pixels or more each way the top-left
            // pixel of a finished paint is the image area's background. (On a smaller one the
            // page's far edge may lie before its near edge, and the page rectangle then reaches
            // the image's edge.)
            if (result == 1 && !drawing.clipped() && width >= 32 && height >= 32) {
                if (const auto pixel = target.TopLeft()) {
                    Check(*pixel == HostTarget::AsStored(bitDepth, 0xFEFEFE),
                          "the top-left pixel is the background");
                }
            }
            Check(DcState::Of(target.dc()) == state, "the host's DC keeps its state");
            // Counted from before the object was made: a canvas that a later paint failed to
            // replace, or one replaced without the old one going, shows as a second bitmap.
            fuzz::CheckOnlyTheCanvasOutlivesThePaint(withoutObject, GdiCounts::Now());
        }
    }
    Check(GdiCounts::Now() == atStart, "nothing outlives the object and the host's targets");
    return 0;
}
