// Where the running program lies: hosts look for the plug-in beside themselves.
#ifndef PVW_TOOLS_HOST_PROGRAM_FOLDER_H
#define PVW_TOOLS_HOST_PROGRAM_FOLDER_H

#include <string>

namespace pvw::host {

// The folder of the running program's file, in UTF-8 and ending with its separator, so that a
// file name can be appended; empty (the current folder) when the system cannot say.
std::string ProgramFolder();

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_PROGRAM_FOLDER_H
