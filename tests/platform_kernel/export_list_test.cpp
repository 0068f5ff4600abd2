// A plug-in library exports the names of its export list and nothing else: the dynamic symbol
// table of each library built from the list, read from the file as a loader reads it, against the
// names listed under EXPORTS in the .def file.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::set<std::string>;

// The exported names of a .def file: the first word of each line under EXPORTS.
Names ReadExportList(const std::string& path) {
    std::ifstream file(path);
    Names names;
    bool exports = false;
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "EXPORTS") {
            exports = true;
            if (!(words >> word)) continue;
        } else if (word == "LIBRARY" || word == "NAME" || word == "SECTIONS") {
            exports = false;
        }
        if (exports) names.insert(word);
    }
    return names;
}

// The symbols a library defines in its dynamic symbol table with global or weak binding: what
// dlsym and other modules can bind to.
Names ReadDefinedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    Names names;
    auto at = [&](std::size_t offset, auto& value) {
        if (offset > image.size() || image.size() - offset < sizeof value) return false;
        std::memcpy(&value, image.data() + offset, sizeof value);
        return true;
    };
    Elf64_Ehdr header{};
    if (!at(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        ADD_FAILURE() << path << " is not an ELF file";
        return names;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!at(header.e_shoff + i * sizeof section, section) || section.sh_type != SHT_DYNSYM) {
            continue;
        }
        Elf64_Shdr strings{};
        if (!at(header.e_shoff + section.sh_link * sizeof strings, strings)) break;
        for (std::size_t entry = 1; entry < section.sh_size / sizeof(Elf64_Sym); ++entry) {
            Elf64_Sym symbol{};
            if (!at(section.sh_offset + entry * sizeof symbol, symbol)) break;
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)) {
                continue;
            }
            if (strings.sh_offset + symbol.st_name >= image.size()) break;
            names.insert(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

std::string Join(const Names& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

TEST(ExportList, EveryPluginLibraryExportsExactlyTheNamesOfItsList) {
    const Names list = ReadExportList(PVW_EXPORT_LIST);
    EXPECT_EQ(Join(list), "DllMain PVW_CreateObject PVW_PaintImage PVW_ReleaseObject");
    std::istringstream paths(PVW_PLUGIN_PATHS);
    std::string path;
    while (std::getline(paths, path, ':')) {
        EXPECT_EQ(Join(ReadDefinedDynamicSymbols(path)), Join(list)) << path;
    }
}

}  // namespace
