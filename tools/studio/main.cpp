// pvw-studio: the settings dialog's experience in a browser. A small local HTTP server that loads
// the preview plug-in by path, as the dialog does, and serves a page whose controls are the
// settings the plug-in reads; the picture repaints through the plug-in at every change.
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/plugin_library.h"
#include "tools/host/program_folder.h"
#include "tools/studio/painter.h"
#include "tools/studio/studio_server.h"

namespace {

constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr int kDefaultPort = 8040;

struct StudioOptions {
    std::string address = kDefaultAddress;
    int port = kDefaultPort;
    std::string plugin;
    std::string page;
    bool help = false;
};

constexpr const char* kHelp =
    "usage: pvw-studio [--address ADDRESS] [--port N] [--plugin PATH] [--page FOLDER]\n"
    "Serves the preview studio on http://127.0.0.1:8040/ by default.\n"
    "  --address ADDRESS  listen there instead of the loopback address; the studio has no\n"
    "                     login, so anyone who reaches that address can use it\n"
    "  --port N           0 takes a free port; the address is printed once listening\n"
    "  --plugin PATH      the plug-in to load (default: libpvwpreview.so beside pvw-studio)\n"
    "  --page FOLDER      the page's files (default: studio/ beside pvw-studio)\n";

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

StudioOptions ParseOptions(const std::vector<std::string>& arguments) {
    StudioOptions options;
    const std::string folder = pvw::host::ProgramFolder();
    options.plugin = folder + "libpvwpreview.so";
    options.page = folder + "studio";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument != "--address" && argument != "--port" && argument != "--plugin" &&
            argument != "--page") {
            throw UsageError("unknown argument " + argument);
        }
        if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
        const std::string& value = arguments[++i];
        if (argument == "--address") {
            options.address = value;
        } else if (argument == "--plugin") {
            options.plugin = value;
        } else if (argument == "--page") {
            options.page = value;
        } else {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                throw UsageError("--port takes a number from 0 to 65535, not " + value);
            }
            options.port = static_cast<int>(port);
        }
    }
    return options;
}

int Run(const std::vector<std::string>& arguments) {
    const StudioOptions options = ParseOptions(arguments);
    if (options.help) {
        std::cout << kHelp;
        return 0;
    }
    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server: the other
    // threads, the painter's among them, never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    pvw::studio::Painter painter(options.plugin);
    pvw::studio::StudioServer server(painter, options.page);
    const int port = server.Bind(options.address, options.port);
    const bool ipv6 = options.address.find(':') != std::string::npos;
    std::cout << "pvw-studio: serving http://" << (ipv6 ? "[" : "") << options.address
              << (ipv6 ? "]" : "") << ":" << port << "/ with " << options.plugin << std::endl;

    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    server.Serve();
    // Serve also returns when listening fails; the stopper is then woken as a signal would.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "pvw-studio: " << error.what() << "\n" << kHelp;
        return 2;
    } catch (const pvw::host::PluginError& error) {
        std::cerr << "pvw-studio: " << error.what() << '\n';
        return 3;
    } catch (const std::exception& error) {
        std::cerr << "pvw-studio: " << error.what() << '\n';
        return 1;
    }
}
