/*
 * Computes compositing results one byte at a time. RefCompPixel splits the operator number into
 * one of six operators and a premultiplied flag, then builds the colour bytes with RefCompColour
 * and the alpha with RefResultAlpha. Every product truncates through RefMul255.
 */
#include "pix_ref_alpha.h"

namespace vgtest {

namespace {
unsigned Sat(unsigned x)
{
    return x > 255 ? 255 : x;
}
}  // namespace

unsigned RefMul255(unsigned u, unsigned v)
{
    // 128 * 128 / 255 = 16384 / 255 gives 64, truncated.
    return u * v / 255;
}

uint8_t RefCompColour(int op, bool premultiplied, unsigned A, unsigned aA, unsigned B, unsigned aB)
{
    auto m = RefMul255;
    // Straight colour is weighted by its alpha first; premultiplied already is.
    const unsigned a = premultiplied ? A : m(A, aA);
    const unsigned b = premultiplied ? B : m(B, aB);
    switch (op) {
    case RefOver: return static_cast<uint8_t>(Sat(a + m(b, 255 - aA)));
    case RefIn: return static_cast<uint8_t>(m(a, aB));
    case RefOut: return static_cast<uint8_t>(m(a, 255 - aB));
    case RefAtop: return static_cast<uint8_t>(Sat(m(a, aB) + m(b, 255 - aA)));
    case RefXor: return static_cast<uint8_t>(Sat(m(a, 255 - aB) + m(b, 255 - aA)));
    // RefPlus and any index outside 0..4 both land here.
    default: return static_cast<uint8_t>(Sat(a + b));
    }
}

uint8_t RefResultAlpha(int op, unsigned a, unsigned b)
{
    auto m = RefMul255;
    switch (op) {
    case RefOver: return static_cast<uint8_t>(a + m(b, 255 - a));
    case RefIn: return static_cast<uint8_t>(m(a, b));
    case RefOut: return static_cast<uint8_t>(m(a, 255 - b));
    case RefAtop: return static_cast<uint8_t>(b);
    case RefXor: return static_cast<uint8_t>(m(a, 255 - b) + m(b, 255 - a));
    default: return static_cast<uint8_t>(Sat(a + b));
    }
}

void RefCompPixel(unsigned compositeOp, const uint8_t a[4], const uint8_t b[4], uint8_t out[4])
{
    // 0..5 are straight and 6..11 premultiplied, so 8 means IN on premultiplied colour.
    const int op = static_cast<int>(compositeOp % 6);
    const bool premultiplied = compositeOp >= 6;
    for (int c = 0; c < 3; ++c)
        out[c] = RefCompColour(op, premultiplied, a[c], a[3], b[c], b[3]);
    out[3] = RefResultAlpha(op, a[3], b[3]);
}

uint8_t RefAddConst(unsigned x, unsigned v, int s)
{
    const unsigned t = x + v;
    if (s <= 0) {
        if (t == 0)
            return 0;
        const int k = -s;
        return static_cast<uint8_t>(k >= 8 ? 255 : Sat(t << k));
    }
    if (s >= 16)
        return 0;
    // t = 6, s = 2 gives q = 1, r = half = 2, and odd q rounds up to 2. t = 10 gives q = 2, which
    // is even, so the result stays 2.
    const unsigned q = t >> s, r = t - (q << s), half = 1u << (s - 1);
    unsigned res = q;
    if (r > half || (r == half && (q & 1)))
        ++res;
    return static_cast<uint8_t>(Sat(res));
}

}  // namespace vgtest
