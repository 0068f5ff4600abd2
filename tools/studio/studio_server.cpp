#include "tools/studio/studio_server.h"

#include <httplib.h>
#include <pvw_locale.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tools/host/host_bitmap.h"
#include "tools/host/setting_check.h"
#include "tools/host/settings_list.h"
#include "tools/host/vocabulary.h"
#include "tools/render/png_encoder.h"
#include "tools/render/render_error.h"
#include "tools/render/rendering.h"
#include "tools/studio/studio_request.h"

namespace pvw::studio {

// The null at the end is the only sign of the list's length: Vocabulary stops at it, so a new name
// goes before it.
const char* const kOfferedLocales[] = {"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP", nullptr};

namespace {

using Json = nlohmann::ordered_json;

// The painter thread's user locale for one job, put back as it was after it.
class ScopedUserLocale {
  public:
    explicit ScopedUserLocale(const UserLocale& user) {
        PvwGetThreadUserLocale(&savedLocale_, &savedLanguage_);
        // Both were checked when the request was read.
        PvwSetThreadUserLocale(user.locale, user.uiLanguage);
    }
    // Runs on an exception too, so a job refused by CheckDocumentSize does not leave its locale
    // behind for the next one.
    ~ScopedUserLocale() { PvwSetThreadUserLocale(savedLocale_, savedLanguage_); }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

