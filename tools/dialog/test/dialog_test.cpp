// The reference dialog in a real window: pvw-dialog.exe runs a script of control changes made with
// the messages a user's input produces, captures its preview control from the control's window DC
// after each change has been painted, and the captures must equal, pixel for pixel, pvw-render's
// picture of the settings the controls were set to, at the control's size. Runs on a display
// (Xvfb under Wine: run_dialog_test.sh).
//
//   dialog_test.exe --work FOLDER --stubs FOLDER [--screenshot PNG] [GoogleTest options]
//
// --work receives the scripts, the captures and the expected pictures; --stubs holds the
// stand-ins for the plug-in of stub_plugin.cpp (partial\, dependent\, dependency\); PNG, when
// given, receives the screenshot of the whole dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_program.h"
#include "picture_file.h"
#include "tools/host/text_encoding.h"

namespace dialog_test {
namespace {

using pvw::host::Utf8Of;

std::wstring g_work;       // the test's own folder, without a trailing backslash
std::wstring g_stubs;      // the stand-ins for the plug-in (stub_plugin.cpp)
std::string g_screenshot;  // where the screenshot goes as PNG, UTF-8; empty: nowhere

constexpr DWORD kDialogTimeout = 120000;
constexpr DWORD kRenderTimeout = 60000;

std::wstring ProgramFolder() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::wstring file(path.data(), length);
    return file.substr(0, file.find_last_of(L"\\/") + 1);
}

bool WriteText(const std::wstring& path, const std::string& text) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// A folder of the work folder, made empty.
std::wstring FreshFolder(const std::wstring& name) {
    const std::wstring folder = g_work + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return folder;
}

// What the dialog's controls are set to, as the settings the plug-in reads. It starts as the
// dialog starts: an upright A4 sheet, the number 0012345, black, middle density and size.
using Settings = std::map<std::string, std::string>;

Settings InitialSettings() {
    return {
        {"secretnumbering_number", "0012345"}, {"secretnumbering_color", "black"},
        {"secretnumbering_density", "middle"}, {"secretnumbering_size", "middle"},
        {"documentsize_x", "21000"},           {"documentsize_y", "29700"},
        {"orientation", "portrait"},
    };
}

// One command of the dialog's script and the setting it changes (none for a resize).
struct Change {
    std::string command;
    std::string key;
    std::string value;
};

// Changes made one after another without a capture between them, then one capture.
struct Step {
    std::string name;
    std::vector<Change> changes;
};

// Each control on its own, every kind of list move (one item, several, up and down), both radio
// buttons; then the dialog made larger and smaller than it can be; then a burst of changes across
// the controls, two of them to the same control.
const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"initial", {}},
        {"width", {{"width 8500", "documentsize_x", "8500"}}},
        {"height", {{"height 5500", "documentsize_y", "5500"}}},
        {"number", {{"number 0098765", "secretnumbering_number", "0098765"}}},
        {"colour", {{"colour Red", "secretnumbering_color", "red"}}},
        {"density", {{"density Dark", "secretnumbering_density", "dark"}}},
        {"size", {{"size Large", "secretnumbering_size", "large"}}},
        {"landscape", {{"orientation landscape", "orientation", "landscape"}}},
        {"colour-down", {{"colour Yellow", "secretnumbering_color", "yellow"}}},
        {"colour-up", {{"colour Green", "secretnumbering_color", "green"}}},
        {"density-up", {{"density Little dark", "secretnumbering_density", "littledark"}}},
        {"size-up", {{"size Small", "secretnumbering_size", "small"}}},
        {"portrait", {{"orientation portrait", "orientation", "portrait"}}},
        {"empty-number", {{"number ", "secretnumbering_number", ""}}},
        {"larger", {{"resize 900 640", "", ""}}},
        // Far below the template's size: the dialog keeps that size, and the preview its size in
        // it.
        {"smallest", {{"resize 10 10", "", ""}}},
        {"burst",
         {{"number 4711", "secretnumbering_number", "4711"},
          {"colour Magenta", "secretnumbering_color", "magenta"},
          {"density Light", "secretnumbering_density", "light"},
          {"size Middle", "secretnumbering_size", "middle"},
          {"width 12000", "documentsize_x", "12000"},
          {"orientation landscape", "orientation", "landscape"},
          {"colour Cyan", "secretnumbering_color", "cyan"},
          {"number 0815", "secretnumbering_number", "0815"}}},
        // What the screenshot shows: a business card in dark blue.
        {"card",
         {{"resize 760 440", "", ""},
          {"number 0012345", "secretnumbering_number", "0012345"},
          {"colour Blue", "secretnumbering_color", "blue"},
          {"density Dark", "secretnumbering_density", "dark"},
          {"width 8500", "documentsize_x", "8500"},
          {"height 5500", "documentsize_y", "5500"},
          {"orientation portrait", "orientation", "portrait"}}},
    };
    return steps;
}

