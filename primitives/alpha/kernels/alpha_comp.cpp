// Per-pixel-alpha compositing of 4-byte pixels: the six row kernels and the
// PixAlphaComp8uC4 entry point of one variant.
#include "pix/pix_kernel.h"

#include <cstddef>

#include "alpha_math.h"
#include "alpha/alpha_variants.h"
#include "alpha_wide.h"

namespace PIX_KNS {
namespace {
using namespace alpha;

#if PIX_LEVEL == 0

// One pixel at a time: colour bytes by the operator's colour formula, the
// alpha byte by its alpha formula. Any non-zero `premultiplied` counts.
template <class Colour, class Alpha>
void CompRowGeneric(const uint8_t* a, const uint8_t* b, uint8_t* d, int width, Colour colour, Alpha alpha)
{
    for (ptrdiff_t i = 0; i < width; ++i) {
        uint8_t pa[4], pb[4], r[4];
        std::memcpy(pa, a + 4 * i, 4);
        std::memcpy(pb, b + 4 * i, 4);
        for (int c = 0; c < 3; ++c)
            r[c] = static_cast<uint8_t>(colour(unsigned{pa[c]}, unsigned{pa[3]}, unsigned{pb[c]}, unsigned{pb[3]}));
        r[3] = static_cast<uint8_t>(alpha(unsigned{pa[3]}, unsigned{pb[3]}));
        std::memcpy(d + 4 * i, r, 4);
    }
}

#define PIX_GENERIC(F) [](unsigned A, unsigned aA, unsigned B, unsigned aB) { return F(A, aA, B, aB); }
#define PIX_COMP_ROW(Op)                                                                                               \
    void PIX_VFN(AlphaCompRow##Op##8uC4)(const uint8_t* a, const uint8_t* b, uint8_t* d, int width, int premultiplied) \
    {                                                                                                                  \
        auto alpha = [](unsigned x, unsigned y) { return Alpha##Op(x, y); };                                           \
        if (premultiplied != 0)                                                                                        \
            CompRowGeneric(a, b, d, width, PIX_GENERIC(Op##P), alpha);                                                 \
        else                                                                                                           \
            CompRowGeneric(a, b, d, width, PIX_GENERIC(Op##S), alpha);                                                 \
    }

#else

// Variants 1 and 2 stream their block stores; 3 to 5 store normally.
constexpr PixelRowOpts kOpts{.readsB = true, .mergeDst = false, .stream = kLevel <= 2, .prefetch = true};

// Multipliers (see Mult): A3 = alpha in the colour bytes and 255 in the
// alpha byte, A3z = alpha in the colour bytes and 0 in the alpha byte, A4 =
// alpha in all four bytes. m(x, 255) = x and m(x, 0) = 0 make one vector
// formula yield the colour bytes and the alpha byte together.
struct OverS4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        const __m128i a4 = Alpha4(A);
        return AddSat(MulM(A, MultA3(a4)), MulM2(B, MultA3(Alpha4(B)), MultA4(Cpl(a4))));
    }
};
struct OverP4 {
    __m128i operator()(__m128i A, __m128i B) const { return AddSat(A, MulM(B, MultA4(Cpl(Alpha4(A))))); }
};
struct InS4 {
    __m128i operator()(__m128i A, __m128i B) const { return MulM2(A, MultA3(Alpha4(A)), MultA4(Alpha4(B))); }
};
struct InP4 {
    __m128i operator()(__m128i A, __m128i B) const { return MulM(A, MultA4(Alpha4(B))); }
};
struct OutS4 {
    __m128i operator()(__m128i A, __m128i B) const { return MulM2(A, MultA3(Alpha4(A)), MultA4(Cpl(Alpha4(B)))); }
};
struct OutP4 {
    __m128i operator()(__m128i A, __m128i B) const { return MulM(A, MultA4(Cpl(Alpha4(B)))); }
};
struct AtopS4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        const __m128i a4 = Alpha4(A), b4 = Alpha4(B);
        return AddSat(MulM2(A, MultA3(a4), MultA3z(b4)), MulM2(B, MultA3(b4), MultCplA3z(a4)));
    }
};
struct AtopP4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        return AddSat(MulM(A, MultA3z(Alpha4(B))), MulM(B, MultCplA3z(Alpha4(A))));
    }
};
struct XorS4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        const __m128i a4 = Alpha4(A), b4 = Alpha4(B);
        return AddSat(MulM2(A, MultA3(a4), MultA4(Cpl(b4))), MulM2(B, MultA3(b4), MultA4(Cpl(a4))));
    }
};
struct XorP4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        return AddSat(MulM(A, MultA4(Cpl(Alpha4(B)))), MulM(B, MultA4(Cpl(Alpha4(A)))));
    }
};
struct PlusS4 {
    __m128i operator()(__m128i A, __m128i B) const
    {
        return AddSat(MulM(A, MultA3(Alpha4(A))), MulM(B, MultA3(Alpha4(B))));
    }
};
struct PlusP4 {
    __m128i operator()(__m128i A, __m128i B) const { return AddSat(A, B); }
};

