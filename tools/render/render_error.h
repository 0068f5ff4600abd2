// Failures of pvw-render, each with the exit status that tells scripts what went wrong. The message
// is one line; main() prints it after "pvw-render: ".
#ifndef PVW_TOOLS_RENDER_RENDER_ERROR_H
#define PVW_TOOLS_RENDER_RENDER_ERROR_H

#include <stdexcept>
#include <string>

namespace pvw::render {

enum class ExitStatus : int {
    Success = 0,
    HostFailure = 1,     // the host's own bitmap or device context could not be made
    Usage = 2,           // a malformed argument or settings file; a warning under --strict
    PluginUnusable = 3,  // the plug-in cannot be loaded, lacks an export or makes no object
    NothingPainted = 4,  // PVW_PaintImage returned 0
    OutputFailure = 5,   // the PNG cannot be written
};

class RenderError : public std::runtime_error {
  public:
    RenderError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const noexcept { return status_; }

  private:
    ExitStatus status_;
};

inline RenderError UsageError(const std::string& message) {
    return RenderError(ExitStatus::Usage, message);
}

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_RENDER_ERROR_H
