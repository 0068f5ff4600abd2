// Draws one line of text at each font quality and a few sizes and writes the pixels of each case
// to a file of its own (OUT_q<quality>_s<pixels>.rgb: width × height RGB triples, top row first).
// The same source builds for Windows, to run on a real GDI (Wine's), and against this layer, so
// both sides make exactly the same calls; quality_referee.sh compares what they draw.
//
//   quality_referee OUT FACE dark|light|colour|pale|mixed [FONT-FILE]
//
// dark: black text on white; light: white on black; colour: blue on pale yellow; pale: light red
// on white (the preview's light densities); mixed: a colour whose channels move darker and
// lighter at once over the ground, and a channel equal to the ground's. A font file,
// on Windows, is added privately for the run, so that both sides draw from the same file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 64;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: quality_referee OUT FACE dark|light|colour|pale|mixed [FONT-FILE]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string face = argv[2];
    const std::string scheme = argv[3];
    COLORREF text = RGB(0, 0, 0), ground = RGB(255, 255, 255);
    if (scheme == "light") {
        text = RGB(255, 255, 255);
        ground = RGB(0, 0, 0);
    } else if (scheme == "colour") {
        text = RGB(40, 60, 200);
        ground = RGB(240, 224, 160);
    } else if (scheme == "pale") {
        text = RGB(255, 150, 150);
    } else if (scheme == "mixed") {
        text = RGB(200, 30, 90);
        ground = RGB(90, 200, 90);
    }
#ifdef _WIN32
    if (argc > 4) {
        std::vector<wchar_t> path(std::strlen(argv[4]) + 1);
        MultiByteToWideChar(CP_UTF8, 0, argv[4], -1, path.data(), static_cast<int>(path.size()));
        if (AddFontResourceExW(path.data(), FR_PRIVATE, nullptr) == 0) return 3;
    }
#endif
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || bitmap == nullptr) return 4;
    HGDIOBJ displacedBitmap = SelectObject(dc, bitmap);
    auto* pixels = static_cast<DWORD*>(bits);
    const DWORD groundWord =
        (GetRValue(ground) << 16) | (GetGValue(ground) << 8) | GetBValue(ground);

    const char line[] = "Hamburgefonstiv 0123456789";
    WCHAR wide[sizeof line];
    for (size_t i = 0; i < sizeof line; ++i) wide[i] = static_cast<WCHAR>(line[i]);
    const int qualities[] = {DEFAULT_QUALITY, NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY,
                             CLEARTYPE_QUALITY};
    const int sizes[] = {7, 11, 16, 20, 40};
    for (int quality : qualities) {
        for (int size : sizes) {
            for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = groundWord;
            LOGFONTW request{};
            request.lfHeight = -size;
            request.lfWeight = FW_NORMAL;
            request.lfQuality = static_cast<BYTE>(quality);
            for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) {
                request.lfFaceName[i] = static_cast<WCHAR>(face[i]);
            }
            HFONT font = CreateFontIndirectW(&request);
            HGDIOBJ displacedFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, text);
            ExtTextOutW(dc, 4, 4, 0, nullptr, wide, static_cast<UINT>(sizeof line - 1), nullptr);
            SelectObject(dc, displacedFont);
            DeleteObject(font);

            const std::string name =
                out + "_q" + std::to_string(quality) + "_s" + std::to_string(size) + ".rgb";
            FILE* file = std::fopen(name.c_str(), "wb");
            if (file == nullptr) return 5;
            for (int i = 0; i < kWidth * kHeight; ++i) {
                const unsigned char rgb[3] = {static_cast<unsigned char>(pixels[i] >> 16),
                                              static_cast<unsigned char>(pixels[i] >> 8),
                                              static_cast<unsigned char>(pixels[i])};
                std::fwrite(rgb, 1, 3, file);
            }
            std::fclose(file);
        }
    }
    SelectObject(dc, displacedBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
