// UTF-8 from the command line and settings files to the UTF-16 the plug-in reads.
#ifndef PVW_TOOLS_RENDER_TEXT_CONVERSION_H
#define PVW_TOOLS_RENDER_TEXT_CONVERSION_H

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pvw::render {

using WideString = std::basic_string<WCHAR>;

// Decodes strict UTF-8: overlong forms, UTF-16 surrogates (U+D800 to U+DFFF), code points above
// U+10FFFF, stray or missing continuation bytes are all refused. On failure, returns nothing and
// sets errorOffset to the byte where the bad sequence starts.
std::optional<WideString> DecodeUtf8(std::string_view text, std::size_t& errorOffset);

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_TEXT_CONVERSION_H
