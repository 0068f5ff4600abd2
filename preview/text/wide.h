// The plug-in's wide strings, and what differs about them between the two targets it is built for:
// on Windows WCHAR is wchar_t and wide literals are L"..."; on our Linux platform layer WCHAR is
// char16_t (wchar_t is 32 bits there) and the literals are u"...". Both are UTF-16 code units.
#ifndef PVW_PREVIEW_TEXT_WIDE_H
#define PVW_PREVIEW_TEXT_WIDE_H

#include <windows.h>

#include <cstddef>
#include <string>

// PVW_WIDE(literal), the WCHAR literal of either target, is the public header's.
#include "include/pvwpreview.h"

using WideString = std::basic_string<WCHAR>;

// Orders wide strings by their UTF-16 code units taken as unsigned 16-bit numbers, the first
// differing unit deciding and a proper prefix sorting first. Spelled out so that the order does not
// hang on the signedness of the target's WCHAR.
struct CodeUnitOrder {
    bool operator()(const WideString& left, const WideString& right) const noexcept {
        const std::size_t common = left.size() < right.size() ? left.size() : right.size();
        for (std::size_t i = 0; i < common; ++i) {
            const auto a = static_cast<unsigned short>(left[i]);
            const auto b = static_cast<unsigned short>(right[i]);
            if (a != b) return a < b;
        }
        return left.size() < right.size();
    }
};

#endif  // PVW_PREVIEW_TEXT_WIDE_H
