// Messages of the dialog program for the person running it, and the UTF-8 that they and the
// script's log are written in.
#ifndef PVW_TOOLS_DIALOG_REPORT_H
#define PVW_TOOLS_DIALOG_REPORT_H

#include <string>

// UTF-8 of text, as standard error and the log of a scripted run carry it.
std::string WideToUtf8(const std::wstring& text);

// Writes "pvw-dialog: MESSAGE" as a line of UTF-8 to standard error, where there is one, and shows
// the message in a message box when boxed is true.
void ReportError(const std::wstring& message, bool boxed);

#endif  // PVW_TOOLS_DIALOG_REPORT_H
