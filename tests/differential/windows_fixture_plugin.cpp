// A stand-in plug-in DLL for the tests of pvw-render.exe: the plug-in's four exports, painting a
// picture whose every byte a test can predict, so that the PNG the tool writes shows whether its
// channels are in order and how it was enlarged.
//
// It fills the host's bitmap with RGB(10, 120, 230) and paints the top-left pixel white.
// "fixture_result=0" makes PVW_PaintImage return 0 without painting.
#include <windows.h>

#include <cwchar>

namespace {

struct ParameterEntry {
    const wchar_t* key;
    const wchar_t* value;
    ParameterEntry* next;
};

int object;  // the one preview object; its address is all a host sees

bool AsksForNothing(const ParameterEntry* list) {
    for (const ParameterEntry* node = list; node != nullptr; node = node->next) {
        if (node->key != nullptr && node->value != nullptr &&
            std::wcscmp(node->key, L"fixture_result") == 0 && std::wcscmp(node->value, L"0") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

__declspec(dllexport) void* PVW_CreateObject() { return &object; }

__declspec(dllexport) int PVW_PaintImage(void*, ParameterEntry* list, HDC dc) {
    if (AsksForNothing(list)) return 0;
    BITMAP bitmap{};
    if (GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bitmap, &bitmap) == 0) return 0;
    const RECT all{0, 0, bitmap.bmWidth, bitmap.bmHeight};
    HBRUSH brush = CreateSolidBrush(RGB(10, 120, 230));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetPixel(dc, 0, 0, RGB(255, 255, 255));
    GdiFlush();
    return 1;
}

__declspec(dllexport) void PVW_ReleaseObject(void*) {}

__declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
