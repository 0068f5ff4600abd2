// Messages of the dialog program for the person running it.
#ifndef PVW_TOOLS_DIALOG_REPORT_H
#define PVW_TOOLS_DIALOG_REPORT_H

#include <string>

// Writes "pvw-dialog: MESSAGE" as a line of UTF-8 to standard error, where there is one, and shows
// the message in a message box when boxed is true.
void ReportError(const std::wstring& message, bool boxed);

#endif  // PVW_TOOLS_DIALOG_REPORT_H
