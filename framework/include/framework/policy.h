// The two builds of the framework: the narrow-text build and the wide-text
// build differ in a handful of behaviours. A filter picks one as the policy
// parameter of its filter template (or derives its own from one of them).
#pragma once

#include <cstddef>
#include <string>
#include "platform/strings.h"
#include "platform/types.h"

struct FrameworkAnsi {
    // Names pass through the process's ANSI code page (characters it cannot
    // carry come back as '?').
    static constexpr bool kWideNames = false;
    // Disconnect and a failed output Connect clear the in-place copy mode.
    static constexpr bool kClearCopyModeOnDisconnect = false;
    // A failed output negotiation tries the upstream types for every pin
    // index (the narrow build skips them for pin 2).
    static constexpr bool kUpstreamTypesForEveryPin = false;
    // IQualityControl::Notify on an output pin goes straight to the input
    // pin's ForwardQuality instead of the filter's OnQualityNotify hook.
    static constexpr bool kQualityStraightThrough = false;
    // The input pin's GetAllocatorRequirements raises the hook's answer to
    // the framework's defaults (4 video frames or 8 x 192000 bytes).
    static constexpr bool kInputRequirementDefaults = false;
    // The samples of the framework's allocators take a media type given to
    // IMediaSample2::SetProperties as a type change by itself (the narrow
    // build only when the caller sets AM_SAMPLE_TYPECHANGED).
    static constexpr bool kSampleTypeChangeByPointer = false;
};

struct FrameworkWide {
    static constexpr bool kWideNames = true;
    static constexpr bool kClearCopyModeOnDisconnect = true;
    static constexpr bool kUpstreamTypesForEveryPin = true;
    static constexpr bool kQualityStraightThrough = true;
    static constexpr bool kInputRequirementDefaults = true;
    static constexpr bool kSampleTypeChangeByPointer = true;
};

// Copies a name into a 128-character field (at most 127 characters and the
// terminator). The narrow build keeps names as ANSI text of 127 bytes, so a
// name passes through the ANSI code page (UTF-8 here) on its way in.
template <class Policy>
inline void StoreName(WCHAR (&dst)[128], const WCHAR* src)
{
    size_t n = 0;
    if (src && !Policy::kWideNames) {
        std::string narrow = VgWideToUtf8(src);
        if (narrow.size() > 127) {
            // Cut at a character boundary, as a conversion into 127 bytes does.
            size_t cut = 127;
            size_t lead = cut;
            while (lead > 0 && (static_cast<unsigned char>(narrow[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0) {
                unsigned char b = static_cast<unsigned char>(narrow[lead - 1]);
                size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (cut - (lead - 1) < len)
                    cut = lead - 1;
            }
            narrow.resize(cut);
        }
        std::u16string wide = VgUtf8ToWide(narrow);
        for (; n < 127 && n < wide.size(); ++n)
            dst[n] = wide[n];
    } else if (src) {
        for (; n < 127 && src[n]; ++n)
            dst[n] = src[n];
    }
    dst[n] = 0;
}

inline void StoreName(WCHAR (&dst)[128], const char* src)
{
    size_t n = 0;
    if (src) {
        std::u16string wide = VgUtf8ToWide(src);
        for (; n < 127 && n < wide.size(); ++n)
            dst[n] = wide[n];
    }
    dst[n] = 0;
}

inline size_t WideLength(const WCHAR* s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

// Streaming calls mask floating-point exceptions on entry with this guard.
// SSE exceptions are masked by default on x86-64, so the guard does nothing:
// it marks the calls that mask them.
struct CFpuMaskGuard {
    CFpuMaskGuard() {}
    ~CFpuMaskGuard() {}
    CFpuMaskGuard(const CFpuMaskGuard&) = delete;
    CFpuMaskGuard& operator=(const CFpuMaskGuard&) = delete;
};