// A capture's line of the dialog's log: its size, the paints through the plug-in up to it, and
// the last paint's result.
struct Capture {
    int width = 0;
    int height = 0;
    int paints = 0;
    int result = 0;
    double milliseconds = 0;
};

struct DialogRun {
    bool ran = false;
    std::string failure;
    std::string awareness;
    int dpi = 0;
    std::map<std::string, Capture> captures;
    std::map<std::string, std::string> statuses;  // the status line, UTF-8, by capture
    std::map<std::string, Settings> expected;     // the settings at each capture
    std::map<std::string, Picture> pictures;      // captured
    std::map<std::string, Picture> rendered;      // pvw-render's
    Picture screenshot;
    double seconds = 0;
};

std::string Describe(const ProgramRun& run) {
    if (!run.ended) return "did not end in time, or could not start";
    return "exit status " + std::to_string(run.exitCode) + ", standard error: " + run.errors;
}

// Runs the dialog's script once for the whole suite, and pvw-render once for each capture.
DialogRun RunDialog() {
    DialogRun run;
    const std::wstring folder = FreshFolder(L"dialog");
    std::string script;
    Settings settings = InitialSettings();
    for (const Step& step : Steps()) {
        for (const Change& change : step.changes) {
            script += change.command + "\n";
            if (!change.key.empty()) settings[change.key] = change.value;
        }
        script += "capture " + step.name + "\n";
        run.expected[step.name] = settings;
    }
    script += "screenshot window\n";
    if (!WriteText(folder + L"\\script.txt", script)) {
        run.failure = "cannot write the script";
        return run;
    }

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const ProgramRun dialog = RunProgram(
        ProgramFolder() + L"pvw-dialog.exe",
        {L"--script", folder + L"\\script.txt", L"--output", folder}, folder, kDialogTimeout);
    QueryPerformanceCounter(&end);
    run.seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    if (!dialog.ended || dialog.exitCode != 0) {
        run.failure = "pvw-dialog: " + Describe(dialog);
        return run;
    }

    // The log: "dpi-awareness AWARENESS dpi DPI", then "NAME WIDTH HEIGHT PAINTS RESULT MS" lines,
    // each capture's and the screenshot's followed by "status NAME TEXT".
    const std::string log = ReadFileBytes(folder + L"\\log.txt");
    std::size_t position = 0;
    for (bool first = true; position < log.size(); first = false) {
        std::size_t end_of_line = log.find('\n', position);
        if (end_of_line == std::string::npos) end_of_line = log.size();
        const std::string line = log.substr(position, end_of_line - position);
        position = end_of_line + 1;
        char name[64] = {};
        Capture capture;
        const std::string status = "status ";
        if (first) {
            if (std::sscanf(line.c_str(), "dpi-awareness %63s dpi %d", name, &run.dpi) == 2) {
                run.awareness = name;
            }
        } else if (line.rfind(status, 0) == 0) {
            const std::size_t space = line.find(' ', status.size());
            if (space != std::string::npos) {
                run.statuses[line.substr(status.size(), space - status.size())] =
                    line.substr(space + 1);
            }
        } else if (std::sscanf(line.c_str(), "%63s %d %d %d %d %lf", name, &capture.width,
                               &capture.height, &capture.paints, &capture.result,
                               &capture.milliseconds) == 6) {
            run.captures[name] = capture;
        }
    }

    std::string error;
    for (const Step& step : Steps()) {
        const std::wstring name(step.name.begin(), step.name.end());
        Picture& picture = run.pictures[step.name];
        if (!ReadPicture(folder + L"\\" + name + L".bmp", picture, error)) {
            run.failure = "capture " + step.name + ": " + error;
            return run;
        }
        std::vector<std::wstring> arguments = {
            L"--image", std::to_wstring(picture.width) + L"x" + std::to_wstring(picture.height),
            L"--output", folder + L"\\expected-" + name + L".png"};
        for (const auto& [key, value] : run.expected[step.name]) {
            const std::string setting = key + "=" + value;
            arguments.emplace_back(setting.begin(), setting.end());
        }
        const ProgramRun render =
            RunProgram(ProgramFolder() + L"pvw-render.exe", arguments, folder, kRenderTimeout);
        if (!render.ended || render.exitCode != 0) {
            run.failure = "pvw-render for " + step.name + ": " + Describe(render);
            return run;
        }
        if (!ReadPicture(folder + L"\\expected-" + name + L".png", run.rendered[step.name],
                         error)) {
            run.failure = "pvw-render's picture for " + step.name + ": " + error;
            return run;
        }
    }
    if (!ReadPicture(folder + L"\\window.bmp", run.screenshot, error)) {
        run.failure = "screenshot: " + error;
        return run;
    }
    run.ran = true;
    return run;
}

