// Owners of the handles of fontconfig, FreeType and HarfBuzz: each handle is freed by the
// library's own destroy function when its owner goes, on every path out of a function.
#ifndef PVW_PLATFORM_TEXT_LIBRARY_HANDLES_H
#define PVW_PLATFORM_TEXT_LIBRARY_HANDLES_H

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include <hb.h>

#include <memory>

namespace pvw::text {

template <auto Destroy>
struct Destroyer {
    template <typename Handle>
    void operator()(Handle* handle) const {
        Destroy(handle);
    }
};

using FcConfigOwner = std::unique_ptr<FcConfig, Destroyer<FcConfigDestroy>>;
using FcPatternOwner = std::unique_ptr<FcPattern, Destroyer<FcPatternDestroy>>;
using FcStrListOwner = std::unique_ptr<FcStrList, Destroyer<FcStrListDone>>;

using FtFaceOwner = std::unique_ptr<FT_FaceRec_, Destroyer<FT_Done_Face>>;
using FtcManagerOwner = std::unique_ptr<FTC_ManagerRec_, Destroyer<FTC_Manager_Done>>;

// HarfBuzz's empty face and font are inert singletons: destroying them does nothing.
using HbBlobOwner = std::unique_ptr<hb_blob_t, Destroyer<hb_blob_destroy>>;
using HbFaceOwner = std::unique_ptr<hb_face_t, Destroyer<hb_face_destroy>>;
using HbFontOwner = std::unique_ptr<hb_font_t, Destroyer<hb_font_destroy>>;
using HbBufferOwner = std::unique_ptr<hb_buffer_t, Destroyer<hb_buffer_destroy>>;

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_LIBRARY_HANDLES_H
