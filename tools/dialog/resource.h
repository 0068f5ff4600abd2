// Identifiers and layout of the settings dialog, shared by the resource script and the code. The
// layout is in dialog units, so that it follows the dialog's font and the monitor's DPI.
#ifndef PVW_TOOLS_DIALOG_RESOURCE_H
#define PVW_TOOLS_DIALOG_RESOURCE_H

#define IDD_SETTINGS 100

#define IDC_NUMBER 1001
#define IDC_COLOUR 1002
#define IDC_DENSITY 1003
#define IDC_NUMBER_SIZE 1004
#define IDC_WIDTH 1005
#define IDC_HEIGHT 1006
#define IDC_PORTRAIT 1007
#define IDC_LANDSCAPE 1008
#define IDC_UNIT 1009
#define IDC_PREVIEW 1010
#define IDC_STATUS 1011

// The settings column on the left keeps its size; the preview fills the rest of the dialog above
// the row of the status line and the Close button.
#define LAYOUT_MARGIN 7
#define LAYOUT_PREVIEW_LEFT 160
#define LAYOUT_PREVIEW_TOP 11
#define LAYOUT_STATUS_HEIGHT 8
#define LAYOUT_BUTTON_WIDTH 50
#define LAYOUT_BUTTON_HEIGHT 14
#define LAYOUT_GAP 4
#define LAYOUT_WIDTH 380
#define LAYOUT_HEIGHT 200

#endif  // PVW_TOOLS_DIALOG_RESOURCE_H
