#include "picture_file.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>

#include "tools/host/host_bitmap.h"
#include "tools/render/png_output.h"

namespace dialog_test {

namespace {

template <typename Interface>
class ComPointer {
  public:
    ComPointer() = default;
    ~ComPointer() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    Interface** out() { return &pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

std::string Failed(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lx)", step,
                  static_cast<unsigned long>(result));
    return text;
}

}  // namespace

bool ReadPicture(const std::wstring& path, Picture& picture, std::string& error) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = false;
    {
        ComPointer<IWICImagingFactory> factory;
        ComPointer<IWICBitmapDecoder> decoder;
        ComPointer<IWICBitmapFrameDecode> frame;
        ComPointer<IWICBitmapSource> converted;
        HRESULT result =
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
        if (SUCCEEDED(result)) {
            result = factory->CreateDecoderFromFilename(
                path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.out());
        }
        if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.out());
        if (SUCCEEDED(result)) {
            result =
                WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.get(), converted.out());
        }
        UINT width = 0;
        UINT height = 0;
        if (SUCCEEDED(result)) result = converted->GetSize(&width, &height);
        if (SUCCEEDED(result)) {
            picture.width = static_cast<int>(width);
            picture.height = static_cast<int>(height);
            picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
            result = converted->CopyPixels(nullptr, width * 4,
                                           static_cast<UINT>(picture.pixels.size() * 4),
                                           reinterpret_cast<BYTE*>(picture.pixels.data()));
        }
        if (SUCCEEDED(result)) {
            // The fourth byte of a 32-bit pixel is not part of the colour.
            for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
            ok = true;
        } else {
            error = Failed("decoding the picture", result);
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

void WritePicturePng(const Picture& picture, const std::string& path) {
    pvw::host::HostBitmap bitmap(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) bitmap.Row(y)[x] = picture.At(x, y);
    }
    pvw::render::WritePng(bitmap, 1, path);
}

}  // namespace dialog_test
