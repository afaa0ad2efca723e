// The constant-alpha RGBA rows and the single-plane rows of every variant's
// kernel set, against the reference.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "alpha/alpha_variants.h"
#include "alpha_test_util.h"
#include "guarded.h"
#include "pix_operand.h"
#include "pix_ref_alpha.h"
#include "pix_variants.h"

namespace {

using vgtest::PixOperand;
using vgtest::RefCompColour;
using vgtest::RefResultAlpha;

// The kernel set for the variant this instance runs with.
class AlphaRows : public vgtest::VariantTest {
protected:
    const AlphaRowKernels& set() const { return AlphaRowKernelSet(variant()); }
};

// Only flag 1 selects the premultiplied reference (the checks use flag == 1). Flags 2 and -1 are
// therefore expected to give the same bytes as flag 0.
constexpr int kFlags[] = {0, 1, 2, -1};
// Indexed by op, in the same order as the kernel lists below.
const char* const kOpNames[] = {"over", "in", "out", "atop", "xor", "plus"};

// Op-indexed tables, rebuilt on each call from the set passed in.
std::vector<AlphaCompConstRowOver8uAC4Fn*> ConstAC4(const AlphaRowKernels& k)
{
    return {k.AlphaCompConstRowOver8uAC4, k.AlphaCompConstRowIn8uAC4,  k.AlphaCompConstRowOut8uAC4,
            k.AlphaCompConstRowAtop8uAC4, k.AlphaCompConstRowXor8uAC4, k.AlphaCompConstRowPlus8uAC4};
}
std::vector<AlphaCompConstRowOver8uAC4Fn*> ConstC1(const AlphaRowKernels& k)
{
    return {k.AlphaCompConstRowOver8uC1, k.AlphaCompConstRowIn8uC1,  k.AlphaCompConstRowOut8uC1,
            k.AlphaCompConstRowAtop8uC1, k.AlphaCompConstRowXor8uC1, k.AlphaCompConstRowPlus8uC1};
}
std::vector<ResultAlphaRowOver8uC1Fn*> Results(const AlphaRowKernels& k)
{
    return {k.ResultAlphaRowOver8uC1, k.ResultAlphaRowIn8uC1,  k.ResultAlphaRowOut8uC1,
            k.ResultAlphaRowAtop8uC1, k.ResultAlphaRowXor8uC1, k.ResultAlphaRowPlus8uC1};
}
std::vector<AlphaCompRowOver8uC1Fn*> Planes(const AlphaRowKernels& k)
{
    return {k.AlphaCompRowOver8uC1, k.AlphaCompRowIn8uC1,  k.AlphaCompRowOut8uC1,
            k.AlphaCompRowAtop8uC1, k.AlphaCompRowXor8uC1, k.AlphaCompRowPlus8uC1};
}

// IN and OUT never read B's colour.
bool ReadsB(int op)
{
    // Where this is false the tests pass null for B's colour, so any read of it would fault.
    return op != vgtest::RefIn && op != vgtest::RefOut;
}

// Constant-alpha RGBA rows: colour bytes by the formula, alpha bytes kept,
// at many widths and alignments, separate and in place.
TEST_P(AlphaRows, ConstRgbaRows)
{
    std::mt19937 rng(61 + variant());
    const auto rows = ConstAC4(set());
    struct Offsets {
        int a, b, d;
    };
    // Offsets are given to each operand's PixOperand. They mix multiples of 4 with unaligned
    // values, and a, b and d differ from one another.
    const Offsets offsets[] = {{0, 0, 0}, {4, 8, 4}, {0, 0, 2}, {6, 1, 8}, {12, 4, 12}};
    for (int op = 0; op < 6; ++op)
        for (int flag : kFlags)
            for (int w : {1, 3, 4, 5, 7, 16, 17, 33})
                for (const Offsets& o : offsets)
                    for (int inPlace = 0; inPlace < 3; ++inPlace) {
                        const size_t bytes = 4 * static_cast<size_t>(w);
                        // d is one pixel longer than the row. Its extra 4 bytes must survive.
                        PixOperand a(bytes, o.a), b(bytes, o.b), d(bytes + 4, o.d);
                        alphatest::FillRandom(a.data(), bytes, rng);
                        alphatest::FillRandom(b.data(), bytes, rng);
                        alphatest::FillRandom(d.data(), bytes + 4, rng);
                        const uint8_t aA = static_cast<uint8_t>(rng()), aB = static_cast<uint8_t>(rng());
                        // Snapshots of the inputs, taken before dst may overwrite A or B.
                        const std::vector<uint8_t> sa(a.data(), a.data() + bytes), sb(b.data(), b.data() + bytes);
                        uint8_t* dst = inPlace == 1 ? a.data() : inPlace == 2 && ReadsB(op) ? b.data() : d.data();
                        // Holds the destination's prior bytes, plus the extra pixel when d is the
                        // target. Alpha bytes must match these; when writing over A, that means
                        // A's own alpha bytes are kept.
                        const std::vector<uint8_t> old(dst, dst + bytes + (dst == d.data() ? 4 : 0));
                        rows[op](a.data(), aA, ReadsB(op) ? b.data() : nullptr, aB, dst, w, flag);
                        for (size_t i = 0; i < bytes; ++i) {
                            const uint8_t want =
                                (i & 3) == 3 ? old[i] : RefCompColour(op, flag == 1, sa[i], aA, sb[i], aB);
                            ASSERT_EQ(dst[i], want)
                                << kOpNames[op] << " flag " << flag << " width " << w << " offsets " << o.a << "/"
                                << o.b << "/" << o.d << " in place " << inPlace << " byte " << i;
                        }
                        if (dst == d.data()) {
                            for (size_t g = bytes; g < bytes + 4; ++g)
                                ASSERT_EQ(dst[g], old[g]) << "past the row";
                        }
                    }
}

// Edge colours under edge constant alphas, against guard pages.
TEST_P(AlphaRows, ConstRowsEdgeValuesInsideGuards)
{
    std::vector<uint8_t> ea, eb;
    alphatest::EdgePixels(ea, eb);
    // One pixel per four edge bytes.
    const int w = static_cast<int>(ea.size() / 4);
    const auto ac4 = ConstAC4(set());
    const auto c1 = ConstC1(set());
    vgtest::GuardedBuffer a(ea.size()), b(eb.size()), d(ea.size(), vgtest::GuardSide::Before);
    std::memcpy(a.data(), ea.data(), ea.size());
    std::memcpy(b.data(), eb.data(), eb.size());
    for (uint8_t aA : alphatest::EdgeValues())
        for (uint8_t aB : alphatest::EdgeValues())
            for (int op = 0; op < 6; ++op)
                for (int flag : {0, 1}) {
                    // Alpha bytes are preset to 0x42, so a kernel that touched them shows up.
                    std::memset(d.data(), 0x42, ea.size());
                    ac4[op](a.data(), aA, b.data(), aB, d.data(), w, flag);
                    for (size_t i = 0; i < ea.size(); ++i)
                        ASSERT_EQ(d.data()[i], (i & 3) == 3 ? 0x42 : RefCompColour(op, flag, ea[i], aA, eb[i], aB))
                            << "rgba " << kOpNames[op] << " byte " << i;
                    // The plane kernel runs over the same bytes with a byte count, so every byte,
                    // alpha positions included, is composited as colour.
                    c1[op](a.data(), aA, b.data(), aB, d.data(), static_cast<int>(ea.size()), flag);
                    for (size_t i = 0; i < ea.size(); ++i)
                        ASSERT_EQ(d.data()[i], RefCompColour(op, flag, ea[i], aA, eb[i], aB))
                            << "plane " << kOpNames[op] << " byte " << i;
                }
}

// A width or count of zero or below touches nothing, even through null rows.
TEST_P(AlphaRows, EmptyRowsTouchNothing)
{
    const AlphaRowKernels& k = set();
    // Zero and negative counts, with every pointer null. A kernel must return before dereferencing
    // anything.
    for (int n : {0, -1, -100}) {
        for (int op = 0; op < 6; ++op) {
            ConstAC4(k)[op](nullptr, 1, nullptr, 2, nullptr, n, 0);
            ConstC1(k)[op](nullptr, 1, nullptr, 2, nullptr, n, 1);
            Results(k)[op](nullptr, nullptr, nullptr, n);
            Planes(k)[op](nullptr, nullptr, nullptr, nullptr, nullptr, n, 0);
        }
        k.PremultiplyPlaneRow8uC1(nullptr, nullptr, nullptr, n);
    }
}

// The single-plane rows at every count from 1 to 70 and several alignments
// of each row: constant alphas, plane premultiply, result alphas and
// plane-alpha compositing. Rows a kernel does not read are passed as null.
TEST_P(AlphaRows, PlaneRows)
{
    const AlphaRowKernels& k = set();
    std::mt19937 rng(71 + variant());
    const int offsets[][5] = {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, {0, 0, 0, 0, 7}, {15, 3, 0, 9, 0}, {4, 4, 4, 4, 4}};
    // Counts run 1 through 40 one by one, then 47, 54, 61 and 68.
    for (int n = 1; n <= 70; n += (n < 40 ? 1 : 7))
        for (const auto& o : offsets) {
            const size_t len = static_cast<size_t>(n);
            // rd has one byte past the row, which past() expects to still hold 0x99 once all
            // kernels have run.
            PixOperand ra(len, o[0]), raa(len, o[1]), rb(len, o[2]), rab(len, o[3]), rd(len + 1, o[4], 0x99);
            for (PixOperand* r : {&ra, &raa, &rb, &rab})
                alphatest::FillRandom(r->data(), len, rng);
            const uint8_t *A = ra.data(), *AA = raa.data(), *B = rb.data(), *AB = rab.data();
            uint8_t* D = rd.data();
            auto past = [&] { return D[n] == 0x99; };
            const uint8_t cA = static_cast<uint8_t>(rng()), cB = static_cast<uint8_t>(rng());
            for (int op = 0; op < 6; ++op) {
                for (int flag : kFlags) {
                    const bool pm = flag == 1;
                    ConstC1(k)[op](A, cA, ReadsB(op) ? B : nullptr, cB, D, n, flag);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(D[i], RefCompColour(op, pm, A[i], cA, B[i], cB))
                            << "const " << kOpNames[op] << " flag " << flag << " n " << n << " i " << i;
                    // Each mode reads only what its formula uses.
                    const bool readsAA = !pm || op == vgtest::RefOver || op == vgtest::RefAtop || op == vgtest::RefXor;
                    const bool readsAB = !(pm && (op == vgtest::RefOver || op == vgtest::RefPlus));
                    Planes(k)[op](A, readsAA ? AA : nullptr, ReadsB(op) ? B : nullptr, readsAB ? AB : nullptr, D, n,
                                  flag);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(D[i], RefCompColour(op, pm, A[i], AA[i], B[i], AB[i]))
                            << "plane " << kOpNames[op] << " flag " << flag << " n " << n << " i " << i;
                }
                // Atop's result alpha is computed without the A alpha plane, which is passed as
                // null.
                Results(k)[op](op == vgtest::RefAtop ? nullptr : AA, AB, D, n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(D[i], RefResultAlpha(op, AA[i], AB[i])) << "result " << kOpNames[op] << " n " << n;
            }
            k.PremultiplyPlaneRow8uC1(A, AA, D, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(D[i], vgtest::RefMul255(A[i], AA[i])) << "premultiply n " << n;
            ASSERT_TRUE(past()) << "wrote past the row";
        }
}

// Every (a, b) pair of bytes through the result-alpha rows, the plane
// premultiply and the plane-alpha compositing, ending at a guard page.
TEST_P(AlphaRows, ResultAlphaExhaustive)
{
    const AlphaRowKernels& k = set();
    const size_t n = 256 * 256;
    vgtest::GuardedBuffer a(n), b(n), d(n);
    // The byte pair (a, b) is the high and low byte of the index. For example, i = 0x1234 gives a
    // = 0x12 and b = 0x34, so all 65536 pairs appear once.
    for (size_t i = 0; i < n; ++i) {
        a.data()[i] = static_cast<uint8_t>(i >> 8);
        b.data()[i] = static_cast<uint8_t>(i);
    }
    for (int op = 0; op < 6; ++op) {
        Results(k)[op](a.data(), b.data(), d.data(), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(d.data()[i], RefResultAlpha(op, a.data()[i], b.data()[i])) << kOpNames[op] << " " << i;
    }
    k.PremultiplyPlaneRow8uC1(a.data(), b.data(), d.data(), static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(d.data()[i], vgtest::RefMul255(a.data()[i], b.data()[i]));
    // Plane-alpha compositing of every pair, colours and alphas crossed.
    for (int op = 0; op < 6; ++op)
        for (int flag : {0, 1}) {
            // The colour and alpha roles are crossed: colour A = a, alpha A = b, colour B = b,
            // alpha B = a. Every pair is checked as both colour and alpha.
            Planes(k)[op](a.data(), b.data(), b.data(), a.data(), d.data(), static_cast<int>(n), flag);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t x = a.data()[i], y = b.data()[i];
                ASSERT_EQ(d.data()[i], RefCompColour(op, flag, x, y, y, x)) << kOpNames[op] << " " << i;
            }
        }
}

// dst the very row of a colour or alpha source.
TEST_P(AlphaRows, PlaneRowsInPlace)
{
    const AlphaRowKernels& k = set();
    std::mt19937 rng(81 + variant());
    const int n = 53;
    std::vector<uint8_t> src[4];
    for (auto& s : src) {
        s.resize(n);
        alphatest::FillRandom(s.data(), n, rng);
    }
    for (int op = 0; op < 6; ++op)
        for (int flag : {0, 1})
            for (int target = 0; target < 4; ++target) {
                // Fresh copies each time, because the target row is overwritten. The reference
                // reads the untouched src.
                std::vector<uint8_t> work[4] = {src[0], src[1], src[2], src[3]};
                // dst is the same memory as source number target, so each of the four inputs is
                // tried as the destination.
                Planes(k)[op](work[0].data(), work[1].data(), work[2].data(), work[3].data(), work[target].data(), n,
                              flag);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(work[target][i], RefCompColour(op, flag, src[0][i], src[1][i], src[2][i], src[3][i]))
                        << kOpNames[op] << " into source " << target;
            }
}

TEST_P(AlphaRows, WorkedExamples)
{
    const AlphaRowKernels& k = set();
    uint8_t d[4] = {1, 2, 3, 77};
    const uint8_t a[4] = {200, 200, 200, 9}, b[4] = {100, 100, 100, 9};
    // With flag 1 the zero alphas do not zero the colours. 200 + 100 is expected to clamp to 255,
    // and the alpha byte 77 stays.
    k.AlphaCompConstRowPlus8uAC4(a, 0, b, 0, d, 1, 1);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{255, 255, 255, 77}));
    // A (here the b row) has alpha 255, so the result is A's colour, 100, whatever B holds.
    k.AlphaCompConstRowOver8uAC4(b, 255, a, 40, d, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{100, 100, 100, 77}));
    k.AlphaCompConstRowOver8uAC4(b, 0, a, 128, d, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{100, 100, 100, 77}));
    const uint8_t pa[2] = {200, 255}, pb[2] = {100, 17};
    uint8_t r[2];
    // 200 + 100 clamps to 255.
    k.ResultAlphaRowPlus8uC1(pa, pb, r, 1);
    EXPECT_EQ(r[0], 255);
    // An opaque A (255) gives result alpha 255 regardless of B's 17.
    k.ResultAlphaRowOver8uC1(pa + 1, pb + 1, r, 1);
    EXPECT_EQ(r[0], 255);
    k.AlphaCompConstRowPlus8uC1(pa, 3, pb, 4, r, 1, 1);
    EXPECT_EQ(r[0], 255);
    // With A opaque, both outputs equal A's colours, 100 and 17.
    k.AlphaCompConstRowOver8uC1(pb, 255, pa, 3, r, 2, 0);
    EXPECT_EQ(r[0], 100);
    EXPECT_EQ(r[1], 17);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, AlphaRows, vgtest::AllVariants(), vgtest::VariantName);

