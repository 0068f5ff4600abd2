/*
 * Looks characters up through FreeType: the constructor opens the file's first face, and if that
 * fails the face stays null and Glyph answers 0xFFFF.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_file.h"

namespace pvw::text::test {

struct FontFile::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FontFile::FontFile(const char* path) : face_(std::make_unique<Face>()) {
    if (FT_Init_FreeType(&face_->library) == 0) FT_New_Face(face_->library, path, 0, &face_->face);
}

// The face is released before the library that owns it.
FontFile::~FontFile() {
    if (face_->face != nullptr) FT_Done_Face(face_->face);
    if (face_->library != nullptr) FT_Done_FreeType(face_->library);
}

WORD FontFile::Glyph(uint32_t character) const {
    return face_->face == nullptr ? WORD{0xFFFF}
                                  : static_cast<WORD>(FT_Get_Char_Index(face_->face, character));
}

}  // namespace pvw::text::test