// Where two pictures differ, in words; empty when they are the same.
std::string Difference(const Picture& captured, const Picture& rendered) {
    if (captured.width != rendered.width || captured.height != rendered.height) {
        return "captured " + std::to_string(captured.width) + "x" +
               std::to_string(captured.height) + ", rendered " + std::to_string(rendered.width) +
               "x" + std::to_string(rendered.height);
    }
    std::size_t differing = 0;
    std::string first;
    for (int y = 0; y < captured.height; ++y) {
        for (int x = 0; x < captured.width; ++x) {
            if (captured.At(x, y) == rendered.At(x, y)) continue;
            if (differing++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): captured %06x, rendered %06x",
                              x, y, static_cast<unsigned>(captured.At(x, y)),
                              static_cast<unsigned>(rendered.At(x, y)));
                first = text;
            }
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, " + first;
}

// A picture's size as the dialog's status line writes it, UTF-8.
std::string SizeText(int width, int height) {
    return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

class ReferenceDialog : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        run_ = new DialogRun(RunDialog());
        std::printf("The dialog's run of %zu captures took %.2f s\n", Steps().size(),
                    run_->seconds);
        // What a paint through the plug-in costs in the dialog, for the record.
        for (const Step& step : Steps()) {
            const Capture& capture = run_->captures[step.name];
            std::printf("  %-13s %4dx%-4d painted in %.3f ms\n", step.name.c_str(), capture.width,
                        capture.height, capture.milliseconds);
        }
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(run_->ran) << run_->failure; }

    // The capture of step, compared with pvw-render's picture of its settings.
    static void ExpectPainted(const std::string& step) {
        SCOPED_TRACE("step " + step);
        ASSERT_EQ(run_->captures.count(step), 1u) << "no log line for the capture";
        const Capture& capture = run_->captures[step];
        EXPECT_EQ(capture.result, 1) << "PVW_PaintImage returned 0";
        EXPECT_EQ(capture.width, run_->pictures[step].width);
        EXPECT_EQ(capture.height, run_->pictures[step].height);
        EXPECT_EQ(Difference(run_->pictures[step], run_->rendered[step]), "");
        // The status line says what the paint was: its size and how long it took.
        const std::string& status = run_->statuses[step];
        const std::string start = SizeText(capture.width, capture.height) + " pixels, painted in ";
        ASSERT_EQ(status.rfind(start, 0), 0u) << status;
        char* end = nullptr;
        const double milliseconds = std::strtod(status.c_str() + start.size(), &end);
        EXPECT_STREQ(end, " ms") << status;
        EXPECT_NEAR(milliseconds, capture.milliseconds, 0.006) << status;
    }

    static DialogRun* run_;
};

DialogRun* ReferenceDialog::run_ = nullptr;

// A setting of the program's manifest, read through an activation context of it as Windows reads
// the manifest when it starts the program. Empty when the manifest or the setting is missing.
std::wstring ManifestSetting(const std::wstring& program, const wchar_t* space,
                             const wchar_t* name) {
    ACTCTXW description{};
    description.cbSize = sizeof(description);
    description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    description.lpSource = program.c_str();
    description.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    const HANDLE context = CreateActCtxW(&description);
    if (context == INVALID_HANDLE_VALUE) return L"";
    wchar_t value[64] = {};
    SIZE_T written = 0;
    const bool found = QueryActCtxSettingsW(0, context, space, name, value, 64, &written) != FALSE;
    ReleaseActCtx(context);
    return found ? value : L"";
}

