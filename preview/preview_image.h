// The preview object behind the host's opaque handle: the current settings, an off-screen canvas,
// and the drawing operations that paint the secret-numbering preview on it.
#ifndef PVW_PREVIEW_PREVIEW_IMAGE_H
#define PVW_PREVIEW_PREVIEW_IMAGE_H

#include <windows.h>

#include <cstdint>

#include "preview/settings.h"
#include "preview/text/wide.h"

// The drawing work is split into virtual operations, in this slot order, so that a derived object
// can replace any one step of the picture.
class PreviewImage {
  public:
    PreviewImage() noexcept;
    PreviewImage(const PreviewImage&) = delete;
    PreviewImage& operator=(const PreviewImage&) = delete;

    // Deletes the canvas device context, then its bitmap, then the settings. May throw: a fault
    // translated inside it (in a derived object's part, say) must reach PVW_ReleaseObject's
    // handler instead of terminating the host.
    virtual ~PreviewImage() noexcept(false);

    // Draws the whole preview off screen and copies it into target in one block transfer. Contains
    // every failure.
    virtual void Paint(HDC target);

    // Replaces all settings by those given, nothing merged. The argument's map is taken over as it
    // is, without a copy, so handing over any number of settings allocates nothing and cannot fail.
    virtual void SetParameters(ParameterMap settings);

    // Background, shadow, page, then the numbering. Contains every failure.
    virtual void Draw(HDC canvas);

    // The number text tiled over the inside of the page. Contains every failure.
    virtual void DrawContent(HDC canvas, const RECT& page, const SIZE& paper);

    // The size of the bitmap selected into dc; size is left as it is when it cannot be read.
    virtual void GetImageSize(HDC dc, SIZE& size);

    // The paper size in thousandths of an inch, from the document-size settings or the default.
    virtual void GetPaperSize(SIZE& paper);

    // The page rectangle fitted into the image with the paper's proportions; page is left as it is
    // when the image or the paper has a zero dimension.
    virtual void CalcPageRect(const SIZE& image, const SIZE& paper, RECT& page);

    // The number font for this page: height, face and character set.
    virtual LOGFONTW& MakeFont(LOGFONTW& font, const RECT& page, const SIZE& paper,
                               std::int32_t size);

    // The number colour: the colour setting lightened by the density setting.
    virtual COLORREF GetNumberColor();

    // Draws one grid of copies of text; dc may be null (nothing is drawn then).
    virtual void DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent,
                                const RECT& page, const SIZE& paper, const POINT& origin,
                                const SIZE& rowStep, const SIZE& columnStep);

    // Where the first copy of the first grid goes.
    virtual POINT& GetGridOrigin(POINT& origin, const RECT& page, const SIZE& paper,
                                 const WideString& text);

    // From one column of a grid to the next.
    virtual SIZE& GetColumnStep(SIZE& step, const RECT& page, const SIZE& paper,
                                const WideString& text);

    // From one copy to the next below it in the same column.
    virtual SIZE& GetRowStep(SIZE& step, const RECT& page, const SIZE& paper,
                             const WideString& text);

    // The value stored under key, or the empty string.
    virtual WideString GetParameter(const WideString& key);

    // Measures text and draws the two interleaved grids.
    void DrawNumbers(HDC dc, const WideString& text, const RECT& page, const SIZE& paper);

  protected:
    HDC canvasDC;
    HBITMAP canvasBitmap;
    ParameterMap parameters;
};

#endif  // PVW_PREVIEW_PREVIEW_IMAGE_H
