// Support for the tests that run pvw-render as a program: a scratch folder, running the tool with
// its standard streams captured, and reading a PNG back with libpng.
#ifndef PVW_TESTS_RENDER_SUPPORT_H
#define PVW_TESTS_RENDER_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/host_bitmap.h"

namespace pvw::render::test {

struct RunResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs program with arguments (passed as they are, no shell), feeding standardInput.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& standardInput = "");

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// An RGB picture, pixels as 0xRRGGBB, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads an 8-bit RGB or RGBA PNG; returns false when the file is missing or not such a PNG.
bool ReadPng(const std::string& path, Picture& picture);
// The pixels of a host's bitmap, as ReadPng gives those of the PNG written from it.
Picture PictureOf(const host::HostBitmap& bitmap);

inline bool SamePicture(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

}  // namespace pvw::render::test

#endif  // PVW_TESTS_RENDER_SUPPORT_H
