// Time helpers of the packet filters.
#include "framework/packet_sample_time.h"

#include <cstdio>
#include <cstdlib>
#include "framework/media_type.h"
#include "framework/pack_format.h"

// Returns 0 unless the type is an interleaved pack type whose header lists video. Otherwise it
// returns the first video type's average frame time, or 0 if that type cannot be built.
REFERENCE_TIME GetPackFrameDuration(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->majortype != MEDIATYPE_Interleaved || pmt->subtype != MEDIASUBTYPE_VLPK)
        return 0;
    CPackFormat pack(pmt);
    if (!pack.Header() || pack.Header()->nVideo == 0)
        return 0;
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    REFERENCE_TIME d = 0;
    if (SUCCEEDED(pack.GetVideoMediaType(0, &mt)))
        d = GetAvgTimePerFrame(&mt);
    // mt is freed whether or not GetVideoMediaType filled it.
    FreeMediaTypeContents(&mt);
    return d;
}

char* FormatReferenceTime(REFERENCE_TIME t, char* text)
{
    if (!text)
        return nullptr;
    constexpr size_t kText = 32;
    // Truncating division splits t into sub-millisecond ticks, milliseconds, seconds and billions
    // of seconds, taking each remainder as a magnitude. For example, t = 12345678 prints as
    // 1.234'5678.
    const int64_t q1 = t / 10000;
    const unsigned ticks = static_cast<unsigned>(std::llabs(t - q1 * 10000));
    const int64_t q2 = q1 / 1000;
    const unsigned ms = static_cast<unsigned>(std::llabs(q1 - q2 * 1000));
    const int64_t q3 = q2 / 1000000000;
    const int64_t s = q2 - q3 * 1000000000;
    // Magnitudes of a billion seconds or more print the billions first, then nine zero-padded
    // digits of seconds.
    if (q3 != 0) {
        const unsigned us = static_cast<unsigned>(std::llabs(s));
        if (ticks)
            std::snprintf(text, kText, "%d%09u.%03u'%04u", static_cast<int>(q3), us, ms, ticks);
        else
            std::snprintf(text, kText, "%d%09u.%03u", static_cast<int>(q3), us, ms);
        return text;
    }
    // A time between -1 s and 0 has no sign in its seconds.
    const bool negative = t < 0 && s == 0;
    // For example, t = -5000000 leaves s at 0 and ms at 500, so it prints as -0.500.
    if (ticks) {
        if (negative)
            std::snprintf(text, kText, "-%u.%03u'%04u", static_cast<unsigned>(s), ms, ticks);
        else
            std::snprintf(text, kText, "%d.%03u'%04u", static_cast<int>(s), ms, ticks);
    } else {
        if (negative)
            std::snprintf(text, kText, "-%u.%03u", static_cast<unsigned>(s), ms);
        else
            std::snprintf(text, kText, "%d.%03u", static_cast<int>(s), ms);
    }
    return text;
}
