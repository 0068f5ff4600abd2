// A font installed into, then removed from, a folder the font configuration serves is seen by the
// next enumeration: the layer scans its fontconfig folders anew. (Installing a font on Windows is
// AddFontResource's business, not a file's arrival; this case is the layer's alone.)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "enumeration_recorder.h"

namespace pvw::text::test {
namespace {

// A copy of Liberation Sans whose names say "Pvwinstall Sans": a family the pinned set lacks.
std::string RenamedFont() {
    std::ifstream in(PVW_LIBERATION_DIR "/LiberationSans-Regular.ttf", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) {
        return static_cast<size_t>((static_cast<unsigned char>(data[at]) << 8) |
                                   static_cast<unsigned char>(data[at + 1]));
    };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    const std::string from = "Liberation";
    const std::string to = "Pvwinstall";
    for (size_t table = 0; table < u16(4); ++table) {
        const size_t record = 12 + 16 * table;
        if (data.compare(record, 4, "name") != 0) continue;
        const size_t name = u32(record + 8);
        const size_t strings = name + u16(name + 4);
        for (size_t i = 0; i < u16(name + 2); ++i) {
            const size_t entry = name + 6 + 12 * i;
            const size_t begin = strings + u16(entry + 10);
            const size_t end = begin + u16(entry + 8);
            const bool wide = u16(entry) != 1;  // Macintosh names are 8-bit
            const size_t step = wide ? 2 : 1;
            for (size_t at = begin; at + from.size() * step <= end; at += step) {
                bool match = true;
                for (size_t c = 0; c < from.size() && match; ++c) {
                    match = data[at + c * step + step - 1] == from[c] &&
                            (!wide || data[at + c * 2] == 0);
                }
                if (!match) continue;
                for (size_t c = 0; c < to.size(); ++c) data[at + c * step + step - 1] = to[c];
            }
        }
    }
    return data;
}

// The pinned configuration plus a folder of this test's own, so that the font it installs is seen
// by no other test running meanwhile.
class PrivateFontFolder {
  public:
    PrivateFontFolder() {
        char name[] = "/tmp/pvw-text-fonts-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        root_ = name;
        folder_ = root_ + "/fonts";
        mkdir(folder_.c_str(), 0755);
        const char* pinned = std::getenv("FONTCONFIG_FILE");
        pinned_ = pinned == nullptr ? "" : pinned;
        std::ofstream conf(root_ + "/fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        if (!pinned_.empty()) conf << "  <include>" << pinned_ << "</include>\n";
        conf << "  <dir>" << folder_ << "</dir>\n  <cachedir>" << root_
             << "/cache</cachedir>\n</fontconfig>\n";
        conf.close();
        setenv("FONTCONFIG_FILE", (root_ + "/fonts.conf").c_str(), 1);
    }
    ~PrivateFontFolder() {
        if (root_.empty()) return;
        setenv("FONTCONFIG_FILE", pinned_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    PrivateFontFolder(const PrivateFontFolder&) = delete;
    PrivateFontFolder& operator=(const PrivateFontFolder&) = delete;

    bool valid() const { return !root_.empty(); }
    const std::string& folder() const { return folder_; }

  private:
    std::string root_;
    std::string folder_;
    std::string pinned_;
};

TEST_F(Enumeration, SeesAFontInstalledOrRemovedBetweenTwoEnumerations) {
    PrivateFontFolder fonts;
    ASSERT_TRUE(fonts.valid());
    const std::string installed = fonts.folder() + "/PvwinstallSans.ttf";
    auto installedFaces = [&] {
        Recorder recorder;
        Enumerate(recorder, u"", ANSI_CHARSET);
        EXPECT_TRUE(CharsetsByFace(recorder).contains(u"Liberation Sans"));
        return CharsetsByFace(recorder).contains(u"Pvwinstall Sans");
    };
    EXPECT_FALSE(installedFaces());

    {
        // Written aside and renamed in, so that no scan sees half a file.
        const std::string partial = fonts.folder() + "/.PvwinstallSans.partial";
        std::ofstream out(partial, std::ios::binary);
        const std::string font = RenamedFont();
        out.write(font.data(), static_cast<std::streamsize>(font.size()));
        out.close();
        ASSERT_EQ(std::rename(partial.c_str(), installed.c_str()), 0);
    }
    EXPECT_TRUE(installedFaces());
    {
        Canvas canvas(8, 8);
        canvas.UseFont(Request(u"Pvwinstall Sans", -12));
        EXPECT_EQ(TextFace(canvas.dc()), u"Pvwinstall Sans");
    }

    std::remove(installed.c_str());
    EXPECT_FALSE(installedFaces());
}

}  // namespace
}  // namespace pvw::text::test
