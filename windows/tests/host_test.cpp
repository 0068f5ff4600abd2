// A Windows host of the plug-in, as a printer driver's settings dialog uses it: loads the DLL by
// path, finds the four exports, paints into a memory DC with a 32-bit DIB section selected and
// inspects the pixels. It also loads a test build of the DLL whose drawing step faults, and hands
// the plug-in settings that cannot be read, to check that hardware faults stay inside the plug-in
// on every thread that calls it, and that the host's own faults stay the host's.
//
// Usage: host_test.exe [GoogleTest options]
//                                      runs the tests
//        host_test.exe --picture FILE [NUMBER [WIDTHxHEIGHT]]
//                                      writes the preview of NUMBER (default 300x200) as a BMP
//        host_test.exe --child MODE    one of the child runs that the tests start
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "hex_text.h"
#include "unreadable_memory.h"

namespace {

// The host's settings list node: three 8-byte pointers, as the plug-in reads it.
struct ParameterEntry {
    const wchar_t* key;
    const wchar_t* value;
    ParameterEntry* next;
};
static_assert(sizeof(ParameterEntry) == 24);

using CreateObjectFunction = void*(__cdecl*)();
using PaintImageFunction = int(__cdecl*)(void*, ParameterEntry*, HDC);
using ReleaseObjectFunction = void(__cdecl*)(void*);

constexpr const wchar_t* kPluginFile = L"pvwpreview.dll";
constexpr const wchar_t* kFaultingPluginFile = L"pvwpreview_faulting.dll";

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// One loaded copy of a plug-in DLL and its exports.
struct Plugin {
    HMODULE module = nullptr;
    CreateObjectFunction createObject = nullptr;
    PaintImageFunction paintImage = nullptr;
    ReleaseObjectFunction releaseObject = nullptr;
    FARPROC dllMain = nullptr;

    explicit Plugin(const wchar_t* file) {
        module = LoadLibraryW((ProgramFolder() + file).c_str());
        if (module == nullptr) return;
        createObject = reinterpret_cast<CreateObjectFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "PVW_CreateObject")));
        paintImage = reinterpret_cast<PaintImageFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "PVW_PaintImage")));
        releaseObject = reinterpret_cast<ReleaseObjectFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "PVW_ReleaseObject")));
        dllMain = GetProcAddress(module, "DllMain");
    }
    ~Plugin() {
        if (module != nullptr) FreeLibrary(module);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool complete() const {
        return createObject != nullptr && paintImage != nullptr && releaseObject != nullptr &&
               dllMain != nullptr;
    }
};

// A memory DC with a top-down 32-bit DIB section selected, as the host paints into.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<DWORD*>(bits);
        if (dc_ != nullptr && bitmap_ != nullptr) previous_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool usable() const { return pixels_ != nullptr && previous_ != nullptr; }
    HDC dc() const { return dc_; }

    // The pixel word 0x00RRGGBB of a 32-bit DIB.
    DWORD at(int x, int y) const {
        GdiFlush();
        return pixels_[y * width_ + x] & 0xFFFFFF;
    }
    void fill(DWORD pixel) {
        GdiFlush();
        for (int i = 0; i < width_ * height_; ++i) pixels_[i] = pixel;
    }
    // Whether every pixel still holds the given word.
    bool all(DWORD pixel) const {
        GdiFlush();
        for (int i = 0; i < width_ * height_; ++i)
            if ((pixels_[i] & 0xFFFFFF) != pixel) return false;
        return true;
    }

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    DWORD* pixels_ = nullptr;
};

constexpr DWORD kUntouched = 0x123456;

// The picture of a 300×200 preview with default paper: almost white image area, the page outline,
// its fill and the grey shadow bands to the right of and below the page.
struct PixelProbe {
    int x;
    int y;
    DWORD pixel;
    const char* what;
};
const PixelProbe kFrameProbes[] = {
    {0, 0, 0xFEFEFE, "background"},
    {299, 199, 0xFEFEFE, "background, far corner"},
    {89, 10, 0x010101, "page outline, top left"},
    {209, 179, 0x010101, "page outline, bottom right"},
    {211, 100, 0x7F7F7F, "shadow band, right"},
    {150, 181, 0x7F7F7F, "shadow band, below"},
};

void CheckFrame(const Canvas& canvas) {
    for (const PixelProbe& probe : kFrameProbes)
        EXPECT_EQ(Hex(canvas.at(probe.x, probe.y)), Hex(probe.pixel))
            << probe.what << " at (" << probe.x << "," << probe.y << ")";
}

