// A stand-in plug-in for the tests of pvw-render: it has the plug-in's exports and calling
// conventions but paints something a test can decode. It fills the host's bitmap with a colour
// that names the colour, density and size words it received, and can log the list it was handed.
//
//   red channel:   20 × (1 + index of the secretnumbering_color word), 0 when absent or unknown
//   green channel: 40 × (1 + index of the secretnumbering_density word)
//   blue channel:  60 × (1 + index of the secretnumbering_size word)
//
// "fixture_mark=1" paints the top-left pixel white, so that a test can see how it is enlarged.
// "fixture_result=0" makes PVW_PaintImage return 0 without painting. When PVW_FIXTURE_LOG names a
// file, each paint appends one line per node: the key's and the value's UTF-16 code units in hex.
// When PVW_FIXTURE_NO_OBJECT is set, PVW_CreateObject makes no object. FixtureLiveObjects, an
// export of the stand-in alone, counts the objects made and not yet released.
// Built with PVW_FIXTURE_WITHOUT_RELEASE it lacks the PVW_ReleaseObject export, with
// PVW_FIXTURE_WITHOUT_ENTRY the DllMain export.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    ParameterEntry* next;
};

using Text = std::basic_string<WCHAR>;

const WCHAR* const kColours[] = {u"black", u"red",     u"green", u"blue",
                                 u"cyan",  u"magenta", u"yellow"};
const WCHAR* const kDensities[] = {u"light", u"middle", u"littledark", u"dark"};
const WCHAR* const kSizes[] = {u"small", u"middle", u"large"};

template <std::size_t N>
int Position(const WCHAR* const (&words)[N], const Text& word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (word == words[i]) return static_cast<int>(i) + 1;
    }
    return 0;
}

// The first node of a key decides, as in the plug-in; absent reads as empty.
Text Find(const ParameterEntry* list, const Text& key) {
    for (const ParameterEntry* node = list; node != nullptr; node = node->next) {
        if (node->key != nullptr && node->value != nullptr && key == node->key) return node->value;
    }
    return {};
}

void Log(const ParameterEntry* list) {
    const char* path = std::getenv("PVW_FIXTURE_LOG");
    if (path == nullptr) return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    for (const ParameterEntry* node = list; node != nullptr; node = node->next) {
        for (const WCHAR* unit = node->key; unit != nullptr && *unit != 0; ++unit) {
            std::fprintf(file, "%04x ", static_cast<unsigned>(*unit));
        }
        std::fprintf(file, "=");
        for (const WCHAR* unit = node->value; unit != nullptr && *unit != 0; ++unit) {
            std::fprintf(file, " %04x", static_cast<unsigned>(*unit));
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "end\n");
    std::fclose(file);
}

int liveObjects = 0;

}  // namespace

extern "C" {

PVW_API void* PVW_CreateObject() {
    if (std::getenv("PVW_FIXTURE_NO_OBJECT") != nullptr) return nullptr;
    ++liveObjects;
    return new int(0);
}

PVW_API int FixtureLiveObjects() { return liveObjects; }

PVW_API int PVW_PaintImage(void* object, ParameterEntry* settings, HDC target) {
    if (object == nullptr || settings == nullptr || target == nullptr) return 0;
    Log(settings);
    if (Find(settings, u"fixture_result") == u"0") return 0;
    const int red = 20 * Position(kColours, Find(settings, u"secretnumbering_color"));
    const int green = 40 * Position(kDensities, Find(settings, u"secretnumbering_density"));
    const int blue = 60 * Position(kSizes, Find(settings, u"secretnumbering_size"));
    const COLORREF color = RGB(red, green, blue);

    BITMAP bitmap{};
    if (GetObjectW(GetCurrentObject(target, OBJ_BITMAP), sizeof bitmap, &bitmap) == 0) return 0;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldPen = SelectObject(target, pen);
    HGDIOBJ oldBrush = SelectObject(target, brush);
    Rectangle(target, 0, 0, bitmap.bmWidth, bitmap.bmHeight);
    SelectObject(target, oldBrush);
    SelectObject(target, oldPen);
    if (Find(settings, u"fixture_mark") == u"1") SetPixel(target, 0, 0, RGB(255, 255, 255));
    DeleteObject(brush);
    DeleteObject(pen);
    return 1;
}

#if !defined(PVW_FIXTURE_WITHOUT_RELEASE)
PVW_API void PVW_ReleaseObject(void* object) {
    if (object != nullptr) --liveObjects;
    delete static_cast<int*>(object);
}
#endif

#if !defined(PVW_FIXTURE_WITHOUT_ENTRY)
PVW_API BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
