// The read-only tables from a setting's value word to a number, built when the library is loaded.
#ifndef PVW_PREVIEW_WORD_TABLE_H
#define PVW_PREVIEW_WORD_TABLE_H

#include <cstdint>
#include <map>

#include "include/pvwpreview.h"
#include "preview/text/wide.h"

// The words are the public header's, as hosts write them. Words match exactly: same length, same
// code units, case-sensitive.
using WordTable = std::map<WideString, std::int32_t, CodeUnitOrder>;

#endif  // PVW_PREVIEW_WORD_TABLE_H