// Counts the pixels inside the page (within its outline) that hold the page fill.
struct PageInside {
    int fill = 0;
    int other = 0;
};
PageInside CountPageInside(const Canvas& canvas) {
    PageInside inside;
    for (int y = 11; y < 179; ++y)
        for (int x = 90; x < 209; ++x) (canvas.at(x, y) == 0xFAFAFA ? inside.fill : inside.other)++;
    return inside;
}

// --- the module -------------------------------------------------------------------------------

TEST(PluginModule, ExportsByNameAndOrdinal) {
    Plugin plugin(kPluginFile);
    EXPECT_NE(plugin.module, nullptr);
    ASSERT_TRUE(plugin.complete());
    const void* const byName[] = {
        reinterpret_cast<void*>(plugin.createObject), reinterpret_cast<void*>(plugin.paintImage),
        reinterpret_cast<void*>(plugin.releaseObject), reinterpret_cast<void*>(plugin.dllMain)};
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal)
        EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(plugin.module, MAKEINTRESOURCEA(ordinal))),
                  byName[ordinal - 1])
            << "ordinal " << ordinal;
}

// The DLL exports the four names and nothing else, and imports only from the system DLLs (the C++
// runtime is inside it), and the structured-exception translator is its own.
TEST(PluginModule, ExportAndImportTables) {
    Plugin plugin(kPluginFile);
    ASSERT_NE(plugin.module, nullptr);
    const auto base = reinterpret_cast<const BYTE*>(plugin.module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& exportEntry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportEntry.VirtualAddress);
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    EXPECT_EQ(exports->NumberOfNames, 4u);
    EXPECT_EQ(exports->Base, 1u);
    const auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const char* const expected[] = {"PVW_CreateObject", "PVW_PaintImage", "PVW_ReleaseObject",
                                    "DllMain"};
    for (DWORD i = 0; i < exports->NumberOfNames && i < 4; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        const WORD ordinal = static_cast<WORD>(nameOrdinals[i] + exports->Base);
        bool matches =
            ordinal >= 1 && ordinal <= 4 && std::strcmp(name, expected[ordinal - 1]) == 0;
        EXPECT_TRUE(matches) << "export name and ordinal: " << name << " @" << ordinal;
    }

    const IMAGE_DATA_DIRECTORY& importEntry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const char* const systemDlls[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
    for (auto import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importEntry.VirtualAddress);
         import->Name != 0; ++import) {
        const char* dll = reinterpret_cast<const char*>(base + import->Name);
        bool system = false;
        for (const char* allowed : systemDlls) system = system || _stricmp(dll, allowed) == 0;
        EXPECT_TRUE(system) << "imports only system DLLs: " << dll;
        for (auto thunk =
                 reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
             thunk->u1.AddressOfData != 0; ++thunk) {
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) continue;
            const auto byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            EXPECT_EQ(std::strstr(name, "se_translator"), nullptr)
                << "translator not imported: " << dll << "!" << name;
        }
    }
}

// --- painting ---------------------------------------------------------------------------------

TEST(PluginPainting, PaintDrawsThePreview) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    Canvas canvas(300, 200);
    EXPECT_TRUE(canvas.usable());
    canvas.fill(kUntouched);
    void* object = plugin.createObject();
    EXPECT_NE(object, nullptr);
    ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
    EXPECT_EQ(plugin.paintImage(object, &number, canvas.dc()), 1);
    CheckFrame(canvas);
    const PageInside inside = CountPageInside(canvas);
    // The page is filled, with the number text over part of it.
    EXPECT_GT(inside.fill, 0);
    EXPECT_GT(inside.other, 0);
    plugin.releaseObject(object);
}

// Repeated paints with one object and several objects at once give the same picture.
TEST(PluginPainting, RepaintAndSeveralObjects) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
    Canvas first(300, 200);
    Canvas second(300, 200);
    void* a = plugin.createObject();
    void* b = plugin.createObject();
    EXPECT_TRUE(a != nullptr && b != nullptr && a != b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin.paintImage(a, &number, first.dc()), 1);
        EXPECT_EQ(plugin.paintImage(b, &number, second.dc()), 1);
    }
    CheckFrame(first);
    bool same = true;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) same = same && first.at(x, y) == second.at(x, y);
    EXPECT_TRUE(same);
    plugin.releaseObject(a);
    plugin.releaseObject(b);
}

