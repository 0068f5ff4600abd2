// Owners of what a host makes through GDI: a memory device context (DeleteDC), a GDI object
// (DeleteObject) and a selection (SelectObject of the displaced object). Each gives its handle
// back when it goes out of scope; declared in the order of making, they are undone in reverse, so
// that an object is deselected before it is deleted and the DC goes last.
#ifndef PVW_TOOLS_HOST_GDI_OWNERS_H
#define PVW_TOOLS_HOST_GDI_OWNERS_H

#include <windows.h>

#include <utility>

namespace pvw::host {

class OwnedDC {
  public:
    OwnedDC() = default;
    explicit OwnedDC(HDC dc) : dc_(dc) {}
    ~OwnedDC() { reset(); }
    OwnedDC(OwnedDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
    OwnedDC& operator=(OwnedDC&& other) noexcept {
        if (this != &other) {
            reset();
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset() {
        if (dc_ != nullptr) DeleteDC(std::exchange(dc_, nullptr));
    }

  private:
    HDC dc_ = nullptr;
};

// Handle is HBITMAP, HFONT, HPEN, HBRUSH or HRGN.
template <typename Handle>
class OwnedObject {
  public:
    OwnedObject() = default;
    explicit OwnedObject(Handle handle) : handle_(handle) {}
    ~OwnedObject() { reset(); }
    OwnedObject(OwnedObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedObject& operator=(OwnedObject&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ != nullptr) DeleteObject(std::exchange(handle_, nullptr));
    }

  private:
    Handle handle_ = nullptr;
};

// Selects an object into a DC for the selection's lifetime. A failed selection (null or
// HGDI_ERROR) puts nothing back.
class ObjectSelection {
  public:
    ObjectSelection() = default;
    ObjectSelection(HDC dc, HGDIOBJ object) : dc_(dc), displaced_(SelectObject(dc, object)) {
        if (displaced_ == HGDI_ERROR) displaced_ = nullptr;
    }
    ~ObjectSelection() { reset(); }
    ObjectSelection(ObjectSelection&& other) noexcept
        : dc_(other.dc_), displaced_(std::exchange(other.displaced_, nullptr)) {}
    ObjectSelection& operator=(ObjectSelection&& other) noexcept {
        if (this != &other) {
            reset();
            dc_ = other.dc_;
            displaced_ = std::exchange(other.displaced_, nullptr);
        }
        return *this;
    }

    // Whether the object was selected.
    explicit operator bool() const { return displaced_ != nullptr; }
    HGDIOBJ displaced() const { return displaced_; }
    void reset() {
        if (displaced_ != nullptr) SelectObject(dc_, std::exchange(displaced_, nullptr));
    }

  private:
    HDC dc_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_GDI_OWNERS_H
