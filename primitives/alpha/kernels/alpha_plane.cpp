// Single-plane compositing rows: constant-alpha compositing, plane
// premultiply, the alpha plane each operator yields, and compositing with
// separate alpha planes.
#include "pix/pix_kernel.h"

#include "alpha_math.h"
#include "alpha/alpha_variants.h"

namespace PIX_KNS {
namespace {
using namespace alpha;

// Source slots: 0 colour A (or alpha plane A), 1 alpha of A, 2 colour B,
// 3 alpha of B.
constexpr unsigned kA = 1, kAA = 2, kB = 4, kAB = 8;

#if PIX_LEVEL == 0
// Level-0 form: the stream and prefetch flags are ignored. Each byte goes through ByteRowGeneric
// one at a time, and slots not set in kReads take their value from c.
template <unsigned kReads, bool, bool, class Op>
inline void Row(const uint8_t* const src[4], const unsigned c[4], uint8_t* d, int count, Op op)
{
    ByteRowGeneric(src, c, kReads, d, count, op);
}
#else
// Variants 1 and 2 stream the block stores where `kStream` is asked for.
template <unsigned kReads, bool kStream, bool kPrefetch, class Op>
inline void Row(const uint8_t* const src[4], const unsigned c[4], uint8_t* d, int count, Op op)
{
    // Streaming stores happen only at levels 1 and 2; levels 3 to 5 store normally even when
    // kStream is true. Bit k of kReads selects src[k]; for example, kA | kB = 5 reads slots 0 and
    // 2 only.
    constexpr ByteRowOpts kOpts{.reads = kReads, .stream = kStream && kLevel <= 2, .prefetch = kPrefetch};
    ByteRow<kOpts>(src, c, d, count, op);
}
#endif

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

// Maps the four slots to (A, aA, B, aB) of a colour formula. The constant-alpha rows and the
// alpha-plane rows share it, and it works on scalars or vectors alike.
#define PIX_FORMULA(F) [](auto s0, auto s1, auto s2, auto s3) { return F(s0, s1, s2, s3); }
// Passes only slots 0 and 1 to a two-argument alpha formula. The result-alpha rows put the alpha
// planes of A and B in those slots.
#define PIX_ALPHA_FORMULA(F) [](auto s0, auto s1, auto, auto) { return F(s0, s1); }

// Constant alphas.
#define PIX_CONST_ROW(Op, kReadsB)                                                                                     \
    void PIX_VFN(AlphaCompConstRow##Op##8uC1)(const uint8_t* a, uint8_t aA, const uint8_t* b, uint8_t aB, uint8_t* d,  \
                                              int n, int pm)                                                           \
    {                                                                                                                  \
        const uint8_t* src[4] = {a, nullptr, b, nullptr};                                                              \
        const unsigned c[4] = {0, aA, 0, aB};                                                                          \
        constexpr unsigned kReads = kA | ((kReadsB) ? kB : 0u);                                                        \
        if (pm == 1)                                                                                                   \
            Row<kReads, true, true>(src, c, d, n, PIX_FORMULA(Op##P));                                                 \
        else                                                                                                           \
            Row<kReads, true, true>(src, c, d, n, PIX_FORMULA(Op##S));                                                 \
    }
// Constant alphas sit in c at slots 1 and 3 and are never read from memory; ByteRow broadcasts
// them into vectors. In and Out leave slot 2 unread, so b is not dereferenced and B is 0, which
// those formulas ignore.
PIX_CONST_ROW(Over, true)
PIX_CONST_ROW(In, false)
PIX_CONST_ROW(Out, false)
PIX_CONST_ROW(Atop, true)
PIX_CONST_ROW(Xor, true)
PIX_CONST_ROW(Plus, true)
#undef PIX_CONST_ROW

void PIX_VFN(PremultiplyPlaneRow8uC1)(const uint8_t* s, const uint8_t* alpha, uint8_t* d, int n)
{
    // Slot 0 holds the colour plane and slot 1 its alpha plane, both read.
    const uint8_t* src[4] = {s, alpha, nullptr, nullptr};
    // None of these constants is used, because both read slots come from planes.
    const unsigned c[4] = {0, 0, 0, 0};
    // Each byte becomes Mul(x, a) = floor(x·a/255). For example, x = 200 and a = 128 give 25600,
    // and Div255 yields (25600 + 100 + 1) >> 8 = 100. No streaming and no prefetch here.
    Row<kA | kAA, false, false>(src, c, d, n, [](auto x, auto a, auto, auto) { return Mul(x, a); });
}

// Result alpha planes: slot 0 the alpha plane of A, slot 1 that of B.
#define PIX_RESULT_ROW(Op, kReads)                                                                                     \
    void PIX_VFN(ResultAlphaRow##Op##8uC1)(const uint8_t* a, const uint8_t* b, uint8_t* d, int n)                      \
    {                                                                                                                  \
        const uint8_t* src[4] = {a, b, nullptr, nullptr};                                                              \
        const unsigned c[4] = {0, 0, 0, 0};                                                                            \
        Row<kReads, true, true>(src, c, d, n, PIX_ALPHA_FORMULA(Alpha##Op));                                           \
    }
// The kReads values are raw bits here: 3u reads slot 0 (A's alpha plane) and slot 1 (B's). Atop
// uses 2u because AlphaAtop returns b unchanged, so its row never reads a and copies B's alpha
// plane into d.
PIX_RESULT_ROW(Over, 3u)
PIX_RESULT_ROW(In, 3u)
PIX_RESULT_ROW(Out, 3u)
PIX_RESULT_ROW(Atop, 2u)
PIX_RESULT_ROW(Xor, 3u)
PIX_RESULT_ROW(Plus, 3u)
#undef PIX_RESULT_ROW

// Alpha planes; each mode reads only the planes its formula uses.
#define PIX_PLANE_ROW(Op, kStraightReads, kPremulReads)                                                                \
    void PIX_VFN(AlphaCompRow##Op##8uC1)(const uint8_t* a, const uint8_t* aA, const uint8_t* b, const uint8_t* aB,     \
                                         uint8_t* d, int n, int pm)                                                    \
    {                                                                                                                  \
        const uint8_t* src[4] = {a, aA, b, aB};                                                                        \
        const unsigned c[4] = {0, 0, 0, 0};                                                                            \
        if (pm == 1)                                                                                                   \
            Row<kPremulReads, true, false>(src, c, d, n, PIX_FORMULA(Op##P));                                          \
        else                                                                                                           \
            Row<kStraightReads, true, false>(src, c, d, n, PIX_FORMULA(Op##S));                                        \
    }
PIX_PLANE_ROW(Over, kA | kAA | kB | kAB, kA | kAA | kB)
PIX_PLANE_ROW(In, kA | kAA | kAB, kA | kAB)
PIX_PLANE_ROW(Out, kA | kAA | kAB, kA | kAB)
PIX_PLANE_ROW(Atop, kA | kAA | kB | kAB, kA | kAA | kB | kAB)
PIX_PLANE_ROW(Xor, kA | kAA | kB | kAB, kA | kAA | kB | kAB)
PIX_PLANE_ROW(Plus, kA | kAA | kB | kAB, kA | kB)
#undef PIX_PLANE_ROW

#undef PIX_FORMULA
#undef PIX_ALPHA_FORMULA
