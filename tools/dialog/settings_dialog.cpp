/*
 * Runs a modal dialog whose edits, lists and radio buttons become a list of key and text settings
 * for a preview control. A change in a control reaches DialogProc as WM_COMMAND, UpdatePreview
 * reads the controls afresh and hands the settings over, and on kPreviewPainted from the preview
 * ShowPaintRecord writes the status line. The controls themselves hold the settings; the state
 * kept beside them is a DialogContext on the stack of RunSettingsDialog, reached through
 * DWLP_USER. With a script, a posted message runs it inside the dialog, and its exit status ends
 * the dialog.
 */
#include "settings_dialog.h"

#include <string>
#include <vector>

#include "preview_control.h"
#include "resource.h"
#include "script.h"

namespace {

// What the user picks from a list, and the word the plug-in reads for it.
struct Choice {
    const wchar_t* label;
    const wchar_t* word;
};

// Initialize picks the opening entries by position: 0 here is Black, 1 in kDensities and in kSizes
// is Middle. A row put in ahead of those changes what the dialog opens with.
constexpr Choice kColours[] = {
    {L"Black", PVW_COLOR_BLACK},   {L"Red", PVW_COLOR_RED},   {L"Green", PVW_COLOR_GREEN},
    {L"Blue", PVW_COLOR_BLUE},     {L"Cyan", PVW_COLOR_CYAN}, {L"Magenta", PVW_COLOR_MAGENTA},
    {L"Yellow", PVW_COLOR_YELLOW},
};
constexpr Choice kDensities[] = {
    {L"Light", PVW_DENSITY_LIGHT},
    {L"Middle", PVW_DENSITY_MIDDLE},
    {L"Little dark", PVW_DENSITY_LITTLEDARK},
    {L"Dark", PVW_DENSITY_DARK},
};
constexpr Choice kSizes[] = {
    {L"Small", PVW_SIZE_SMALL},
    {L"Middle", PVW_SIZE_MIDDLE},
    {L"Large", PVW_SIZE_LARGE},
};

// A posted message that starts the script once the dialog is on the screen.
constexpr UINT kRunScript = WM_APP + 1;
// DialogProc tells the two messages apart by number alone, and the other number is defined in the
// header.
static_assert(kRunScript != kHidePaintTimes);

// The dialog's result when its preview control has no preview object.
constexpr INT_PTR kNoPreviewObject = -2;

struct DialogContext {
    const PreviewPlugin* plugin;
    // Null when a user runs the dialog; kRunScript is then not posted.
    const Script* script;
    // Goes from true to false on kHidePaintTimes and is not set back while the dialog lives.
    bool paintTimesShown = true;
};

// Null until WM_INITDIALOG has stored the pointer.
DialogContext* ContextOf(HWND dialog) {
    return reinterpret_cast<DialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

template <std::size_t count>
void FillChoices(HWND dialog, int id, const Choice (&choices)[count], std::size_t selected) {
    const HWND list = GetDlgItem(dialog, id);
    for (std::size_t i = 0; i < count; ++i) {
        const LRESULT item =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].label));
        // The item carries its index in choices, so ChosenWord finds the word without comparing
        // labels.
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
    }
    SendMessageW(list, CB_SETCURSEL, selected, 0);
}

template <std::size_t count>
std::wstring ChosenWord(HWND dialog, int id, const Choice (&choices)[count]) {
    const HWND list = GetDlgItem(dialog, id);
    const LRESULT item = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // Nothing is selected, as while Initialize has not filled the list yet: the setting's value is
    // then empty.
    if (item == CB_ERR) return std::wstring();
    const auto index = static_cast<std::size_t>(SendMessageW(list, CB_GETITEMDATA, item, 0));
    // A failed CB_GETITEMDATA returns CB_ERR, -1, which becomes a huge index here and so also ends
    // as an empty word.
    return index < count ? choices[index].word : L"";
}

std::wstring TextOf(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    // One character more than the length, for the terminator GetWindowTextW writes: "0012345"
    // needs 8. The resize below cuts the text to the 7 characters copied; an empty control gives
    // an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The settings the controls show, as the plug-in reads them. The document sizes go as the user
// typed them: the plug-in reads them with the user's own decimal separator.
std::vector<PreviewSetting> SettingsOf(HWND dialog) {
    const bool landscape = IsDlgButtonChecked(dialog, IDC_LANDSCAPE) == BST_CHECKED;
    return {
        {PVW_KEY_SECRETNUMBERING_NUMBER, TextOf(dialog, IDC_NUMBER)},
        {PVW_KEY_SECRETNUMBERING_COLOR, ChosenWord(dialog, IDC_COLOUR, kColours)},
        {PVW_KEY_SECRETNUMBERING_DENSITY, ChosenWord(dialog, IDC_DENSITY, kDensities)},
        {PVW_KEY_SECRETNUMBERING_SIZE, ChosenWord(dialog, IDC_NUMBER_SIZE, kSizes)},
        {PVW_KEY_DOCUMENTSIZE_X, TextOf(dialog, IDC_WIDTH)},
        {PVW_KEY_DOCUMENTSIZE_Y, TextOf(dialog, IDC_HEIGHT)},
        {PVW_KEY_ORIENTATION, landscape ? PVW_ORIENTATION_LANDSCAPE : PVW_ORIENTATION_PORTRAIT},
    };
}

// Passes the full set of settings whichever control changed, so nothing has to track single
// changes.
void UpdatePreview(HWND dialog) {
    SetPreviewSettings(GetDlgItem(dialog, IDC_PREVIEW), SettingsOf(dialog));
}

// The decimal separator of the user's locale, as the plug-in reads it.
std::wstring DecimalSeparator() {
    wchar_t separator[8] = L".";
    if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_SDECIMAL, separator, 8) == 0) {
        separator[0] = L'.';
        separator[1] = L'\0';
    }
    return separator;
}

