// Pictures the dialog test compares: BMP files of the dialog's captures and PNG files of
// pvw-render, both read through the Windows Imaging Component.
#ifndef PVW_TOOLS_DIALOG_TEST_PICTURE_FILE_H
#define PVW_TOOLS_DIALOG_TEST_PICTURE_FILE_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dialog_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top row first, 0x00RRGGBB

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads a picture file of any format the imaging component decodes. False with error set when it
// cannot.
bool ReadPicture(const std::wstring& path, Picture& picture, std::string& error);

// Writes picture as an 8-bit RGB PNG, as pvw-render writes its pictures.
void WritePicturePng(const Picture& picture, const std::string& path);

}  // namespace dialog_test

#endif  // PVW_TOOLS_DIALOG_TEST_PICTURE_FILE_H
