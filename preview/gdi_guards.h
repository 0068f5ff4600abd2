// Scope guards for the GDI objects a drawing operation creates and selects. Each operation creates,
// selects, restores and deletes its objects in one scope; the guards keep that order when an
// exception cuts the operation short. Guards are destroyed in reverse order of declaration, so an
// operation declares them so that the restore and delete order comes out as GDI wants it (an object
// is put back out of the device context before it is deleted). Operations that call GDI are not
// noexcept: a hardware fault inside a GDI call arrives as a C++ exception and must reach the
// drawing operation's catch-all rather than terminate the host.
#ifndef PVW_PREVIEW_GDI_GUARDS_H
#define PVW_PREVIEW_GDI_GUARDS_H

#include <windows.h>

// Owns a GDI object made by a Create* call and deletes it with DeleteObject.
template <typename Handle>
class OwnedGdiObject {
  public:
    OwnedGdiObject() noexcept = default;
    explicit OwnedGdiObject(Handle handle) noexcept : handle_(handle) {}
    OwnedGdiObject(const OwnedGdiObject&) = delete;
    OwnedGdiObject& operator=(const OwnedGdiObject&) = delete;
    ~OwnedGdiObject() { Reset(); }

    Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // Deletes the object held (if any) and takes the new one.
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr) DeleteObject(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_ = nullptr;
};

// Selects an object into a device context and, at the end of the scope, selects back the object it
// displaced. May be declared idle and armed later with Select, so that its place among the other
// guards fixes the order of the restores.
class ScopedSelection {
  public:
    explicit ScopedSelection(HDC dc) noexcept : dc_(dc) {}
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc) { Select(object); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;
    ~ScopedSelection() { Restore(); }

    void Select(HGDIOBJ object) {
        Restore();
        displaced_ = SelectObject(dc_, object);
        armed_ = true;
    }

    void Restore() {
        if (!armed_) return;
        armed_ = false;
        SelectObject(dc_, displaced_);
    }

  private:
    HDC dc_;
    HGDIOBJ displaced_ = nullptr;
    bool armed_ = false;
};

// Sets a clip region on a device context and removes any clip region at the end of the scope.
class ScopedClipRegion {
  public:
    explicit ScopedClipRegion(HDC dc) noexcept : dc_(dc) {}
    ScopedClipRegion(const ScopedClipRegion&) = delete;
    ScopedClipRegion& operator=(const ScopedClipRegion&) = delete;
    ~ScopedClipRegion() { Remove(); }

    void Select(HRGN region) {
        SelectClipRgn(dc_, region);
        armed_ = true;
    }

    void Remove() {
        if (!armed_) return;
        armed_ = false;
        SelectClipRgn(dc_, nullptr);
    }

  private:
    HDC dc_;
    bool armed_ = false;
};

#endif  // PVW_PREVIEW_GDI_GUARDS_H
