/*
 * Decodes the first frame of an image file into packed 32-bit pixels, and writes such pixels to a
 * PNG by way of a GDI bitmap. In decoding, one HRESULT runs through the steps, so the first
 * failure skips the rest and is the one reported.
 */
#include "picture_file.h"

#include <wincodec.h>

#include "tools/host/host_bitmap.h"
#include "tools/render/com_support.h"
#include "tools/render/png_output.h"

namespace dialog_test {

using pvw::render::ComFailure;
using pvw::render::ComOwner;
using pvw::render::ComSession;

bool ReadPicture(const std::wstring& path, Picture& picture, std::string& error) {
    // Not refused when COM does not start: the first step then fails and says so.
    const ComSession com;
    // Declared after com, so these interfaces are released before it is destroyed.
    ComOwner<IWICImagingFactory> factory;
    ComOwner<IWICBitmapDecoder> decoder;
    ComOwner<IWICBitmapFrameDecode> frame;
    ComOwner<IWICBitmapSource> converted;
    HRESULT result =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
    if (SUCCEEDED(result)) {
        result = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, decoder.out());
    }
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.out());
    if (SUCCEEDED(result)) {
        // Whatever the file's format, each pixel becomes bytes blue, green, red, unused:
        // 0x00RRGGBB as a little-endian number.
        result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGR, frame.get(), converted.out());
    }
    UINT width = 0;
    UINT height = 0;
    if (SUCCEEDED(result)) result = converted->GetSize(&width, &height);
    if (SUCCEEDED(result)) {
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        // Null copies the whole picture; rows are unpadded, so 3 by 2 pixels give a stride of 12
        // and a buffer of 24 bytes.
        result =
            converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.pixels.size() * 4),
                                  reinterpret_cast<BYTE*>(picture.pixels.data()));
    }
    // If only the copy failed, picture already has its new size.
    if (FAILED(result)) {
        error = ComFailure("decoding the picture", result);
        return false;
    }
    // The fourth byte of a 32-bit pixel is not part of the colour.
    for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
    return true;
}

void WritePicturePng(const Picture& picture, const std::string& path) {
    // Throws HostBitmapError when the bitmap cannot be made.
    pvw::host::HostBitmap bitmap(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) bitmap.Row(y)[x] = picture.At(x, y);
    }
    pvw::render::WritePng(bitmap, 1, path);
}

}  // namespace dialog_test
