// The PNG encoder of the Windows build: the Windows Imaging Component, which every Windows has,
// so that pvw-render.exe needs nothing beside it but the plug-in. The picture is encoded into a
// stream in memory and then written to the file WritePng opened, as libpng writes it on the
// platform layer.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/png_encoder.h"

namespace pvw::render {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComOwner {
  public:
    ComOwner() = default;
    ~ComOwner() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComOwner(const ComOwner&) = delete;
    ComOwner& operator=(const ComOwner&) = delete;

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface** out() { return &pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

// COM for this thread while the picture is encoded. A thread already in another apartment keeps
// it; COM is usable there all the same.
class ComSession {
  public:
    ComSession() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComSession() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

std::string Failure(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lx)", step,
                  static_cast<unsigned long>(result));
    return text;
}

// Encodes the picture into stream. Returns false with reason set.
bool EncodeInto(IStream* stream, const host::HostBitmap& canvas, int zoom, std::string& reason) {
    ComOwner<IWICImagingFactory> factory;
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
    if (FAILED(result)) {
        reason = Failure("creating the imaging factory", result);
        return false;
    }
    ComOwner<IWICBitmapEncoder> encoder;
    result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(result)) result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (FAILED(result)) {
        reason = Failure("creating the PNG encoder", result);
        return false;
    }
    ComOwner<IWICBitmapFrameEncode> frame;
    ComOwner<IPropertyBag2> options;
    result = encoder->CreateNewFrame(frame.out(), options.out());
    if (SUCCEEDED(result)) result = frame->Initialize(options.get());
    const UINT width = static_cast<UINT>(canvas.width()) * static_cast<UINT>(zoom);
    const UINT height = static_cast<UINT>(canvas.height()) * static_cast<UINT>(zoom);
    if (SUCCEEDED(result)) result = frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    if (FAILED(result)) {
        reason = Failure("setting up the PNG frame", result);
        return false;
    }
    // The encoder answers with the format it will take; anything but the one asked for would
    // be read wrongly from the rows below.
    if (format != GUID_WICPixelFormat24bppBGR) {
        reason = "the PNG encoder does not take 24-bit BGR pixels";
        return false;
    }
    const UINT stride = width * 3;
    std::vector<unsigned char> row(stride);
    for (int y = 0; y < canvas.height(); ++y) {
        ExpandRow(canvas, y, zoom, ChannelOrder::Bgr, row.data());
        for (int repeat = 0; repeat < zoom; ++repeat) {
            result = frame->WritePixels(1, stride, stride, row.data());
            if (FAILED(result)) {
                reason = Failure("writing the PNG rows", result);
                return false;
            }
        }
    }
    result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    if (FAILED(result)) {
        reason = Failure("finishing the PNG", result);
        return false;
    }
    return true;
}

}  // namespace

bool EncodePng(std::FILE* file, const host::HostBitmap& canvas, int zoom, std::string& reason) {
    // Standard output is opened in text mode, which would turn each 0x0A byte into two.
    _setmode(_fileno(file), _O_BINARY);
    const ComSession com;
    if (!com.usable()) {
        reason = Failure("starting COM", com.result());
        return false;
    }
    ComOwner<IStream> stream;
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (FAILED(result)) {
        reason = Failure("creating a stream in memory", result);
        return false;
    }
    if (!EncodeInto(stream.get(), canvas, zoom, reason)) return false;

    STATSTG status{};
    HGLOBAL memory = nullptr;
    result = stream->Stat(&status, STATFLAG_NONAME);
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.get(), &memory);
    if (FAILED(result)) {
        reason = Failure("reading the encoded PNG", result);
        return false;
    }
    const auto size = static_cast<std::size_t>(status.cbSize.QuadPart);
    const void* bytes = GlobalLock(memory);
    if (bytes == nullptr) {
        reason = "reading the encoded PNG failed";
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    GlobalUnlock(memory);
    if (!written) reason = "write error";
    return written;
}

}  // namespace pvw::render
