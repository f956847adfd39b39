// PNG resources decoded by the system's imaging component (WIC), to the same
// premultiplied 0xAARRGGBB pixels as on the other platforms.
#include "ui/PngImage.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

namespace {

// Releases a COM pointer when it goes out of scope.
template <typename T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p != nullptr) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// Whether the picture's own pixel format carries an alpha channel.
bool FormatHasAlpha(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICPixelFormatInfo2> pixelInfo;
    BOOL transparent = FALSE;
    if (FAILED(factory->CreateComponentInfo(format, &info)) ||
        FAILED(info->QueryInterface(IID_PPV_ARGS(&pixelInfo))) ||
        FAILED(pixelInfo->SupportsTransparency(&transparent))) {
        return true;
    }
    return transparent != FALSE;
}

}  // namespace

bool DecodePng(std::span<const unsigned char> bytes, PngImage& image) {
    image.Destroy();
    // The decoder is an in-process COM object: the calling thread needs COM,
    // which this call starts when nobody has yet and ends again.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool decoded = false;
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IStream> stream;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        WICPixelFormatGUID format{};
        UINT width = 0;
        UINT height = 0;
        stream.p = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
        if (stream.p != nullptr &&
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&factory))) &&
            SUCCEEDED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder)) &&
            SUCCEEDED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetPixelFormat(&format)) &&
            SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 && height > 0 &&
            width <= 16384 && height <= 16384 &&
            SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0,
                                            WICBitmapPaletteTypeCustom))) {
            std::vector<std::uint32_t> straight(static_cast<std::size_t>(width) * height);
            if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4,
                                                static_cast<UINT>(straight.size() * 4),
                                                reinterpret_cast<BYTE*>(straight.data())))) {
                const bool hasAlpha = FormatHasAlpha(factory.p, format);
                image.width = static_cast<int>(width);
                image.height = static_cast<int>(height);
                image.hasAlpha = hasAlpha;
                image.pixels.resize(straight.size());
                for (std::size_t i = 0; i < straight.size(); ++i) {
                    const std::uint32_t p = straight[i];
                    const auto part = [p](int shift) {
                        return static_cast<std::uint8_t>(p >> shift);
                    };
                    image.pixels[i] =
                        PremultipliedPixel(part(16), part(8), part(0), hasAlpha ? part(24) : 255);
                }
                decoded = true;
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return decoded;
}
