// Every row kernel of each variant's set, and the in-place entry points, on
// rows of odd lengths that end at (or start right after) a guard page, so the
// alignment head and the scalar tail both run next to the guard.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "alpha/alpha_variants.h"
#include "alpha_test_util.h"
#include "guarded.h"
#include "pix/pix_alpha.h"
#include "pix_ref_alpha.h"
#include "pix_variants.h"

namespace {

using vgtest::GuardedBuffer;
using vgtest::GuardSide;
using vgtest::RefCompColour;
using vgtest::RefMul255;

// Runs once for each variant through the instantiation at the end of the file. variant() picks the
// kernel set under test and offsets every random seed, so each variant gets different but
// repeatable data.
class AlphaGuards : public vgtest::VariantTest {};

// Lengths sit on both sides of multiples of 16 (15/16/17, 31/33, 47/49, 63, 79/80, 95) and include
// very short rows. This way rows of every size class end exactly at the guard.
const int kLengths[] = {1, 2, 3, 5, 15, 16, 17, 31, 33, 46, 47, 49, 63, 79, 80, 95, 130};
// After puts the guard page right past the row's last byte. Before puts it right ahead of the
// first byte. Both the overrun and the underrun of a kernel are therefore caught as faults.
const GuardSide kSides[] = {GuardSide::After, GuardSide::Before};

// A guarded buffer filled with random bytes, and a copy of them.
struct Src {
    // The guarded row that kernels read. Its bytes sit against the guard on the chosen side.
    GuardedBuffer buf;
    // A snapshot of the random bytes. References read it through operator[], and the add-constant
    // loop reloads d from it.
    std::vector<uint8_t> copy;
    Src(size_t n, GuardSide side, std::mt19937& rng) : buf(n, side)
    {
        alphatest::FillRandom(buf.data(), n, rng);
        copy.assign(buf.data(), buf.data() + n);
    }
    const uint8_t* p() const { return buf.data(); }
    // Reads the snapshot, not the guarded row, so expected values never depend on what a kernel
    // did to buf.
    uint8_t operator[](size_t i) const { return copy[i]; }
};

TEST_P(AlphaGuards, ByteRowKernels)
{
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    // The six ops go in the order over, in, out, atop, xor, plus. The index op is passed unchanged
    // to the reference functions, so every table here must keep that order. The C1 constant
    // kernels share the AC4 function type.
    AlphaCompConstRowOver8uAC4Fn* const constC1[] = {k.AlphaCompConstRowOver8uC1, k.AlphaCompConstRowIn8uC1,
                                                     k.AlphaCompConstRowOut8uC1,  k.AlphaCompConstRowAtop8uC1,
                                                     k.AlphaCompConstRowXor8uC1,  k.AlphaCompConstRowPlus8uC1};
    AlphaCompRowOver8uC1Fn* const planes[] = {k.AlphaCompRowOver8uC1, k.AlphaCompRowIn8uC1,  k.AlphaCompRowOut8uC1,
                                              k.AlphaCompRowAtop8uC1, k.AlphaCompRowXor8uC1, k.AlphaCompRowPlus8uC1};
    ResultAlphaRowOver8uC1Fn* const results[] = {k.ResultAlphaRowOver8uC1, k.ResultAlphaRowIn8uC1,
                                                 k.ResultAlphaRowOut8uC1,  k.ResultAlphaRowAtop8uC1,
                                                 k.ResultAlphaRowXor8uC1,  k.ResultAlphaRowPlus8uC1};
    // Fixed seed per variant, so a failing byte reproduces on rerun.
    std::mt19937 rng(101 + variant());
    for (GuardSide side : kSides)
        for (int n : kLengths) {
            const size_t len = static_cast<size_t>(n);
            // Colour A, alpha plane of A, colour B and alpha plane of B. Each sits against its own
            // guard on the same side as d.
            Src a(len, side, rng), aa(len, side, rng), b(len, side, rng), ab(len, side, rng);
            // The destination is guarded too, so a write past (or before) the row faults instead
            // of passing unnoticed.
            GuardedBuffer d(len, side);
            const uint8_t cA = static_cast<uint8_t>(rng()), cB = static_cast<uint8_t>(rng());
            // Checks every byte of d against want(i). d is never cleared between kernels, so a
            // kernel that skipped its head or tail would leave the previous kernel's bytes and
            // fail here.
            auto expectRow = [&](const char* what, int op, auto want) {
                for (size_t i = 0; i < len; ++i)
                    ASSERT_EQ(d.data()[i], want(i)) << what << " op " << op << " length " << n << " byte " << i;
            };
            for (int op = 0; op < 6; ++op) {
                // The reference treats only flag 1 as premultiplied; flag 0 selects the other
                // formula.
                for (int flag : {0, 1}) {
                    constC1[op](a.p(), cA, b.p(), cB, d.data(), n, flag);
                    expectRow("const", op, [&](size_t i) { return RefCompColour(op, flag == 1, a[i], cA, b[i], cB); });
                    planes[op](a.p(), aa.p(), b.p(), ab.p(), d.data(), n, flag);
                    expectRow("plane", op,
                              [&](size_t i) { return RefCompColour(op, flag == 1, a[i], aa[i], b[i], ab[i]); });
                }
                // Result alpha takes only the two alpha planes, with no flag.
                results[op](aa.p(), ab.p(), d.data(), n);
                expectRow("result", op, [&](size_t i) { return vgtest::RefResultAlpha(op, aa[i], ab[i]); });
            }
            // Byte-by-byte product of colour and alpha plane, through RefMul255.
            k.PremultiplyPlaneRow8uC1(a.p(), aa.p(), d.data(), n);
            expectRow("premultiply plane", 0, [&](size_t i) { return RefMul255(a[i], aa[i]); });
            // The count given to the scale row is a byte count here, so n bytes are scaled, not n
            // pixels.
            k.AlphaScaleRow8uC4(a.p(), d.data(), cA, n);
            expectRow("scale", 0, [&](size_t i) { return RefMul255(a[i], cA); });
            // Add-constant rows, in place.
            struct Shift {
                int scale;
                void (*run)(const AlphaRowKernels&, uint8_t, uint8_t*, int);
            };
            // The codes are 0 plain, 1 half, 5 shift right by 5, -3 shift left by 3, and -8
            // nonzero-to-max. NonzeroToMaxRow8uC1 takes no value, so its check passes 0 for the
            // constant.
            const Shift shifts[] = {
                {0, [](const AlphaRowKernels& s, uint8_t v, uint8_t* r, int l) { s.AddConstRow8uC1(v, r, l); }},
                {1, [](const AlphaRowKernels& s, uint8_t v, uint8_t* r, int l) { s.AddConstHalfRow8uC1(v, r, l); }},
                {5, [](const AlphaRowKernels& s, uint8_t v, uint8_t* r, int l) { s.AddConstShrRow8uC1(v, r, l, 5); }},
                {-3, [](const AlphaRowKernels& s, uint8_t v, uint8_t* r, int l) { s.AddConstShlRow8uC1(v, r, l, 3); }},
                {-8, [](const AlphaRowKernels& s, uint8_t, uint8_t* r, int l) { s.NonzeroToMaxRow8uC1(r, l); }},
            };
            for (const Shift& s : shifts) {
                // These kernels write in place. d is refilled from A's original bytes before each
                // one so that every check starts from the same input.
                std::memcpy(d.data(), a.copy.data(), len);
                s.run(k, cB, d.data(), n);
                expectRow("add constant", s.scale,
                          [&](size_t i) { return vgtest::RefAddConst(a[i], s.scale <= -8 ? 0 : cB, s.scale); });
            }
        }
}

TEST_P(AlphaGuards, PixelRowKernels)
{
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    AlphaCompConstRowOver8uAC4Fn* const constAC4[] = {k.AlphaCompConstRowOver8uAC4, k.AlphaCompConstRowIn8uAC4,
                                                      k.AlphaCompConstRowOut8uAC4,  k.AlphaCompConstRowAtop8uAC4,
                                                      k.AlphaCompConstRowXor8uAC4,  k.AlphaCompConstRowPlus8uAC4};
    AlphaCompRowOver8uC4Fn* const comp[] = {k.AlphaCompRowOver8uC4, k.AlphaCompRowIn8uC4,  k.AlphaCompRowOut8uC4,
                                            k.AlphaCompRowAtop8uC4, k.AlphaCompRowXor8uC4, k.AlphaCompRowPlus8uC4};
    std::mt19937 rng(111 + variant());
    for (GuardSide side : kSides)
        for (int w : kLengths) {
            // w counts pixels; the buffers hold 4 * w bytes.
            const size_t len = 4 * static_cast<size_t>(w);
            // old pre-fills d so the constant kernels' untouched alpha bytes can be checked
            // against known values.
            Src a(len, side, rng), b(len, side, rng), old(len, side, rng);
            GuardedBuffer d(len, side);
            const uint8_t cA = static_cast<uint8_t>(rng()), cB = static_cast<uint8_t>(rng());
            auto expectRow = [&](const char* what, int op, auto want) {
                for (size_t i = 0; i < len; ++i)
                    ASSERT_EQ(d.data()[i], want(i)) << what << " op " << op << " width " << w << " byte " << i;
            };
            for (int op = 0; op < 6; ++op)
                for (int flag : {0, 1}) {
                    // The constant-alpha RGBA kernels leave byte 3 of each pixel alone. d is
                    // reloaded from old for each call, and the check expects old's byte there.
                    std::memcpy(d.data(), old.copy.data(), len);
                    constAC4[op](a.p(), cA, b.p(), cB, d.data(), w, flag);
                    expectRow("const rgba", op, [&](size_t i) {
                        return (i & 3) == 3 ? old[i] : RefCompColour(op, flag == 1, a[i], cA, b[i], cB);
                    });
                    // The per-pixel composite writes all four bytes, alpha included. Its check
                    // therefore covers every byte, with no kept bytes.
                    comp[op](a.p(), b.p(), d.data(), w, flag);
                    expectRow("composite", op, [&](size_t i) {
                        // First byte of the pixel holding byte i. For example, i = 13 gives px =
                        // 12, and out[13 & 3] = out[1] is the green byte.
                        const size_t px = i & ~size_t{3};
                        uint8_t out[4];
                        const uint8_t pa[4] = {a[px], a[px + 1], a[px + 2], a[px + 3]};
                        const uint8_t pb[4] = {b[px], b[px + 1], b[px + 2], b[px + 3]};
                        // The reference takes a single mode index: ops 0-5 with flag 0 and 6-11
                        // with flag 1.
                        vgtest::RefCompPixel(static_cast<unsigned>(op + 6 * flag), pa, pb, out);
                        return out[i & 3];
                    });
                }
            // Colour bytes are scaled by the pixel's own byte 3, which is copied as it is.
            k.PremultiplyRow8uAC4(a.p(), d.data(), w);
            expectRow("premultiply", 0,
                      [&](size_t i) { return (i & 3) == 3 ? a[i] : RefMul255(a[i], a[(i & ~size_t{3}) + 3]); });
            // Colour bytes are scaled by cA, and every alpha byte becomes cA.
            k.PremultiplyConstRow8uC4(a.p(), d.data(), cA, w);
            expectRow("premultiply const", 0, [&](size_t i) { return (i & 3) == 3 ? cA : RefMul255(a[i], cA); });
        }
}

// The in-place entry points on images whose rows have odd lengths, the last
// row ending at a guard or the first starting after one; every scale range
// of the add-constant, the fills through PixSet8uC1 included.
TEST_P(AlphaGuards, InPlaceEntryPoints)
{
    std::mt19937 rng(121 + variant());
    for (GuardSide side : kSides)
        for (int w : kLengths) {
            // Three rows, so the padding between rows and the start of each later row are checked
            // as well.
            const int h = 3;
            // Scale codes run from -9 to 10, covering every range RefAddConst is fed here. Code -9
            // goes with a constant of 0, and every other code with 77.
            for (int s : {-9, -8, -2, 0, 1, 3, 9, 10}) {
                // Five padding bytes per row. They must come out unchanged.
                const int step = w + 5;
                vgtest::GuardedImage img(w, h, step, side);
                img.fillRandom(rng);
                const std::vector<uint8_t> before(img.data(), img.data() + img.size());
                const unsigned v = s == -9 ? 0u : 77u;
                ASSERT_EQ(PixAddConst8uC1(img.data(), step, {w, h}, v, s), PixStsOk);
                for (size_t i = 0; i < img.size(); ++i) {
                    // A byte belongs to a row when its offset within the step is below w. For w =
                    // 3 and step 8, offsets 0-2 change and 3-7 stay.
                    const bool inRow = static_cast<int>(i % static_cast<size_t>(step)) < w;
                    ASSERT_EQ(img.data()[i], inRow ? vgtest::RefAddConst(before[i], v, s) : before[i])
                        << "scale " << s << " width " << w << " byte " << i;
                }
            }
            // Four-channel image with three bytes of padding per row.
            const int step = 4 * w + 3;
            vgtest::GuardedImage img(4 * w, h, step, side);
            img.fillRandom(rng);
            const std::vector<uint8_t> before(img.data(), img.data() + img.size());
            // Fixed alpha 200. Only the 4 * w pixel bytes of each row are scaled.
            ASSERT_EQ(PixAlphaScale8uC4(img.data(), step, {w, h}, 200), PixStsOk);
            for (size_t i = 0; i < img.size(); ++i) {
                const bool inRow = static_cast<int>(i % static_cast<size_t>(step)) < 4 * w;
                ASSERT_EQ(img.data()[i], inRow ? RefMul255(before[i], 200) : before[i]) << "scale width " << w;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, AlphaGuards, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