  private:
    LCID savedLocale_ = 0;
    LANGID savedLanguage_ = 0;
};

struct Picture {
    std::string png;
    long long paintMicroseconds = 0;
    std::vector<std::string> warnings;  // of the settings the preview did not use as given
};

// What the preview does with the settings otherwise than they say, for the user the job paints
// for; a strict request is refused with them instead of painted.
std::vector<std::string> Warnings(std::vector<std::string> warnings, bool strict) {
    if (strict && !warnings.empty()) {
        std::string message =
            "the request is strict, and a setting is not used as given: " + warnings.front();
        if (warnings.size() > 1) {
            message += " (and " + std::to_string(warnings.size() - 1) + " more in \"warnings\")";
        }
        throw RequestError(422, message, std::move(warnings));
    }
    return warnings;
}

// The PNG of the bitmap, as pvw-render writes it, into memory.
std::string EncodeInMemory(const host::HostBitmap& canvas, int zoom) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    if (file == nullptr) throw RequestError(503, "the server has no memory for the PNG");
    std::string reason;
    const bool encoded = render::EncodePng(file, canvas, zoom, reason);
    const bool closed = std::fclose(file) == 0;
    std::string png;
    if (encoded && closed && data != nullptr) png.assign(data, size);
    std::free(data);
    if (!encoded || !closed) throw RequestError(500, "the PNG could not be made: " + reason);
    return png;
}

long long MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

Picture PaintPreview(Painter& painter, const PreviewRequest& request) {
    return painter.Run([&request](PaintingContext& context) {
        const ScopedUserLocale user(request.user);
        std::vector<std::string> warnings =
            Warnings(host::SettingWarnings(request.settings), request.strict);
        const host::HostBitmap canvas(request.image.width, request.image.height);
        const host::SettingsList list(request.settings);
        const auto start = std::chrono::steady_clock::now();
        const int painted = context.object.Paint(list, canvas.dc());
        Picture picture;
        picture.paintMicroseconds = MicrosecondsSince(start);
        if (painted == 0) {
            throw RequestError(422,
                               "the plug-in painted nothing: PVW_PaintImage returned 0 "
                               "(no usable setting)");
        }
        picture.png = EncodeInMemory(canvas, request.zoom);
        picture.warnings = std::move(warnings);
        return picture;
    });
}

Picture PaintGallery(Painter& painter, const GalleryRequest& request) {
    return painter.Run([&request](PaintingContext& context) {
        const ScopedUserLocale user(request.user);
        const render::GalleryLayout layout = render::MakeGalleryLayout(request.kind, request.cell);
        std::vector<std::string> warnings =
            Warnings(render::GalleryWarnings(layout, request.settings), request.strict);
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<host::HostBitmap> gallery;
        try {
            gallery = render::RenderGallery(context.library, layout, request.settings);
        } catch (const render::RenderError& error) {
            throw RequestError(422, error.what());
        }
        Picture picture;
        picture.paintMicroseconds = MicrosecondsSince(start);
        picture.png = EncodeInMemory(*gallery, 1);
        picture.warnings = std::move(warnings);
        return picture;
    });
}

// JSON of text that may hold anything a client sent: bytes that are not UTF-8 are replaced, and
// everything outside ASCII is escaped, so that the text also fits a header.
std::string Dumped(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void AnswerError(httplib::Response& response, int status, const std::string& message,
                 const std::vector<std::string>& warnings = {}) {
    response.status = status;
    Json body{{"error", message}};
    if (!warnings.empty()) body["warnings"] = warnings;
    response.set_content(Dumped(body), "application/json");
}

// Runs a paint endpoint's work and turns every failure into an answer: the server never lets one
// request's fault reach another. What a request can cause is a 4xx; a 5xx is the server's own
// trouble, 503 where it lacks memory for a picture it could otherwise paint.
template <typename Work>
void Answer(httplib::Response& response, Work work) {
    try {
        const Picture picture = work();
        response.set_header("X-Paint-Microseconds", std::to_string(picture.paintMicroseconds));
        response.set_header("X-Warnings", Dumped(picture.warnings));
        response.set_header("Cache-Control", "no-store");
        response.set_content(picture.png, "image/png");
    } catch (const RequestError& error) {
        AnswerError(response, error.status(), error.what(), error.warnings());
    } catch (const host::HostBitmapError& error) {
        AnswerError(response, 503,
                    std::string("the host bitmap could not be made: ") + error.what());
    } catch (const std::bad_alloc&) {
        AnswerError(response, 503, "the server is out of memory");
    } catch (const std::exception& error) {
        AnswerError(response, 500, error.what());
    }
}

// The endpoints and the methods each answers; every other path is one of the page's files.
struct Endpoint {
    std::string_view path;
    std::string_view methods;
};
constexpr std::string_view kFileMethods = "GET, HEAD";
// The methods the library reads a request of.
constexpr std::string_view kKnownMethods =
    "GET, HEAD, POST, PUT, DELETE, CONNECT, OPTIONS, "
    "TRACE, PATCH, PRI";
constexpr Endpoint kEndpoints[] = {
    {"/api/preview", "POST"},
    {"/api/gallery", "POST"},
    {"/api/vocabulary", kFileMethods},
};

std::string_view MethodsAt(std::string_view path) {
    for (const Endpoint& endpoint : kEndpoints) {
        if (endpoint.path == path) return endpoint.methods;
    }
    return kFileMethods;
}

bool Answers(std::string_view methods, std::string_view method) {
    for (std::size_t start = 0; start < methods.size();) {
        const std::size_t end = std::min(methods.find(", ", start), methods.size());
        if (methods.substr(start, end - start) == method) return true;
        start = end + 2;
    }
    return false;
}

// A JSON body, as the page sends it. Checking the type also keeps other web sites' pages out: a
// browser sends their form posts and plain-text bodies without asking, but a JSON one only after
// a preflight that this server does not answer.
std::optional<std::string> RefusedContentType(const httplib::Request& request) {
    const std::string type = request.get_header_value("Content-Type");
    std::string lowered;
    for (const char c : type) {
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    lowered.erase(std::remove(lowered.begin(), lowered.end(), ' '), lowered.end());
    const std::string media = lowered.substr(0, lowered.find(';'));
    const std::string parameters = lowered.substr(std::min(lowered.find(';'), lowered.size()));
    if (media == "application/json" && (parameters.empty() || parameters == ";charset=utf-8")) {
        return std::nullopt;
    }
    return "the body must be sent as Content-Type: application/json (UTF-8), not " +
           (type.empty() ? std::string("without a type") : "as " + type);
}

// Refusals that need no endpoint: a method the path does not answer, a body of the wrong type.
httplib::Server::HandlerResponse RefuseBeforeRouting(const httplib::Request& request,
                                                     httplib::Response& response) {
    const std::string_view methods = MethodsAt(request.path);
    if (!Answers(methods, request.method)) {
        response.set_header("Allow", std::string(methods));
        AnswerError(response, 405,
                    request.method + " is not answered at " + request.path + ": use " +
                        std::string(methods));
        return httplib::Server::HandlerResponse::Handled;
    }
    if (request.method == "POST") {
        if (const std::optional<std::string> refusal = RefusedContentType(request)) {
            AnswerError(response, 415, *refusal);
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

Json Vocabulary(Painter& painter) {
    Json locales = Json::array();
    painter.Run([&locales](PaintingContext&) {
        for (const char* const* name = kOfferedLocales; *name != nullptr; ++name) {
            std::size_t errorOffset = 0;
            const host::WideString wide = host::Utf8ToUtf16(*name, errorOffset).value();
            const UserLocale user{PvwLanguageFromLocaleName(wide.c_str()), 0, *name, ""};
            if (user.locale == 0) continue;
            const ScopedUserLocale scope(user);
            locales.push_back({{"name", *name}, {"decimalSeparator", UserDecimalSeparator()}});
        }
        locales.push_back({{"name", ""}, {"decimalSeparator", UserDecimalSeparator()}});
    });
    return Json{
        {"colours", host::kColourWords.Utf8()},
        {"densities", host::kDensityWords.Utf8()},
        {"sizes", host::kSizeWords.Utf8()},
        {"orientations", host::kOrientationWords.Utf8()},
        {"locales", locales},
        {"limits",
         {{"previewSide", kMaximumPreviewSide},
          {"zoom", kMaximumZoom},
          {"galleryCellSide", kMaximumGalleryCellSide},
          {"pictureSide", kMaximumPictureSide},
          {"bodyBytes", kMaximumBodyBytes},
          {"numberLength", PVW_NUMBER_DRAWN_LENGTH}}},
    };
}

}  // namespace

StudioServer::StudioServer(Painter& painter, const std::string& pageFolder)
    : painter_(painter), server_(std::make_unique<httplib::Server>()) {
    if (!server_->set_mount_point("/", pageFolder)) {
        throw std::runtime_error("the page folder " + pageFolder + " is not a folder");
    }
    server_->set_payload_max_length(kMaximumBodyBytes);
    // A picture goes out as headers and body in separate writes: without this, on a connection
    // the browser keeps open, the body waits for the acknowledgement of the headers, which the
    // browser delays, and each repaint takes tens of milliseconds longer.
    server_->set_tcp_nodelay(true);

    server_->set_pre_routing_handler(RefuseBeforeRouting);
    server_->Get("/api/vocabulary", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Vocabulary(painter_).dump(), "application/json");
    });
    server_->Post("/api/preview", [this](const httplib::Request& request,
                                         httplib::Response& response) {
        Answer(response, [&] { return PaintPreview(painter_, ParsePreviewRequest(request.body)); });
    });
    server_->Post("/api/gallery", [this](const httplib::Request& request,
                                         httplib::Response& response) {
        Answer(response, [&] { return PaintGallery(painter_, ParseGalleryRequest(request.body)); });
    });
    // Refusals the library makes itself (a body too large, an unknown path, a request it cannot
    // read) get a message too.
    server_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (response.status == 413) {
                AnswerError(response, 413,
                            "the request body is larger than " + std::to_string(kMaximumBodyBytes) +
                                " bytes");
            } else if (response.status == 404) {
                AnswerError(response, 404, "nothing here: " + request.method + " " + request.path);
            } else if (response.status == 400 && !request.method.empty() &&
                       !Answers(kKnownMethods, request.method)) {
                // The library refuses a method it does not know before it reads the path.
                response.set_header("Allow", "GET, HEAD, POST");
                AnswerError(response, 405,
                            request.method +
                                " is no method this server answers: use GET or "
                                "HEAD for the page and the vocabulary, POST to paint");
            } else if (response.status == 400) {
                AnswerError(response, 400,
                            "the request is not HTTP this server can read (its request line, a "
                            "header or the body's framing)");
            } else {
                AnswerError(response, response.status,
                            "refused with HTTP status " + std::to_string(response.status));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    // A handler that throws is a fault of the server's, and still answers in its own words.
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
            std::string what = "unknown failure";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                what = error.what();
            } catch (...) {
            }
            AnswerError(response, 500, "the server failed: " + what);
        });
}

// Defined here because destroying the unique_ptr needs the complete httplib::Server, which the
// header only declares.
StudioServer::~StudioServer() = default;

int StudioServer::Bind(const std::string& address, int port) {
    // The library reports a fixed port by true or false and a free one by its number or a negative
    // value. Both become one number here, so asking for 8080 returns 8080 or throws.
    const int bound = port == 0 ? server_->bind_to_any_port(address)
                                : (server_->bind_to_port(address, port) ? port : -1);
    if (bound < 0) {
        throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port));
    }
    return bound;
}

void StudioServer::Serve() { server_->listen_after_bind(); }

void StudioServer::Stop() { server_->stop(); }

}  // namespace pvw::studio
