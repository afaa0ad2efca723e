// Internal: the geometry of frames whose format row is already looked up, for
// the operations that resolve their rows once per call.
#pragma once

#include "imaging/frame_format.h"
#include "imaging/frame_format_info.h"

// The frame's row, or null for a frame GetFrameFormatInfo refuses.
const FrameFormatInfo* AcceptedFrameFormat(const tagPicProps* frame);
// GetFrameFormatInfo's checks of a frame of the row's format.
bool AcceptsFrame(const FrameFormatInfo& format, const tagPicProps* frame);
// GetFramePlaneLayout and GetFramePixelOffsets of a frame the row accepts.
bool FramePlaneLayout(const FrameFormatInfo& format, const tagPicProps* frame, int offsets[3], int steps[3],
                      bool* bottomUp, bool packedAsPlanar);
bool FramePixelOffsets(const FrameFormatInfo& format, const tagPicProps* frame, int x, int y, int offsets[3],
                       bool packedAsPlanar);