TEST_F(ReferenceDialog, IsPerMonitorDpiAwareThroughItsManifest) {
    const std::wstring program = ProgramFolder() + L"pvw-dialog.exe";
    EXPECT_EQ(
        Utf8Of(ManifestSetting(program, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                               L"dpiAwareness")),
        "PerMonitorV2");
    // What Windows 8.1 and the first releases of Windows 10 read instead.
    EXPECT_EQ(Utf8Of(ManifestSetting(
                  program, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware")),
              "true/pm");
    // Windows reports the per-monitor version 2 context; Wine 8 reports version 1, and the same
    // for a program without the manifest, so only the manifest above tells them apart there.
    EXPECT_TRUE(run_->awareness == "per-monitor-v2" || run_->awareness == "per-monitor")
        << run_->awareness;
    EXPECT_GT(run_->dpi, 0);
}

TEST_F(ReferenceDialog, EveryControlChangeReachesThePicture) {
    const std::vector<Step>& steps = Steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first step is the dialog as it opens; the resize and the bursts have tests of their
        // own.
        const bool oneControl = steps[i].changes.size() == 1 && !steps[i].changes[0].key.empty();
        if (i > 0 && !oneControl) continue;
        ExpectPainted(steps[i].name);
        // A change that left the picture as it was would prove nothing about its control.
        if (i > 0) {
            EXPECT_NE(Difference(run_->rendered[steps[i - 1].name], run_->rendered[steps[i].name]),
                      "")
                << "step " << steps[i].name << " paints what step " << steps[i - 1].name
                << " painted";
        }
    }
}

TEST_F(ReferenceDialog, PreviewFollowsTheDialogsSize) {
    const Picture& before = run_->pictures["empty-number"];
    const Picture& larger = run_->pictures["larger"];
    EXPECT_GT(larger.width, before.width);
    EXPECT_GT(larger.height, before.height);
    ExpectPainted("larger");
    // The dialog opens at its template's size, the smallest it can be made.
    const Picture& smallest = run_->pictures["smallest"];
    EXPECT_EQ(smallest.width, run_->pictures["initial"].width);
    EXPECT_EQ(smallest.height, run_->pictures["initial"].height);
    ExpectPainted("smallest");
}

TEST_F(ReferenceDialog, BurstOfChangesLeavesTheLastChangesPicture) {
    // However many changes the controls notified, the control paints once for them (below).
    ExpectPainted("burst");
}

TEST_F(ReferenceDialog, EachStepPaintsOnceThroughThePlugin) {
    int before = 0;
    for (const Step& step : Steps()) {
        EXPECT_EQ(run_->captures[step.name].paints - before, 1) << "step " << step.name;
        before = run_->captures[step.name].paints;
    }
}

TEST_F(ReferenceDialog, ScreenshotShowsTheWholeWindow) {
    ExpectPainted("card");
    const Picture& window = run_->screenshot;
    const Picture& preview = run_->pictures["card"];
    EXPECT_GT(window.width, preview.width);
    EXPECT_GT(window.height, preview.height);
    // Every screenshot the same: no time, which changes from run to run, in the status line.
    EXPECT_EQ(run_->statuses["window"],
              SizeText(preview.width, preview.height) + " pixels, painted in \u2014 ms");
    if (!g_screenshot.empty()) WritePicturePng(window, g_screenshot);
}

// A file for the dialog's folder or for the current folder of its run.
enum class File { RealPlugin, NotADll, PartialPlugin, DependentPlugin, Dependency };

struct LoadCase {
    const char* name;
    std::vector<File> besideDialog;
    std::vector<File> inCurrentFolder;  // the current folder is on PATH too
    DWORD exitCode;
    const char* message;  // on standard error
};

bool Place(File file, const std::wstring& folder) {
    const std::wstring plugin = folder + L"\\pvwpreview.dll";
    switch (file) {
        case File::RealPlugin:
            return CopyFileW((ProgramFolder() + L"pvwpreview.dll").c_str(), plugin.c_str(), FALSE);
        case File::NotADll:
            return WriteText(plugin, "not a library\n");
        case File::PartialPlugin:
            return CopyFileW((g_stubs + L"\\partial\\pvwpreview.dll").c_str(), plugin.c_str(),
                             FALSE);
        case File::DependentPlugin:
            return CopyFileW((g_stubs + L"\\dependent\\pvwpreview.dll").c_str(), plugin.c_str(),
                             FALSE);
        case File::Dependency:
            return CopyFileW((g_stubs + L"\\dependency\\pvwstub_dependency.dll").c_str(),
                             (folder + L"\\pvwstub_dependency.dll").c_str(), FALSE);
    }
    return false;
}

TEST(ReferenceDialogLoading, LoadsThePluginBesideItselfOnlyAndRefusesOneItCannotUse) {
    const LoadCase cases[] = {
        {"no plug-in", {}, {}, 3, "cannot load the preview plug-in"},
        {"the plug-in in the current folder and on PATH only",
         {},
         {File::RealPlugin},
         3,
         "cannot load the preview plug-in"},
        {"not a DLL", {File::NotADll}, {}, 3, "cannot load the preview plug-in"},
        {"an export missing", {File::PartialPlugin}, {}, 3, "lacks the function PVW_PaintImage"},
        {"the plug-in's own DLL in the current folder and on PATH only",
         {File::DependentPlugin},
         {File::Dependency},
         3,
         "cannot load the preview plug-in"},
        {"the plug-in's own DLL beside it", {File::DependentPlugin, File::Dependency}, {}, 0, ""},
    };
    std::wstring path(32768, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = FreshFolder(L"loading");
        const std::wstring current = FreshFolder(L"loading-current");
        const std::wstring dialog = folder + L"\\pvw-dialog.exe";
        ASSERT_TRUE(
            CopyFileW((ProgramFolder() + L"pvw-dialog.exe").c_str(), dialog.c_str(), FALSE));
        for (const File file : c.besideDialog) ASSERT_TRUE(Place(file, folder));
        for (const File file : c.inCurrentFolder) ASSERT_TRUE(Place(file, current));
        ASSERT_TRUE(WriteText(folder + L"\\script.txt", ""));

        SetEnvironmentVariableW(L"PATH", (current + L";" + path).c_str());
        const ProgramRun run =
            RunProgram(dialog, {L"--script", folder + L"\\script.txt", L"--output", folder}, folder,
                       kDialogTimeout, current);
        SetEnvironmentVariableW(L"PATH", path.c_str());
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.errors, "");
            continue;
        }
        // One line that says what and names the file.
        EXPECT_EQ(run.errors.rfind("pvw-dialog: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(Utf8Of(folder + L"\\pvwpreview.dll")), std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    }
}

// The top-level windows of a process, with their class names.
std::vector<std::pair<HWND, std::wstring>> WindowsOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<std::pair<HWND, std::wstring>> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* into = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            if (owner == into->process && GetClassNameW(window, name, 64) > 0) {
                into->found.emplace_back(window, name);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Run by a user, with nobody reading its standard error, the dialog says it in a message box, and
// ends when the box is closed.
TEST(ReferenceDialogLoading, TellsAUserInAMessageBox) {
    const std::wstring folder = FreshFolder(L"loading");
    const std::wstring dialog = folder + L"\\pvw-dialog.exe";
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"pvw-dialog.exe").c_str(), dialog.c_str(), FALSE));
    std::wstring text;
    const ProgramRun run = RunProgram(
        dialog, {}, folder, kDialogTimeout, L"", [&](const PROCESS_INFORMATION& process) {
            // Idle for input: the box's own message loop is waiting, the box is up.
            if (WaitForInputIdle(process.hProcess, kDialogTimeout) != 0) return;
            for (const auto& [window, name] : WindowsOf(process.dwProcessId)) {
                if (name != L"#32770") continue;  // the class of dialog boxes
                wchar_t shown[1024] = {};
                GetDlgItemTextW(window, 0xFFFF, shown, 1024);  // the box's message
                text = shown;
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            }
        });
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_NE(text.find(L"cannot load the preview plug-in " + folder + L"\\pvwpreview.dll"),
              std::wstring::npos)
        << Utf8Of(text);
}

}  // namespace
}  // namespace dialog_test

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    using namespace dialog_test;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--work") {
            g_work = argv[i + 1];
        } else if (option == L"--stubs") {
            g_stubs = argv[i + 1];
        } else if (option == L"--screenshot") {
            g_screenshot = Utf8Of(argv[i + 1]);
        } else {
            std::fprintf(stderr, "dialog_test: unknown option %ls\n", argv[i]);
            return 2;
        }
    }
    if (g_work.empty() || g_stubs.empty()) {
        std::fprintf(stderr,
                     "usage: dialog_test --work FOLDER --stubs FOLDER [--screenshot PNG]\n");
        return 2;
    }
    while (!g_work.empty() && (g_work.back() == L'\\' || g_work.back() == L'/')) g_work.pop_back();
    CreateDirectoryW(g_work.c_str(), nullptr);
    return RUN_ALL_TESTS();
}