// Converts four lengths at once; the result need not be a rectangle. MapDialogRect scales left and
// right by the horizontal dialog unit, top and bottom by the vertical one, so a value's slot
// decides its scale.
RECT DialogUnits(HWND dialog, int left, int top, int right, int bottom) {
    RECT rect{left, top, right, bottom};
    MapDialogRect(dialog, &rect);
    return rect;
}

// The settings column keeps its place and size; the preview grows with the dialog, and the status
// line and the Close button stay in the bottom row.
void Layout(HWND dialog) {
    if (GetDlgItem(dialog, IDC_PREVIEW) == nullptr) return;  // not made yet
    RECT client;
    GetClientRect(dialog, &client);
    const RECT origin =
        DialogUnits(dialog, LAYOUT_PREVIEW_LEFT, LAYOUT_PREVIEW_TOP, LAYOUT_MARGIN, LAYOUT_GAP);
    const RECT button =
        DialogUnits(dialog, LAYOUT_BUTTON_WIDTH, LAYOUT_BUTTON_HEIGHT, LAYOUT_STATUS_HEIGHT, 0);
    const int margin = origin.right;
    const int gap = origin.bottom;
    const int buttonX = client.right - margin - button.left;
    const int buttonY = client.bottom - margin - button.top;
    // Makes the preview end at the button's right edge. With a client width of 800, a margin of
    // 10, a button 80 wide and the preview starting at 200, buttonX is 710 and the width 710 + 80
    // - 200 = 590, which ends at 790.
    const int previewWidth = buttonX + button.left - origin.left;
    const int previewHeight = buttonY - gap - origin.top;

    // Collects the three moves so that they are applied together, not one by one on the screen.
    HDWP positions = BeginDeferWindowPos(3);
    // A client area too small for the column and the bottom row gives negative lengths, which are
    // held at 0.
    positions = DeferWindowPos(positions, GetDlgItem(dialog, IDC_PREVIEW), nullptr, origin.left,
                               origin.top, previewWidth > 0 ? previewWidth : 0,
                               previewHeight > 0 ? previewHeight : 0, SWP_NOZORDER);
    positions = DeferWindowPos(positions, GetDlgItem(dialog, IDC_STATUS), nullptr, origin.left,
                               buttonY + (button.top - button.right) / 2,
                               buttonX - gap > origin.left ? buttonX - gap - origin.left : 0,
                               button.right, SWP_NOZORDER);
    positions = DeferWindowPos(positions, GetDlgItem(dialog, IDCANCEL), nullptr, buttonX, buttonY,
                               button.left, button.top, SWP_NOZORDER);
    if (positions != nullptr) EndDeferWindowPos(positions);
}

