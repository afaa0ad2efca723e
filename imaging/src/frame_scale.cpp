// The frame scaler's entry. Its resize routes are not built yet: nothing is
// scaled and nothing is written.
#include "imaging/frame_scale.h"

HRESULT ScaleFrame(const BYTE*, BYTE*, const tagPicProps*, const tagPicProps*, const RECT*, const RECT*,
                   FrameScaleMode, void*, int)
{
    return E_NOTIMPL;
}
