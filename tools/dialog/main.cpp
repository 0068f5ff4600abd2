// pvw-dialog: the reference settings dialog of the secret-numbering preview. It shows how a
// printer driver's dialog wires the plug-in into a window: it loads pvwpreview.dll by its full path
// beside itself, keeps one preview object per preview control, repaints the control through the
// plug-in whenever a setting or the control's size changes, and releases every object before it
// frees the library.
//
//   pvw-dialog [--script FILE --output FOLDER]
//
// With a script it runs the script's commands on its own controls and ends (script.h); that is how
// it is tested and how the screenshot of the guide is taken. Exit statuses: 0 closed, or the script
// ran; 1 the dialog or its preview object could not be made; 2 bad arguments or script; 3 the
// plug-in cannot be loaded or lacks an export; 4 a command of the script failed.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "preview_plugin.h"
#include "report.h"
#include "script.h"
#include "settings_dialog.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kPluginUnusable = 3;

std::vector<std::wstring> Arguments() {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; list != nullptr && i < count; ++i) arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::vector<std::wstring> arguments = Arguments();
    std::wstring scriptFile;
    std::wstring outputFolder;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == L"--script" && hasValue) {
            scriptFile = arguments[++i];
        } else if (arguments[i] == L"--output" && hasValue) {
            outputFolder = arguments[++i];
        } else {
            ReportError(L"usage: pvw-dialog [--script FILE --output FOLDER]", true);
            return kBadArguments;
        }
    }
    // A scripted run reports on standard error only: nobody is there to close a message box.
    const bool interactive = scriptFile.empty();
    Script script;
    if (!interactive) {
        std::wstring error;
        if (outputFolder.empty() || !script.Read(scriptFile, outputFolder, error)) {
            ReportError(outputFolder.empty() ? L"--script needs --output FOLDER" : error, false);
            return kBadArguments;
        }
    }

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // Loaded on this thread, the dialog's: the plug-in prepares the thread that loads it for
    // containing its faults, and every call into it comes from here.
    PreviewPlugin plugin;
    std::wstring failure;
    if (!LoadPreviewPlugin(plugin, failure)) {
        ReportError(failure, interactive);
        return kPluginUnusable;
    }
    const int status =
        RunSettingsDialog(instance, plugin, interactive ? nullptr : &script, failure);
    // The dialog and its preview control are gone, and with them the control's preview object:
    // nothing of the plug-in is in use any more.
    FreePreviewPlugin(plugin);
    if (status == 1) ReportError(failure, interactive);
    return status;
}
