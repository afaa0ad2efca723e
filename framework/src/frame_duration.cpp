// Frame duration snapping.
#include "framework/frame_duration.h"

namespace {

// Durations from low to high inclusive, in REFERENCE_TIME units, are written back as stored, and
// exact is the unrounded value returned.
struct SnapWindow {
    REFERENCE_TIME low;
    REFERENCE_TIME high;
    REFERENCE_TIME stored;
    double exact;
};

// Exact durations as 10^7 / rate; the NTSC-family rates are n * 1000 / 1001.
const SnapWindow kWindows[] = {
    {166600, 166700, 166667, 10000000.0 / 60.0},
    {166800, 166900, 166833, 10010000000.0 / 60000.0},
    {199950, 200050, 200000, 200000.0},
    {333300, 333400, 333333, 10000000.0 / 30.0},
    {333600, 333700, 333667, 10010000000.0 / 30000.0},
    {399950, 400050, 400000, 400000.0},
    {416600, 416700, 416667, 10000000.0 / 24.0},
    {417000, 417200, 417083, 10010000000.0 / 24000.0},
};

}  // namespace

// A duration inside a window is replaced by its stored value, and the exact value is returned. For
// example, 333350 falls in 333300..333400, becomes 333333, and 333333.33... is returned. Other
// durations are left as they are and returned as a double; a null pointer yields 0.0.
double SnapFrameDuration(REFERENCE_TIME* duration)
{
    if (!duration)
        return 0.0;
    const REFERENCE_TIME d = *duration;
    if (d >= 0 && d <= 0xFFFFFFFFLL) {
        for (const SnapWindow& w : kWindows) {
            if (d >= w.low && d <= w.high) {
                *duration = w.stored;
                return w.exact;
            }
        }
    }
    return static_cast<double>(d);
}

// Groups three digits at a time, separated by spaces, so -1234567 becomes "-1 234 567". The most
// negative value needs a sign, 19 digits, 6 spaces and the terminator: 27 wide characters.
wchar_t* FormatInt64Grouped(LONGLONG value, wchar_t* out)
{
    if (!out)
        return nullptr;
    wchar_t* p = out;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *p++ = L'-';
        // Negating in unsigned arithmetic gives the magnitude of the most negative value,
        // 9223372036854775808, without signed overflow.
        magnitude = 0 - magnitude;
    }
    bool printed = false;
    for (uint64_t divisor = 1000000000000000000ULL; divisor != 0; divisor /= 1000) {
        const unsigned group = static_cast<unsigned>(magnitude / divisor);
        magnitude %= divisor;
        // Leading zero groups are skipped, but the last one (divisor 1) always prints, so zero
        // yields "0".
        if (!printed && group == 0 && divisor != 1)
            continue;
        // The first group without leading zeros, every later one as " %03u".
        wchar_t digits[4];
        int n = 0;
        unsigned g = group;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + g % 10);
            g /= 10;
        } while (g != 0);
        if (printed) {
            *p++ = L' ';
            // The digits are held lowest first, so the zeros added here become leading zeros when
            // written out in reverse; group 5 prints as "005".
            while (n < 3)
                digits[n++] = L'0';
        }
        while (n > 0)
            *p++ = digits[--n];
        printed = true;
    }
    *p = L'\0';
    return out;
}
