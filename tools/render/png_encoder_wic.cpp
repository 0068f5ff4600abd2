// The PNG encoder of the Windows build: the Windows Imaging Component, which every Windows has,
// so that pvw-render.exe needs nothing beside it but the plug-in. The picture is encoded into a
// stream in memory and then written to the file WritePng opened, as libpng writes it on the
// platform layer.
#include <fcntl.h>
#include <io.h>
#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/render/com_support.h"
#include "tools/render/png_encoder.h"

namespace pvw::render {

namespace {

// Encodes the picture into stream. Returns false with reason set.
bool EncodeInto(IStream* stream, const host::HostBitmap& canvas, int zoom, std::string& reason) {
    ComOwner<IWICImagingFactory> factory;
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
    if (FAILED(result)) {
        reason = ComFailure("creating the imaging factory", result);
        return false;
    }
    ComOwner<IWICBitmapEncoder> encoder;
    result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(result)) result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (FAILED(result)) {
        reason = ComFailure("creating the PNG encoder", result);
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
        reason = ComFailure("setting up the PNG frame", result);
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
                reason = ComFailure("writing the PNG rows", result);
                return false;
            }
        }
    }
    result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    if (FAILED(result)) {
        reason = ComFailure("finishing the PNG", result);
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
        reason = ComFailure("starting COM", com.result());
        return false;
    }
    ComOwner<IStream> stream;
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (FAILED(result)) {
        reason = ComFailure("creating a stream in memory", result);
        return false;
    }
    if (!EncodeInto(stream.get(), canvas, zoom, reason)) return false;

    STATSTG status{};
    HGLOBAL memory = nullptr;
    result = stream->Stat(&status, STATFLAG_NONAME);
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.get(), &memory);
    if (FAILED(result)) {
        reason = ComFailure("reading the encoded PNG", result);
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
