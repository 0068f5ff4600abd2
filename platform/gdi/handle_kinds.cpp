// Which kind of GDI object a handle names, for the labels of the call record: the trace layer asks,
// the handle table knows.
#include <array>
#include <string>

#include "gdi/gdi_objects.h"
#include "trace/trace.h"

namespace pvw::trace {

namespace {

// The names of the GetStockObject indices.
constexpr std::array<const char*, DC_PEN + 1> kStockNames = {
    "WHITE_BRUSH",
    "LTGRAY_BRUSH",
    "GRAY_BRUSH",
    "DKGRAY_BRUSH",
    "BLACK_BRUSH",
    "NULL_BRUSH",
    "WHITE_PEN",
    "BLACK_PEN",
    "NULL_PEN",
    nullptr,
    "OEM_FIXED_FONT",
    "ANSI_FIXED_FONT",
    "ANSI_VAR_FONT",
    "SYSTEM_FONT",
    "DEVICE_DEFAULT_FONT",
    "DEFAULT_PALETTE",
    "SYSTEM_FIXED_FONT",
    "DEFAULT_GUI_FONT",
    "DC_BRUSH",
    "DC_PEN",
};

}  // namespace

std::string HandleKind(const void* handle) {
    using pvw::gdi::ObjectKind;
    auto lock = pvw::gdi::LockTable();
    const auto object = const_cast<HGDIOBJ>(handle);
    const pvw::gdi::GdiObject* record = pvw::gdi::FindObject(object);
    if (record == nullptr) return {};
    if (record->stock) {
        // The 1 × 1 monochrome bitmap of new memory DCs has no stock index; Windows calls it the
        // default bitmap.
        if (object == pvw::gdi::StockBitmap()) return "stock:DEFAULT_BITMAP";
        for (size_t index = 0; index < kStockNames.size(); ++index) {
            if (kStockNames[index] != nullptr &&
                pvw::gdi::StockObject(static_cast<int>(index)) == object) {
                return std::string("stock:") + kStockNames[index];
            }
        }
        return "stock:?";
    }
    switch (record->kind) {
        case ObjectKind::DeviceContext:
            return "dc";
        case ObjectKind::MemoryDeviceContext:
            return "memdc";
        case ObjectKind::Bitmap:
            return "bmp";
        case ObjectKind::Pen:
            return "pen";
        case ObjectKind::Brush:
            return "brush";
        case ObjectKind::Font:
            return "font";
        case ObjectKind::Region:
            return "rgn";
        case ObjectKind::Palette:
            return "pal";
        default:
            return "object";
    }
}

}  // namespace pvw::trace