// Each variant's set holds that variant's own copies, first, middle and last
// member alike: the copies write the same bytes, so the results alone do not
// tell a set that runs another level's kernels.
TEST(AlphaRowKernelSets, HoldTheVariantsOwnCopies)
{
    // The set's first, a middle and its last member. Comparing addresses tells apart copies whose
    // output is identical.
    struct Own {
        PremultiplyRow8uAC4Fn* first;
        AlphaCompRowXor8uC1Fn* middle;
        NonzeroToMaxRow8uC1Fn* last;
    };
    // One row per variant, indexed like AlphaRowKernelSet(v).
    const Own kOwn[PixVariantCount] = {
        {PremultiplyRow8uAC4_v0, AlphaCompRowXor8uC1_v0, NonzeroToMaxRow8uC1_v0},
        {PremultiplyRow8uAC4_v1, AlphaCompRowXor8uC1_v1, NonzeroToMaxRow8uC1_v1},
        {PremultiplyRow8uAC4_v2, AlphaCompRowXor8uC1_v2, NonzeroToMaxRow8uC1_v2},
        {PremultiplyRow8uAC4_v3, AlphaCompRowXor8uC1_v3, NonzeroToMaxRow8uC1_v3},
        {PremultiplyRow8uAC4_v4, AlphaCompRowXor8uC1_v4, NonzeroToMaxRow8uC1_v4},
        {PremultiplyRow8uAC4_v5, AlphaCompRowXor8uC1_v5, NonzeroToMaxRow8uC1_v5},
    };
    for (int v = 0; v < PixVariantCount; ++v) {
        const AlphaRowKernels& k = AlphaRowKernelSet(v);
        EXPECT_EQ(k.PremultiplyRow8uAC4, kOwn[v].first) << "v" << v;
        EXPECT_EQ(k.AlphaCompRowXor8uC1, kOwn[v].middle) << "v" << v;
        EXPECT_EQ(k.NonzeroToMaxRow8uC1, kOwn[v].last) << "v" << v;
    }
}

}  // namespace
