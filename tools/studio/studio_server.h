// pvw-studio's HTTP server: the page, the vocabulary the page builds its controls from, and the
// paint endpoints, which take a JSON body and answer with a PNG. Every paint runs on the painter's
// thread, in the interface language and regional format the request names, without changing them
// for any other request.
#ifndef PVW_TOOLS_STUDIO_STUDIO_SERVER_H
#define PVW_TOOLS_STUDIO_STUDIO_SERVER_H

#include <memory>
#include <string>

#include "tools/studio/painter.h"

namespace httplib {
class Server;
}

namespace pvw::studio {

// The regional formats and interface languages the page offers, by Windows locale name. A request
// may name any other the platform knows.
extern const char* const kOfferedLocales[];

class StudioServer {
  public:
    // pageFolder holds index.html and what it loads. Throws std::runtime_error when it is not a
    // folder.
    StudioServer(Painter& painter, const std::string& pageFolder);
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // Binds to address and port (0: a free port of the system's choosing) and returns the port.
    // Throws std::runtime_error when it cannot.
    int Bind(const std::string& address, int port);
    // Serves until Stop; call after Bind.
    void Serve();
    // From any thread: Serve returns once the requests being answered are done.
    void Stop();

  private:
    Painter& painter_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace pvw::studio

#endif  // PVW_TOOLS_STUDIO_STUDIO_SERVER_H
