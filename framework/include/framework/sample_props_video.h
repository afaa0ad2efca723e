// A sample property snapshot that copies raw video line by line between a
// source and a target geometry (different row widths of one picture).
#pragma once

#include "framework/sample_props.h"

class CVideoSampleProps : public CSampleProps {
public:
    CVideoSampleProps() = default;

    // Records the geometry of the source (bSource) or target side from a raw
    // video type. E_FAIL when it does not match the picture of the other side.
    HRESULT SetGeometry(const AM_MEDIA_TYPE* pmt, BOOL bSource);
    // Copies the picture into the target's buffer, re-strided; the target's
    // actual data length is left alone.
    HRESULT WriteData(IMediaSample* target, const BYTE* data, LONG length, WORD mask) override;

    int rawIndex = -1;
    DWORD fourcc = 0;
    LONG height = 0;
    LONG srcRowWidth = 0;
    LONG dstRowWidth = 0;
    DWORD srcImageBytes = 0;
    DWORD dstImageBytes = 0;
};