// Only the value 1 selects the premultiplied formulas here.
#define PIX_COMP_ROW(Op)                                                                                               \
    void PIX_VFN(AlphaCompRow##Op##8uC4)(const uint8_t* a, const uint8_t* b, uint8_t* d, int width, int premultiplied) \
    {                                                                                                                  \
        if (premultiplied == 1)                                                                                        \
            PixelRow<kOpts>(a, b, d, width, Op##P4{});                                                                 \
        else                                                                                                           \
            PixelRow<kOpts>(a, b, d, width, Op##S4{});                                                                 \
    }

#endif

}  // namespace
}  // namespace PIX_KNS

// The six row entries, in this level's form of PIX_COMP_ROW above.
using namespace PIX_KNS;
PIX_COMP_ROW(Over)
PIX_COMP_ROW(In)
PIX_COMP_ROW(Out)
PIX_COMP_ROW(Atop)
PIX_COMP_ROW(Xor)
PIX_COMP_ROW(Plus)
#undef PIX_COMP_ROW
#undef PIX_GENERIC

PixStatus PIX_VFN(PixAlphaComp8uC4)(const uint8_t* srcA, int stepA, const uint8_t* srcB, int stepB, uint8_t* dst,
                                    int dstStep, PixSize size, PixCompositeOp op)
{
    if (srcA == nullptr || srcB == nullptr || dst == nullptr)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if (op > PixCompPlusPremul)
        return PixStsBadCompositeOp;
    static AlphaCompRowOver8uC4Fn* const kRows[6] = {
        PIX_VFN(AlphaCompRowOver8uC4), PIX_VFN(AlphaCompRowIn8uC4),  PIX_VFN(AlphaCompRowOut8uC4),
        PIX_VFN(AlphaCompRowAtop8uC4), PIX_VFN(AlphaCompRowXor8uC4), PIX_VFN(AlphaCompRowPlus8uC4),
    };
    AlphaCompRowOver8uC4Fn* row = kRows[op % 6];
    const int premultiplied = op >= 6 ? 1 : 0;
    // Premultiplied OVER: the 256-bit row where it runs (it ignores the flag
    // argument, as this level's row does for 1).
    if constexpr (kLevel == 5) {
        if (op == PixCompOverPremul && PixWideKernels.load(std::memory_order_relaxed) != 0)
            row = [](const uint8_t* a, const uint8_t* b, uint8_t* d, int width, int) {
                pixwide::OverPremulRow8uC4(a, b, d, width);
            };
    }
    for (ptrdiff_t y = 0; y < size.height; ++y)
        row(RowOf(srcA, stepA, y), RowOf(srcB, stepB, y), RowOf(dst, dstStep, y), size.width, premultiplied);
    return PixStsOk;
}