TEST(PluginPainting, NullArgumentsPaintNothing) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    Canvas canvas(300, 200);
    canvas.fill(kUntouched);
    void* object = plugin.createObject();
    ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
    struct {
        void* object;
        ParameterEntry* list;
        HDC dc;
    } const cases[] = {
        {nullptr, &number, canvas.dc()},
        {object, nullptr, canvas.dc()},
        {object, &number, nullptr},
    };
    for (const auto& call : cases) EXPECT_EQ(plugin.paintImage(call.object, call.list, call.dc), 0);
    EXPECT_TRUE(canvas.all(kUntouched));
    plugin.releaseObject(object);
}

// A list whose nodes all lack a key or a value paints nothing; the object stays usable.
TEST(PluginPainting, UnusableListPaintsNothing) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    void* object = plugin.createObject();
    ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
    Canvas reference(300, 200);
    EXPECT_EQ(plugin.paintImage(object, &number, reference.dc()), 1);

    ParameterEntry noValue = {L"secretnumbering_number", nullptr, nullptr};
    ParameterEntry noKey = {nullptr, L"0012345", &noValue};
    Canvas canvas(300, 200);
    canvas.fill(kUntouched);
    EXPECT_EQ(plugin.paintImage(object, &noKey, canvas.dc()), 0);
    EXPECT_TRUE(canvas.all(kUntouched));
    EXPECT_EQ(plugin.paintImage(object, &number, canvas.dc()), 1);
    CheckFrame(canvas);

    // A single node with a key the preview never reads is still a usable list: the preview is
    // painted with the defaults.
    ParameterEntry unknown = {L"unknown_key", L"1", nullptr};
    canvas.fill(kUntouched);
    EXPECT_EQ(plugin.paintImage(object, &unknown, canvas.dc()), 1);
    CheckFrame(canvas);
    plugin.releaseObject(object);
}

TEST(PluginPainting, ReleaseNullAndUnpainted) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    plugin.releaseObject(nullptr);
    void* object = plugin.createObject();
    EXPECT_NE(object, nullptr);
    plugin.releaseObject(object);
}

// --- faults inside the plug-in ------------------------------------------------------------------

// The test build raises a hardware fault in one drawing step: the fault ends that step, what was
// drawn before it still reaches the host, and the call returns 1.
const struct {
    const wchar_t* fault;
    bool pageDrawn;
} kDrawingFaults[] = {
    {L"store", true},    // access violation in the content step
    {L"divide", true},   // integer division by zero there
    {L"illegal", true},  // undefined instruction there: a fault without a class of its own
    {L"runtime", true},  // access violation in msvcrt, called from the content step
    {L"paper", false},   // access violation while reading the paper size: background only
};

// Paints with every drawing fault, the given number of rounds, on the calling thread.
void PaintWithDrawingFaults(const Plugin& plugin, int rounds) {
    Canvas canvas(300, 200);
    void* object = plugin.createObject();
    EXPECT_NE(object, nullptr);
    for (int round = 0; round < rounds; ++round) {
        for (const auto& drawingFault : kDrawingFaults) {
            ParameterEntry fault = {L"test_fault", drawingFault.fault, nullptr};
            ParameterEntry number = {L"secretnumbering_number", L"0012345", &fault};
            canvas.fill(kUntouched);
            EXPECT_EQ(plugin.paintImage(object, &number, canvas.dc()), 1);
            // The picture itself is checked on the first and the last round.
            if (round != 0 && round != rounds - 1) continue;
            if (drawingFault.pageDrawn) {
                CheckFrame(canvas);
                // The content step faulted before drawing: the page holds its fill only.
                const PageInside inside = CountPageInside(canvas);
                EXPECT_EQ(inside.other, 0);
            } else {
                EXPECT_EQ(Hex(canvas.at(0, 0)), Hex(0xFEFEFE));
                EXPECT_EQ(Hex(canvas.at(89, 10)), Hex(0xFEFEFE));
                EXPECT_EQ(Hex(canvas.at(150, 100)), Hex(0xFEFEFE));
            }
        }
    }
    plugin.releaseObject(object);
}

// Over a thousand faults in a row, all kinds mixed, on the loading thread: its translator turns
// them into exceptions.
TEST(PluginFaults, FaultsInDrawingAreContained) {
    Plugin plugin(kFaultingPluginFile);
    ASSERT_TRUE(plugin.complete());
    PaintWithDrawingFaults(plugin, 250);
}

// On a thread that the plug-in never saw there is no translator: the faults reach the plug-in's
// catch-all handlers untranslated, and end the same drawing steps. Two threads at once, each
// faulting again and again, and then a fresh one.
TEST(PluginFaults, FaultsInDrawingAreContainedOnOtherThreads) {
    Plugin plugin(kFaultingPluginFile);
    ASSERT_TRUE(plugin.complete());
    std::thread first([&] { PaintWithDrawingFaults(plugin, 50); });
    std::thread second([&] { PaintWithDrawingFaults(plugin, 50); });
    first.join();
    second.join();
    std::thread fresh([&] { PaintWithDrawingFaults(plugin, 2); });
    fresh.join();
}

