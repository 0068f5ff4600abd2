// DIB sections of every depth for tests: a layout (bits per pixel, compression, bit fields, colour
// table), and a DIB section of it selected into a memory DC whose stored values the test reads and
// writes straight in memory, as a host does.
#ifndef PVW_TESTS_PLATFORM_GDI_DIB_FORMATS_H
#define PVW_TESTS_PLATFORM_GDI_DIB_FORMATS_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pvw::gdi::test {

struct DibLayout {
    std::string name;
    int bits = 32;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};   // BI_BITFIELDS: red, green, blue
    std::vector<COLORREF> table;  // 1, 4 and 8 bits: the colour table, biClrUsed entries
    bool countGiven = true;       // false: biClrUsed is 0, the table is full
};

inline DibLayout Rgb(int bits) {
    return DibLayout{std::to_string(bits) + "-bit", bits, BI_RGB, {0, 0, 0}, {}, true};
}
inline DibLayout Fields(int bits, DWORD red, DWORD green, DWORD blue, const char* name) {
    return DibLayout{name, bits, BI_BITFIELDS, {red, green, blue}, {}, true};
}
inline DibLayout Table(int bits, std::vector<COLORREF> table, const char* name) {
    return DibLayout{name, bits, BI_RGB, {0, 0, 0}, std::move(table), true};
}

// A header with room for the largest colour table.
struct DibHeader {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};

    DibHeader(const DibLayout& layout, int width, int height) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(layout.bits);
        header.biCompression = layout.compression;
        if (layout.compression == BI_BITFIELDS) {
            std::memcpy(colors, layout.masks, sizeof layout.masks);
        }
        header.biClrUsed = layout.countGiven ? static_cast<DWORD>(layout.table.size()) : 0;
        for (size_t i = 0; i < layout.table.size(); ++i) {
            colors[i] = RGBQUAD{GetBValue(layout.table[i]), GetGValue(layout.table[i]),
                                GetRValue(layout.table[i]), 0};
        }
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

class DibSurface {
  public:
    DibSurface(const DibLayout& layout, int width, int height, bool topDown)
        : bits_(layout.bits), width_(width), height_(height), topDown_(topDown) {
        const DibHeader header(layout, width, topDown ? -height : height);
        dc_ = CreateCompatibleDC(nullptr);
        void* memory = nullptr;
        bitmap_ = CreateDIBSection(dc_, header.info(), DIB_RGB_COLORS, &memory, nullptr, 0);
        memory_ = static_cast<uint8_t*>(memory);
        displaced_ = SelectObject(dc_, bitmap_);
    }
    ~DibSurface() {
        SelectObject(dc_, displaced_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    bool valid() const { return bitmap_ != nullptr && memory_ != nullptr; }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* memory() const { return memory_; }
    // Rows are padded to 32 bits, whatever the depth.
    size_t stride() const { return (static_cast<size_t>(width_) * bits_ + 31) / 32 * 4; }
    size_t bytes() const { return stride() * height_; }

    // Picture row y: the y-th row in memory for a top-down DIB, counted from the end otherwise.
    uint8_t* Row(int y) const {
        const int memoryRow = topDown_ ? y : height_ - 1 - y;
        return memory_ + stride() * memoryRow;
    }

    // The stored value of a pixel: an index for 1, 4 and 8 bits (leftmost pixel in the high bits),
    // a little-endian value otherwise.
    uint32_t Raw(int x, int y) const {
        GdiFlush();
        const uint8_t* row = Row(y);
        switch (bits_) {
            case 1:
                return (row[x / 8] >> (7 - x % 8)) & 1;
            case 4:
                return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF;
            default: {
                uint32_t value = 0;
                std::memcpy(&value, row + static_cast<size_t>(x) * (bits_ / 8), bits_ / 8);
                return value;
            }
        }
    }
    void SetRaw(int x, int y, uint32_t value) {
        GdiFlush();
        uint8_t* row = Row(y);
        switch (bits_) {
            case 1: {
                const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
                row[x / 8] =
                    static_cast<uint8_t>(value != 0 ? row[x / 8] | bit : row[x / 8] & ~bit);
                return;
            }
            case 4:
                row[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (row[x / 2] & 0x0F) | (value << 4)
                                                             : (row[x / 2] & 0xF0) | value);
                return;
            default:
                std::memcpy(row + static_cast<size_t>(x) * (bits_ / 8), &value, bits_ / 8);
                return;
        }
    }

  private:
    int bits_;
    int width_;
    int height_;
    bool topDown_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    uint8_t* memory_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

}  // namespace pvw::gdi::test

#endif  // PVW_TESTS_PLATFORM_GDI_DIB_FORMATS_H
