/*
 * Answers paint requests by parsing them on the handling thread and passing the work to the
 * Painter, whose thread does the rest. There a job first puts the request's locale in force, then
 * checks the document size, paints into a bitmap and encodes it as a PNG; the locale is put back
 * when the job ends. Failures of the paint endpoints travel as exceptions up to Answer, which
 * turns them into JSON errors. StudioServer registers its routes in the constructor, so Bind and
 * then Serve are the calls left to make.
 */
#include "tools/studio/studio_server.h"

#include <httplib.h>
#include <pvw_locale.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tools/host/host_bitmap.h"
#include "tools/host/settings_list.h"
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
};

// The PNG of the bitmap, as pvw-render writes it, into memory.
std::string EncodeInMemory(const host::HostBitmap& canvas, int zoom) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    if (file == nullptr) throw RequestError(500, "no memory for the PNG");
    std::string reason;
    const bool encoded = render::EncodePng(file, canvas, zoom, reason);
    // The stream's data and size are only settled by closing it, so the close comes before the
    // copy, and it happens even when encoding failed. The buffer then belongs to this function,
    // which must release it with free.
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
        // Must come after the locale is set: the separator is read from this thread's locale,
        // which is why parsing, done on the request's own thread, leaves this check out.
        CheckDocumentSize(request.settings, request.user);
        // Painted at the size asked for; the zoom is applied only while encoding. A 300x200
        // request at zoom 2 paints 300x200 and sends 600x400.
        const host::HostBitmap canvas(request.image.width, request.image.height);
        const host::SettingsList list(request.settings);
        const auto start = std::chrono::steady_clock::now();
        const int painted = context.object.Paint(list, canvas.dc());
        Picture picture;
        picture.paintMicroseconds = MicrosecondsSince(start);
        // The request was well formed but gave no picture, so the status is 422 rather than the
        // 400 of a bad field.
        if (painted == 0) {
            throw RequestError(422,
                               "the plug-in painted nothing: PVW_PaintImage returned 0 "
                               "(no usable setting)");
        }
        picture.png = EncodeInMemory(canvas, request.zoom);
        return picture;
    });
}

Picture PaintGallery(Painter& painter, const GalleryRequest& request) {
    return painter.Run([&request](PaintingContext& context) {
        const ScopedUserLocale user(request.user);
        CheckDocumentSize(request.settings, request.user);
        // Kind and cell are those ParseGalleryRequest measured, so the gallery has the size that
        // passed its check.
        const render::GalleryLayout layout = render::MakeGalleryLayout(request.kind, request.cell);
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
        return picture;
    });
}

void AnswerError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(Json{{"error", message}}.dump(), "application/json");
}

// Runs a paint endpoint's work and turns every failure into an answer: the server never lets one
// request's fault reach another.
template <typename Work>
void Answer(httplib::Response& response, Work work) {
    // The handlers go from specific to general: RequestError and bad_alloc are both
    // std::exceptions, and the last handler would otherwise take them and lose the chosen status
    // or message.
    try {
        const Picture picture = work();
        response.set_header("X-Paint-Microseconds", std::to_string(picture.paintMicroseconds));
        response.set_header("Cache-Control", "no-store");
        response.set_content(picture.png, "image/png");
    } catch (const RequestError& error) {
        AnswerError(response, error.status(), error.what());
    } catch (const host::HostBitmapError& error) {
        AnswerError(response, 500,
                    std::string("the host bitmap could not be made: ") + error.what());
    } catch (const std::bad_alloc&) {
        AnswerError(response, 500, "out of memory");
    } catch (const std::exception& error) {
        AnswerError(response, 500, error.what());
    }
}

Json Words(render::GalleryKind kind) {
    return render::MakeGalleryLayout(kind, render::ImageSize{1, 1}).columns.words;
}

// Runs as a painter job because reading each separator means changing the thread's locale for a
// moment.
Json Vocabulary(Painter& painter) {
    Json locales = Json::array();
    painter.Run([&locales](PaintingContext&) {
        for (const char* const* name = kOfferedLocales; *name != nullptr; ++name) {
            std::size_t errorOffset = 0;
            const host::WideString wide = host::Utf8ToUtf16(*name, errorOffset).value();
            const UserLocale user{PvwLanguageFromLocaleName(wide.c_str()), 0, *name, ""};
            // A locale the platform does not know is left out of the list instead of failing the
            // whole answer.
            if (user.locale == 0) continue;
            const ScopedUserLocale scope(user);
            locales.push_back({{"name", *name}, {"decimalSeparator", UserDecimalSeparator()}});
        }
        // The last scope ended with the loop, so this reads the separator of the server's own
        // locale, listed under the empty name.
        locales.push_back({{"name", ""}, {"decimalSeparator", UserDecimalSeparator()}});
    });
    return Json{
        {"colours", Words(render::GalleryKind::Colour)},
        {"densities", Words(render::GalleryKind::Density)},
        {"sizes", Words(render::GalleryKind::Size)},
        {"locales", locales},
        {"limits",
         {{"previewSide", kMaximumPreviewSide},
          {"zoom", kMaximumZoom},
          {"galleryCellSide", kMaximumGalleryCellSide},
          {"pictureSide", kMaximumPictureSide},
          {"bodyBytes", kMaximumBodyBytes}}},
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

    server_->Get("/api/vocabulary", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Vocabulary(painter_).dump(), "application/json");
    });
    server_->Post("/api/preview", [this](const httplib::Request& request,
                                         httplib::Response& response) {
        // Parsing happens inside the work so that Answer catches its refusals too. The parsed
        // request is a temporary that lives until PaintPreview returns, which is what lets the
        // painter's job hold it by reference.
        Answer(response, [&] { return PaintPreview(painter_, ParsePreviewRequest(request.body)); });
    });
    server_->Post("/api/gallery", [this](const httplib::Request& request,
                                         httplib::Response& response) {
        Answer(response, [&] { return PaintGallery(painter_, ParseGalleryRequest(request.body)); });
    });
    // Refusals the library makes itself (a body too large, an unknown path) get a message too.
    server_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            // The library calls this for error statuses set by the route handlers too; a body
            // already there is the message from AnswerError and must not be replaced.
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (response.status == 413) {
                AnswerError(response, 413,
                            "the request body is larger than " + std::to_string(kMaximumBodyBytes) +
                                " bytes");
            } else if (response.status == 404) {
                AnswerError(response, 404, "nothing here: " + request.method + " " + request.path);
            } else {
                AnswerError(response, response.status,
                            "refused with HTTP status " + std::to_string(response.status));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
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