// A settings node that cannot be read ends the reading of the list there: the nodes before it
// still count, on the loading thread and on any other. A list whose first node faults gives no
// settings at all, and nothing is painted.
TEST(PluginFaults, UnreadableSettingsKeepWhatWasRead) {
    Plugin plugin(kPluginFile);
    ASSERT_TRUE(plugin.complete());
    UnreadableMemory memory;
    ASSERT_TRUE(memory.usable());
    ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
    Canvas reference(300, 200);
    void* referenceObject = plugin.createObject();
    ASSERT_EQ(plugin.paintImage(referenceObject, &number, reference.dc()), 1);
    plugin.releaseObject(referenceObject);

    const struct {
        const char* name;
        const wchar_t* key;
        const wchar_t* value;
    } unreadableNodes[] = {
        {"key on an unreadable page", memory.unreadable(), L"1"},
        {"key running into an unreadable page", memory.runningInto(L"secretnumbering_size"),
         L"big"},
        {"value running into an unreadable page", L"secretnumbering_size",
         memory.runningInto(L"big")},
    };
    const struct {
        const char* name;
        bool otherThread;
    } threads[] = {{"loading thread", false}, {"other thread", true}};
    for (const auto& thread : threads) {
        SCOPED_TRACE(thread.name);
        for (const auto& node : unreadableNodes) {
            SCOPED_TRACE(node.name);
            // The size node after the unreadable one would change the picture, had it been read.
            ParameterEntry after = {L"secretnumbering_size", L"small", nullptr};
            ParameterEntry unreadable = {node.key, node.value, &after};
            ParameterEntry first = {L"secretnumbering_number", L"0012345", &unreadable};
            auto paint = [&] {
                void* object = plugin.createObject();
                Canvas canvas(300, 200);
                EXPECT_EQ(plugin.paintImage(object, &first, canvas.dc()), 1);
                bool same = true;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 300; ++x)
                        same = same && canvas.at(x, y) == reference.at(x, y);
                EXPECT_TRUE(same) << "painted as with the first node alone";
                canvas.fill(kUntouched);
                EXPECT_EQ(plugin.paintImage(object, &unreadable, canvas.dc()), 0);
                EXPECT_TRUE(canvas.all(kUntouched));
                plugin.releaseObject(object);
            };
            if (thread.otherThread) {
                std::thread other(paint);
                other.join();
            } else {
                paint();
            }
        }
    }
}

// Unloading the DLL takes its vectored handler with it: a handler left behind would be called, in
// unmapped code, for the next exception anywhere in the process.
TEST(PluginFaults, UnloadRemovesTheHandler) {
    {
        Plugin plugin(kFaultingPluginFile);
        ASSERT_TRUE(plugin.complete());
        void* object = plugin.createObject();
        Canvas canvas(300, 200);
        ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
        EXPECT_EQ(plugin.paintImage(object, &number, canvas.dc()), 1);
        plugin.releaseObject(object);
    }
    EXPECT_EQ(GetModuleHandleW(kFaultingPluginFile), nullptr);
    bool caught = false;
    try {
        throw std::runtime_error("after unload");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

// A fault in the host's own code, or in a system function that the host called, is never taken for
// the plug-in's, on the loading thread or on another, while the plug-in is loaded or after: it goes
// on to the host's top-level filter.
const struct {
    const wchar_t* mode;
    const char* name;
} kHostFaultCases[] = {
    {L"host-fault-after-load", "host fault on the loading thread"},
    {L"host-fault-after-unload", "host fault on the loading thread after the unload"},
    {L"host-fault-on-other-thread", "host fault on another thread while the plug-in paints"},
    {L"host-runtime-fault-on-other-thread", "msvcrt's fault in a call from the host"},
};

TEST(PluginFaults, FaultsOutsideTranslationReachTheHost) {
    for (const auto& childCase : kHostFaultCases) {
        SCOPED_TRACE(childCase.name);
        EXPECT_EQ(Hex(child::Run(childCase.mode)), Hex(EXCEPTION_ACCESS_VIOLATION));
    }
}

// Writes the preview of the given number, painted at the given size, as a 32-bit BMP file: a look
// at what the Windows build draws.
DWORD SavePicture(const wchar_t* file, const wchar_t* numberText, int width, int height) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096) return child::kSetUpFailed;
    Plugin plugin(kPluginFile);
    if (!plugin.complete()) return child::kSetUpFailed;
    Canvas canvas(width, height);
    void* object = plugin.createObject();
    ParameterEntry number = {L"secretnumbering_number", numberText, nullptr};
    const int painted = plugin.paintImage(object, &number, canvas.dc());
    plugin.releaseObject(object);
    if (painted != 1) return child::kSetUpFailed;

    std::vector<DWORD> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y) * width + x] = canvas.at(x, y);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD pixelBytes = static_cast<DWORD>(rows.size() * sizeof(DWORD));
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + pixelBytes;
    FILE* out = _wfopen(file, L"wb");
    if (out == nullptr) return child::kSetUpFailed;
    const bool written = std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(rows.data(), pixelBytes, 1, out) == 1;
    return std::fclose(out) == 0 && written ? 0 : child::kSetUpFailed;
}

