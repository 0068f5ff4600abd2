#include "preview/preview_image.h"

PreviewImage::PreviewImage() noexcept : canvasDC(nullptr), canvasBitmap(nullptr), parameters() {}

PreviewImage::~PreviewImage() noexcept(false) {
    // The device context goes first, so that the bitmap is no longer selected anywhere when it is
    // deleted (GDI refuses to delete a selected bitmap).
    // A paint whose new canvas bitmap could not be made leaves the previous one selected into the
    // canvas but no longer recorded in canvasBitmap: it goes with the DC rather than leak. (For the
    // DC's stock bitmap the deletion has no effect.)
    HGDIOBJ selected = canvasDC != nullptr ? GetCurrentObject(canvasDC, OBJ_BITMAP) : nullptr;
    if (canvasDC != nullptr) DeleteDC(canvasDC);
    if (canvasBitmap != nullptr) DeleteObject(canvasBitmap);
    if (selected != nullptr && selected != canvasBitmap) DeleteObject(selected);
}

namespace {

// Deletes, at the end of the paint, the object that selecting the new canvas bitmap displaced: the
// previous paint's bitmap, or the memory DC's stock bitmap on the first paint (a no-op for GDI).
class DisplacedCanvasBitmap {
  public:
    DisplacedCanvasBitmap() noexcept = default;
    DisplacedCanvasBitmap(const DisplacedCanvasBitmap&) = delete;
    DisplacedCanvasBitmap& operator=(const DisplacedCanvasBitmap&) = delete;
    ~DisplacedCanvasBitmap() {
        if (object_ != nullptr) DeleteObject(object_);
    }
    void Keep(HGDIOBJ object) noexcept { object_ = object; }

  private:
    HGDIOBJ object_ = nullptr;
};

}  // namespace

void PreviewImage::Paint(HDC target) {
    if (target == nullptr) return;
    try {
        // One memory DC per object, made compatible with the first target and reused afterwards.
        if (canvasDC == nullptr) canvasDC = CreateCompatibleDC(target);

        // While this bitmap is still selected into canvasDC (the normal case) GDI refuses to delete
        // it; it is then deleted below as the object the new bitmap displaces. Only a bitmap whose
        // selection had failed is freed here.
        if (canvasBitmap != nullptr) {
            DeleteObject(canvasBitmap);
            canvasBitmap = nullptr;
        }

        SIZE size = {0, 0};
        GetImageSize(target, size);

        DisplacedCanvasBitmap displaced;
        canvasBitmap = CreateCompatibleBitmap(target, size.cx, size.cy);
        displaced.Keep(SelectObject(canvasDC, canvasBitmap));

        Draw(canvasDC);

        // The host sees the finished picture only, in one transfer.
        BitBlt(target, 0, 0, size.cx, size.cy, canvasDC, 0, 0, SRCCOPY);
    } catch (...) {
        // A failed paint leaves the host's bitmap as far as it was drawn; there is nothing to
        // report.
    }
}

void PreviewImage::GetImageSize(HDC dc, SIZE& size) {
    if (dc == nullptr) return;
    try {
        BITMAP bitmap = {};
        HGDIOBJ selected = GetCurrentObject(dc, OBJ_BITMAP);
        if (GetObjectW(selected, sizeof(bitmap), &bitmap) == 0) return;
        size.cx = bitmap.bmWidth;
        size.cy = bitmap.bmHeight;
    } catch (...) {
        // The size stays as the caller set it.
    }
}

void PreviewImage::SetParameters(ParameterMap settings) {
    // Taking the argument's nodes over allocates nothing and cannot fail; the earlier settings go
    // with the argument.
    parameters.swap(settings);
}

WideString PreviewImage::GetParameter(const WideString& key) {
    WideString result;
    const auto found = parameters.find(key);
    if (found != parameters.end()) result = found->second;
    return result;
}
