// The settings dialog: the controls of the secret-numbering settings and a preview control that
// shows them through the plug-in.
#ifndef PVW_TOOLS_DIALOG_SETTINGS_DIALOG_H
#define PVW_TOOLS_DIALOG_SETTINGS_DIALOG_H

#include <windows.h>

#include <string>

#include "preview_plugin.h"

class Script;

// Sent to the dialog (no parameters): from then on its status line shows "—" for the time of a
// paint. Times change from run to run; a screenshot of the dialog must come out the same each time.
inline constexpr UINT kHidePaintTimes = WM_APP + 2;

// Shows the dialog until the user closes it, or, with a script, until the script has run. Returns
// 0 when the user closed it, the script's exit status when it ran one, and 1 with failure set when
// the dialog or its preview object could not be made.
int RunSettingsDialog(HINSTANCE instance, const PreviewPlugin& plugin, const Script* script,
                      std::wstring& failure);

#endif  // PVW_TOOLS_DIALOG_SETTINGS_DIALOG_H
