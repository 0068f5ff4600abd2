// A scripted run of the dialog, for tests and for the screenshot: commands applied to the dialog's
// own controls through the messages a user's input produces (typed characters, arrow keys on a
// list, a click on a button), and captures of what the screen shows. One command a line:
//
//   number TEXT | width TEXT | height TEXT   select the edit's text and type TEXT over it
//   colour LABEL | density LABEL | size LABEL  move the list's selection to LABEL with arrow keys
//   orientation portrait | orientation landscape   click the radio button
//   resize WIDTH HEIGHT                      the dialog's outer size in device pixels
//   capture NAME     NAME.bmp: the preview control's pixels as its window DC shows them
//   screenshot NAME  NAME.bmp: the whole dialog window, its status line showing "—" for the time
//                    of a paint from then on, so that the picture is the same every time
//
// Each capture adds a line to log.txt in the output folder: NAME, the picture's width and height,
// the paints through the plug-in so far, the last paint's result and its time in milliseconds.
// Each capture and screenshot then adds "status NAME TEXT", TEXT the status line's. The log
// starts with a line of the dialog's DPI awareness and DPI.
#ifndef PVW_TOOLS_DIALOG_SCRIPT_H
#define PVW_TOOLS_DIALOG_SCRIPT_H

#include <windows.h>

#include <string>
#include <vector>

class Script {
  public:
    // Exit statuses of a scripted run: 0 every command ran.
    static constexpr int kBadScript = 2;
    static constexpr int kCommandFailed = 4;

    // Reads the script file (UTF-8). False with error set when it cannot be read or a line is not
    // a command.
    bool Read(const std::wstring& file, const std::wstring& outputFolder, std::wstring& error);

    // Runs the commands on dialog and returns the exit status; a failed command is reported on
    // standard error and ends the run.
    int Run(HWND dialog) const;

  private:
    struct Command {
        std::wstring verb;
        std::wstring argument;
        int width = 0;  // of a resize, read once with the script
        int height = 0;
    };
    std::vector<Command> commands_;
    std::wstring outputFolder_;
};

#endif  // PVW_TOOLS_DIALOG_SCRIPT_H
