// The object factory of the test build of the DLL: its preview writes through a null pointer at the
// start of the content step, after the background, the shadow and the page have been drawn.
#include "preview/preview_factory.h"

namespace {

// Read through volatile, so that the compiler neither sees the null pointer nor drops the store.
volatile int* volatile faultTarget = nullptr;

class FaultingPreviewImage : public PreviewImage {
  public:
    void DrawContent(HDC, const RECT&, const SIZE&) override { *faultTarget = 1; }
};

}  // namespace

PreviewImage* NewPreviewImage() { return new FaultingPreviewImage(); }