volatile int* volatile hostNullTarget = nullptr;
volatile size_t hostLengthSink = 0;

// The exit code of a child whose unhandled exception was raised outside the program's own code.
constexpr DWORD kNotTheHostsFault = 0xBAD2;

// An unhandled exception ends the child with its code when the host's own instruction raised it;
// a handler that the plug-in left behind in unmapped code would fault there instead.
LONG WINAPI EndWithTheHostsOwnFault(EXCEPTION_POINTERS* exception) {
    HMODULE raisedIn = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(exception->ExceptionRecord->ExceptionAddress), &raisedIn);
    TerminateProcess(GetCurrentProcess(), raisedIn == GetModuleHandleW(nullptr)
                                              ? exception->ExceptionRecord->ExceptionCode
                                              : kNotTheHostsFault);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD RunHostChild(const std::wstring& mode) {
    // The plug-in has faulted, and been contained, on both threads before the host's fault.
    if (mode == L"host-fault-on-other-thread" || mode == L"host-runtime-fault-on-other-thread") {
        Plugin plugin(kFaultingPluginFile);
        if (!plugin.complete()) return child::kSetUpFailed;
        void* object = plugin.createObject();
        ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
        Canvas canvas(300, 200);
        if (plugin.paintImage(object, &number, canvas.dc()) != 1) return child::kSetUpFailed;
        const bool inRuntime = mode == L"host-runtime-fault-on-other-thread";
        if (!inRuntime) SetUnhandledExceptionFilter(EndWithTheHostsOwnFault);
        UnreadableMemory memory;
        std::thread other([&] {
            Canvas otherCanvas(300, 200);
            if (plugin.paintImage(object, &number, otherCanvas.dc()) != 1)
                TerminateProcess(GetCurrentProcess(), child::kSetUpFailed);
            using LengthFunction = size_t(__cdecl*)(const wchar_t*);
            const auto length = reinterpret_cast<LengthFunction>(
                reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "wcslen")));
            if (inRuntime)
                hostLengthSink = length(memory.runningInto(L"host text"));
            else
                *hostNullTarget = 1;
        });
        other.join();
        plugin.releaseObject(object);
        return child::kNoFault;
    }
    if (mode == L"host-fault-after-load") {
        Plugin plugin(kPluginFile);
        if (!plugin.complete()) return child::kSetUpFailed;
        *hostNullTarget = 1;
        return child::kNoFault;
    }
    if (mode == L"host-fault-after-unload") {
        {
            // Loaded, painted with and freed on this thread: its DllMain set the translator here.
            Plugin plugin(kPluginFile);
            if (!plugin.complete()) return child::kSetUpFailed;
            void* object = plugin.createObject();
            Canvas canvas(300, 200);
            ParameterEntry number = {L"secretnumbering_number", L"0012345", nullptr};
            if (plugin.paintImage(object, &number, canvas.dc()) != 1) return child::kSetUpFailed;
            plugin.releaseObject(object);
        }
        if (GetModuleHandleW(kPluginFile) != nullptr) return child::kSetUpFailed;
        SetUnhandledExceptionFilter(EndWithTheHostsOwnFault);
        *hostNullTarget = 1;
        return child::kNoFault;
    }
    return child::kSetUpFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--child") == 0) {
        child::PrepareChild();
        return static_cast<int>(RunHostChild(argv[2]));
    }

    if (argc >= 3 && std::wcscmp(argv[1], L"--picture") == 0) {
        int width = 300;
        int height = 200;
        if (argc >= 5 && swscanf(argv[4], L"%dx%d", &width, &height) != 2)
            return static_cast<int>(child::kSetUpFailed);
        return static_cast<int>(
            SavePicture(argv[2], argc >= 4 ? argv[3] : L"0012345", width, height));
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
