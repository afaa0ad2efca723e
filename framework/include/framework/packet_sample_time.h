// Time helpers of the packet filters: the frame duration of a packet type and
// the text form of a REFERENCE_TIME for traces and statistics.
#pragma once

#include "platform/dshow.h"

// AvgTimePerFrame of video stream 0 of an 'iavs'/'VLPK' type's pack format;
// 0 for anything else (MEDIATYPE_Stream included) or a pack without video.
REFERENCE_TIME GetPackFrameDuration(const AM_MEDIA_TYPE* pmt);

// Seconds, milliseconds and 100-ns ticks: "1.234'5678", "1.000", "-0.000'5000".
// `text` holds at least 32 characters; returns it (null for null).
char* FormatReferenceTime(REFERENCE_TIME t, char* text);
