#include "preview_control.h"

#include <new>
#include <utility>

#include "dib.h"

namespace {

struct PreviewState {
    const PreviewPlugin* plugin = nullptr;
    PreviewImage* object = nullptr;  // one preview object for this control
    std::vector<PreviewSetting> settings;
    bool stale = true;  // the buffer does not show the current settings at the current size

    HDC bufferDC = nullptr;
    HBITMAP buffer = nullptr;
    HGDIOBJ displaced = nullptr;  // what the buffer's selection displaced in bufferDC
    SIZE bufferSize{};

    PreviewPaintRecord record;
};

PreviewState* StateOf(HWND control) {
    return reinterpret_cast<PreviewState*>(GetWindowLongPtrW(control, GWLP_USERDATA));
}

// A memory DC with a 32-bit top-down DIB section of width x height selected into it. Only the
// bitmap changes with the size; the DC is made once.
bool EnsureBuffer(PreviewState& state, HDC screen, int width, int height) {
    if (state.buffer != nullptr && state.bufferSize.cx == width && state.bufferSize.cy == height) {
        return true;
    }
    if (state.bufferDC == nullptr) {
        state.bufferDC = CreateCompatibleDC(screen);
        if (state.bufferDC == nullptr) return false;
    }
    const BITMAPINFO info = TopDownDib32(width, height);
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(state.bufferDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return false;
    const HGDIOBJ previous = SelectObject(state.bufferDC, bitmap);
    if (state.buffer != nullptr) {
        DeleteObject(state.buffer);  // deselected just now
    } else {
        state.displaced = previous;
    }
    state.buffer = bitmap;
    state.bufferSize = SIZE{width, height};
    state.stale = true;
    return true;
}

void PaintThroughPlugin(HWND control, PreviewState& state) {
    // The plug-in reads the settings as a linked list of nodes; the strings stay in the state.
    std::vector<ParameterEntry> nodes(state.settings.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].key = state.settings[i].key.c_str();
        nodes[i].value = state.settings[i].value.c_str();
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const int result =
        state.plugin->paintImage(state.object, nodes.empty() ? nullptr : &nodes[0], state.bufferDC);
    QueryPerformanceCounter(&end);
    if (result == 0) {
        // Nothing was painted: show an empty face rather than the picture of other settings.
        const RECT all{0, 0, state.bufferSize.cx, state.bufferSize.cy};
        FillRect(state.bufferDC, &all, GetSysColorBrush(COLOR_BTNFACE));
    }
    state.stale = false;
    state.record.paints += 1;
    state.record.result = result;
    state.record.milliseconds =
        1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    state.record.size = state.bufferSize;
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), kPreviewPainted),
                 reinterpret_cast<LPARAM>(control));
}

// Shows the current picture on dc, painting it through the plug-in first when it is stale.
void Show(HWND control, PreviewState& state, HDC dc) {
    RECT client;
    GetClientRect(control, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    if (state.object == nullptr || !EnsureBuffer(state, dc, client.right, client.bottom)) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    if (state.stale) PaintThroughPlugin(control, state);
    BitBlt(dc, 0, 0, client.right, client.bottom, state.bufferDC, 0, 0, SRCCOPY);
}

void Destroy(PreviewState* state) {
    // The object goes first, while the library is certainly still loaded; then the buffer.
    if (state->object != nullptr) state->plugin->releaseObject(state->object);
    if (state->bufferDC != nullptr) {
        if (state->displaced != nullptr) SelectObject(state->bufferDC, state->displaced);
        DeleteDC(state->bufferDC);
    }
    if (state->buffer != nullptr) DeleteObject(state->buffer);
    delete state;
}

LRESULT CALLBACK PreviewProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    PreviewState* state = StateOf(control);
    switch (message) {
        case WM_NCCREATE: {
            PreviewState* created = new (std::nothrow) PreviewState();
            if (created == nullptr) return FALSE;
            SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
            break;
        }
        case WM_NCDESTROY:
            if (state != nullptr) Destroy(state);
            SetWindowLongPtrW(control, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // the picture covers every pixel
        case WM_SIZE:
            InvalidateRect(control, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(control, &paint);
            if (dc != nullptr && state != nullptr) Show(control, *state, dc);
            EndPaint(control, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            if (state != nullptr) Show(control, *state, reinterpret_cast<HDC>(wParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(control, message, wParam, lParam);
}

}  // namespace

bool RegisterPreviewControl(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = PreviewProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPreviewControlClass;
    return RegisterClassExW(&windowClass) != 0;
}

bool AttachPreviewPlugin(HWND control, const PreviewPlugin& plugin) {
    PreviewState* state = StateOf(control);
    if (state == nullptr || state->object != nullptr) return false;
    state->plugin = &plugin;
    state->object = plugin.createObject();
    state->stale = true;
    InvalidateRect(control, nullptr, FALSE);
    return state->object != nullptr;
}

void SetPreviewSettings(HWND control, std::vector<PreviewSetting> settings) {
    PreviewState* state = StateOf(control);
    if (state == nullptr) return;
    state->settings = std::move(settings);
    state->stale = true;
    InvalidateRect(control, nullptr, FALSE);
}

PreviewPaintRecord GetPreviewPaintRecord(HWND control) {
    const PreviewState* state = StateOf(control);
    return state != nullptr ? state->record : PreviewPaintRecord();
}
