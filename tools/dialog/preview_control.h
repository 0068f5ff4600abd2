// The preview control: a child window that shows the plug-in's picture of the settings it was last
// given. It owns one preview object for its whole life. A change of settings or size only marks
// the picture stale; the next WM_PAINT paints it through the plug-in into a memory DC holding a
// 32-bit DIB section of the control's client size (device pixels) and copies it to the screen in
// one BitBlt, so that a burst of changes costs one paint and nothing half-drawn is ever shown.
#ifndef PVW_TOOLS_DIALOG_PREVIEW_CONTROL_H
#define PVW_TOOLS_DIALOG_PREVIEW_CONTROL_H

#include <windows.h>

#include <string>
#include <vector>

#include "preview_plugin.h"

inline constexpr wchar_t kPreviewControlClass[] = L"PvwPreview";

// The control tells its parent after each paint through the plug-in: WM_COMMAND with this
// notification code, its identifier and its window.
inline constexpr WORD kPreviewPainted = 1;

struct PreviewSetting {
    std::wstring key;
    std::wstring value;
};

// What the control's paints through the plug-in came to.
struct PreviewPaintRecord {
    unsigned paints = 0;      // paints through the plug-in since the control was made
    int result = 0;           // PVW_PaintImage's result of the last one
    double milliseconds = 0;  // how long the last one took
    SIZE size{};              // the picture's size in device pixels
};

bool RegisterPreviewControl(HINSTANCE instance);

// Makes the control's preview object. False when the plug-in makes none.
bool AttachPreviewPlugin(HWND control, const PreviewPlugin& plugin);

// Hands the control the settings to paint; they go to the plug-in in this order.
void SetPreviewSettings(HWND control, std::vector<PreviewSetting> settings);

PreviewPaintRecord GetPreviewPaintRecord(HWND control);

#endif  // PVW_TOOLS_DIALOG_PREVIEW_CONTROL_H