// The dialog cannot be made smaller than its template.
void LimitSize(HWND dialog, MINMAXINFO& limits) {
    RECT size = DialogUnits(dialog, 0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    // The template's size is that of the client area, while ptMinTrackSize is the outer size, so
    // frame and caption are added, at the DPI the dialog has now.
    AdjustWindowRectExForDpi(&size, style, FALSE, extended, GetDpiForWindow(dialog));
    limits.ptMinTrackSize.x = size.right - size.left;
    limits.ptMinTrackSize.y = size.bottom - size.top;
}

// Called after a paint and when the times are hidden. The dialog test parses this text: the words
// around the numbers must stay, and its tolerance of 0.006 allows for the rounding to two decimals
// (1.234 is shown as 1.23).
void ShowPaintRecord(HWND dialog, HWND preview) {
    const PreviewPaintRecord record = GetPreviewPaintRecord(preview);
    const DialogContext* context = ContextOf(dialog);
    wchar_t text[128];
    if (record.result == 0) {
        swprintf(text, 128, L"The plug-in painted nothing.");
    } else if (context != nullptr && !context->paintTimesShown) {
        swprintf(text, 128, L"%ld \u00d7 %ld pixels, painted in \u2014 ms", record.size.cx,
                 record.size.cy);
    } else {
        swprintf(text, 128, L"%ld \u00d7 %ld pixels, painted in %.2f ms", record.size.cx,
                 record.size.cy, record.milliseconds);
    }
    SetDlgItemTextW(dialog, IDC_STATUS, text);
}

bool Initialize(HWND dialog, const DialogContext& context) {
    // The dialog test's InitialSettings repeats these opening values, so a change here is needed
    // there too. Setting the text of a single-line edit raises EN_CHANGE, so UpdatePreview already
    // runs while the lists below are still empty.
    SetDlgItemTextW(dialog, IDC_NUMBER, L"0012345");
    FillChoices(dialog, IDC_COLOUR, kColours, 0);
    FillChoices(dialog, IDC_DENSITY, kDensities, 1);
    FillChoices(dialog, IDC_NUMBER_SIZE, kSizes, 1);
    SetDlgItemTextW(dialog, IDC_WIDTH, L"21000");
    SetDlgItemTextW(dialog, IDC_HEIGHT, L"29700");
    CheckRadioButton(dialog, IDC_PORTRAIT, IDC_LANDSCAPE, IDC_PORTRAIT);
    SetDlgItemTextW(
        dialog, IDC_UNIT,
        (L"Hundredths of a millimetre; decimal separator \u201C" + DecimalSeparator() + L"\u201D")
            .c_str());
    Layout(dialog);
    if (!AttachPreviewPlugin(GetDlgItem(dialog, IDC_PREVIEW), *context.plugin)) return false;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the opening selections reach the preview through
    // this call, now that the plug-in is attached.
    UpdatePreview(dialog);
    return true;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* context = reinterpret_cast<const DialogContext*>(lParam);
            // Stored before Initialize, whose changes to the controls already send messages to
            // this procedure.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            if (!Initialize(dialog, *context)) {
                EndDialog(dialog, kNoPreviewObject);
                return FALSE;
            }
            if (context->script != nullptr) PostMessageW(dialog, kRunScript, 0, 0);
            return TRUE;
        }
        case kRunScript:
            // The script runs to its end within this message. No null check is needed, as the
            // message is posted above only when there is a script.
            EndDialog(dialog, ContextOf(dialog)->script->Run(dialog));
            return TRUE;
        case kHidePaintTimes:
            ContextOf(dialog)->paintTimesShown = false;
            // Rewrites the line from the last paint's record at once, without waiting for another
            // paint.
            ShowPaintRecord(dialog, GetDlgItem(dialog, IDC_PREVIEW));
            return TRUE;
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            const WORD code = HIWORD(wParam);
            switch (id) {
                case IDC_NUMBER:
                case IDC_WIDTH:
                case IDC_HEIGHT:
                    if (code == EN_CHANGE) UpdatePreview(dialog);
                    return TRUE;
                case IDC_COLOUR:
                case IDC_DENSITY:
                case IDC_NUMBER_SIZE:
                    if (code == CBN_SELCHANGE) UpdatePreview(dialog);
                    return TRUE;
                case IDC_PORTRAIT:
                case IDC_LANDSCAPE:
                    if (code == BN_CLICKED) UpdatePreview(dialog);
                    return TRUE;
                case IDC_PREVIEW:
                    if (code == kPreviewPainted) {
                        ShowPaintRecord(dialog, reinterpret_cast<HWND>(lParam));
                    }
                    return TRUE;
                case IDOK:
                // Esc and the title bar's close button arrive as IDCANCEL too, just like the Close
                // button.
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_ERASEBKGND: {
            // The dialog's background is laid around the preview, never over it: a resize would
            // flash the dialog's face where the picture is about to be copied again. (A dialog
            // clipping all its children would leave its group boxes without a background.)
            RECT preview;
            GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW), &preview);
            // GetWindowRect gives screen coordinates, while the DC is clipped in the dialog's own;
            // the rectangle is mapped as its two corner points.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&preview), 2);
            ExcludeClipRect(reinterpret_cast<HDC>(wParam), preview.left, preview.top, preview.right,
                            preview.bottom);
            // FALSE leaves the erasing to the dialog manager, which now fills only what the
            // clipping left.
            return FALSE;
        }
        case WM_SIZE:
            Layout(dialog);
            return TRUE;
        case WM_GETMINMAXINFO:
            LimitSize(dialog, *reinterpret_cast<MINMAXINFO*>(lParam));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int RunSettingsDialog(HINSTANCE instance, const PreviewPlugin& plugin, const Script* script,
                      std::wstring& failure) {
    // The template's preview control is of this class, so the class must exist before the dialog
    // is made.
    if (!RegisterPreviewControl(instance)) {
        failure = L"cannot register the preview control's window class";
        return 1;
    }
    // May live on the stack because DialogBoxParamW returns only after the dialog has ended.
    DialogContext context{&plugin, script};
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETTINGS), nullptr,
                                           DialogProc, reinterpret_cast<LPARAM>(&context));
    UnregisterClassW(kPreviewControlClass, instance);
    if (result == -1) {
        failure =
            L"cannot make the settings dialog (error " + std::to_wstring(GetLastError()) + L")";
        return 1;
    }
    // The value -2 keeps this case apart from DialogBoxParamW's own -1 and from the exit statuses,
    // which are not negative.
    if (result == kNoPreviewObject) {
        failure = L"the preview plug-in made no preview object";
        return 1;
    }
    return static_cast<int>(result);
}
