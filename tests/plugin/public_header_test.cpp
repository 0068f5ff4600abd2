// The public header against the plug-in's own definitions. The exports' declarations are the
// header's, so a definition that strays from them does not compile; the GetProcAddress types are
// separate typedefs that a host casts to, and a host calling through one that strayed would pass
// the wrong arguments, so they are held to the definitions here.
#include <type_traits>

#include "include/pvwpreview.h"
#include "plugin/exports.h"

static_assert(std::is_same_v<decltype(&PVW_CreateObject), PFN_PVW_CreateObject>);
static_assert(std::is_same_v<decltype(&PVW_PaintImage), PFN_PVW_PaintImage>);
static_assert(std::is_same_v<decltype(&PVW_ReleaseObject), PFN_PVW_ReleaseObject>);
static_assert(std::is_same_v<decltype(&DllMain), PFN_PVW_DllMain>);
