// The cubic, four-tap, six-tap and Lanczos-3 kernels called through their
// slots with tables made here, the Lanczos-3 weight builders and table, and
// the worked examples of their rounding, on every variant.
#include "resize_test_util.h"

#include <bit>
#include <cmath>
#include <limits>

#include "pix/pix_core.h"

namespace vgtest {
namespace {

// A block from the library's 32-byte aligned allocator, as the drivers take
// their tables and row buffers.
template <class T>
struct Block {
    explicit Block(int count)
        : p(reinterpret_cast<T*>(PixMalloc32s(count * static_cast<int>(sizeof(T) / 4 + (sizeof(T) < 4)))))
    {
    }
    ~Block() { PixFree(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    T* p;
};

class ResizeTaps : public VariantTest {
protected:
    const ResizeKernelEntry* set() const { return ResizeKernelTable[ResizeKernelSetOfVariant[variant()]]; }
    bool simd() const { return variant() != PixCpuGeneric; }
    std::mt19937 rng{7};
};

// Four constant source rows p0 .. p3 (tap-0 row 1), every column's row value
// exactly its row's value (t = 0), a column pass at the row fraction t over
// `width` elements.
std::vector<uint8_t> CubicColumn(const ResizeKernelEntry* set, const uint8_t (&p)[4], float t, int width)
{
    auto src = Image(4, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(src->row(y), p[y], 4);
    Block<int32_t> rows(1), cols(width);
    Block<float> rowT(1), colT(width), b0(width + 4), b1(width + 4), b2(width + 4), b3(width + 4);
    rows.p[0] = src->step();
    rowT.p[0] = t;
    for (int j = 0; j < width; ++j) {
        cols.p[j] = 1;
        colT.p[j] = 0.0f;
    }
    std::vector<uint8_t> out(width, 0xEE);
    set[ResizeSlotCubicC1].cubic(src->data(), out.data(), src->step(), width, width, 1, rows.p, cols.p, rowT.p, colT.p,
                                 b0.p, b1.p, b2.p, b3.p, 0, 0);
    return out;
}

// The column pass's worked examples; the four-wide share of the SIMD sets
// rounds 38, 70, 18, 90 at 1.5 (exactly 25.5) down, their scalar rest and
// the generic set up.
TEST_P(ResizeTaps, CubicColumnExamples)
{
    struct Example {
        uint8_t p[4];
        float t;
        int width;
        int simdShare, rest;  // the SIMD sets' four-wide share and rest; the generic set stores `rest` everywhere
    };
    const Example kExamples[] = {
        {{38, 70, 18, 90}, 1.5f, 9, 25, 26},       // 25.5
        {{10, 200, 30, 255}, 2.0f, 5, 255, 255},   // 254.99994 in the four-wide form
        {{10, 200, 30, 255}, 0.5f, 5, 113, 113},   // 112.8125
        {{255, 0, 255, 255}, 1.55f, 6, 255, 255},  // about 335.47, clamped
        {{0, 255, 0, 0}, -1.0f, 7, 0, 0},          // t = -1 is p0
        {{0, 255, 0, 0}, 0.0f, 7, 255, 255},
    };
    for (const Example& e : kExamples) {
        const std::vector<uint8_t> out = CubicColumn(set(), e.p, e.t, e.width);
        const int share = e.width - e.width % 4;
        for (int j = 0; j < e.width; ++j)
            EXPECT_EQ(simd() && j < share ? e.simdShare : e.rest, out[j]) << "t " << e.t << " element " << j;
    }
}

// The row pass at t = 2 over 10, 200, 30, 255: the SIMD sets' four-wide form
// gives 254.99994 (1/3 is 0x3EAAAAAA), the generic set 255; both store 255.
TEST_P(ResizeTaps, CubicRowAtTheLastColumn)
{
    const uint8_t row[4] = {10, 200, 30, 255};
    auto src = Image(4, 1);
    std::memcpy(src->data(), row, 4);
    Block<int32_t> rows(1), cols(4);
    Block<float> rowT(1), colT(4), b0(8), b1(8), b2(8), b3(8);
    rows.p[0] = 0;
    rowT.p[0] = 0.0f;
    for (int j = 0; j < 4; ++j) {
        cols.p[j] = 1;
        colT.p[j] = 2.0f;
    }
    uint8_t out[4];
    set()[ResizeSlotCubicC1].cubic(src->data(), out, 0, 4, 4, 1, rows.p, cols.p, rowT.p, colT.p, b0.p, b1.p, b2.p, b3.p,
                                   0, 0);
    const float expect = simd() ? 254.99994f : 255.0f;
    for (float* b : {b0.p, b1.p, b2.p, b3.p})
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(expect, b[j]);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(255, out[j]);
}

// Five row values that the SIMD sets' column pass stores apart in its
// four-wide share (+ the float 0x3F000002, which rounds the sum to even) and
// in its scalar rest (+ the double 0.5000001): a three-channel row of three
// pixels has nine values, eight in the share and one in the rest. Each value
// comes out of the four-wide row pass exactly, from taps 0, 0, 0, k at the
// fraction given.
TEST_P(ResizeTaps, CubicShareAndRestRoundApart)
{
    if (!simd())
        GTEST_SKIP() << "the generic set has one form";
    const struct {
        float value;
        uint8_t k;
        uint32_t t;
        int share, rest;
    } kValues[] = {{0.499999851f, 35, 0x3f852b20, 1, 0},
                   {0.499999881f, 2, 0x3fb72f2c, 1, 0},
                   {1.49999988f, 3, 0x3fd5fa43, 2, 1},
                   {2.49999976f, 5, 0x3fd5fa43, 3, 2},
                   {3.49999976f, 7, 0x3fd5fa43, 4, 3}};
    for (const auto& v : kValues) {
        uint8_t src[12] = {};
        std::memset(src + 9, v.k, 3);
        Block<int32_t> rows(1), cols(3);
        Block<float> rowT(1), colT(3), b0(24), b1(24), b2(24), b3(24);
        rows.p[0] = 0;
        rowT.p[0] = 0.0f;
        for (int j = 0; j < 3; ++j) {
            cols.p[j] = 3;
            colT.p[j] = std::bit_cast<float>(v.t);
        }
        uint8_t out[9];
        set()[ResizeSlotCubicC3C4].cubic(src, out, 0, 9, 3, 1, rows.p, cols.p, rowT.p, colT.p, b0.p, b1.p, b2.p, b3.p,
                                         3, 3);
        EXPECT_EQ(v.value, b0.p[0]);
        for (int e = 0; e < 9; ++e)
            EXPECT_EQ(e < 8 ? v.share : v.rest, out[e]) << v.value << " element " << e;
    }
}

// ---- Lanczos-3 weights and table ----

TEST(ResizeLanczosTable, FromTheFormula)
{
    for (int i = 0; i < ResizeLanczos3TableSize; ++i)
        EXPECT_EQ(RefLanczos3Table(i), ResizeLanczos3Table[i]) << i;
    for (int i : {100, 200, 300, 301})
        EXPECT_EQ(0.0f, ResizeLanczos3Table[i]) << i;
    const struct {
        int i;
        double v;
    } kSamples[] = {{0, 1.0}, {1, 0.99981719}, {50, 0.60792708}, {150, -0.13509491}, {250, 0.02431709}};
    for (const auto& s : kSamples)
        EXPECT_NEAR(s.v, ResizeLanczos3Table[s.i], 1e-7) << s.i;
}

TEST(ResizeLanczosWeights, BothBuildersAgainstTheReference)
{
    std::vector<float> ts = {0.0f, 0.25f, 0.5f, 0.75f, 0.999f, 1e-7f, -1e-7f, 0.1f, 0.9999999f};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
        ts.push_back(d(rng));
    std::vector<ResizeTap6Weights> w0(ts.size()), w5(ts.size());
    ResizeLanczosWeights_v0(ts.data(), static_cast<int>(ts.size()), w0.data());
    ResizeLanczosWeights_v5(ts.data(), static_cast<int>(ts.size()), w5.data(), ResizeLanczos3Table);
    for (size_t n = 0; n < ts.size(); ++n) {
        const auto r0 = RefLanczosWeights(ts[n], false), r5 = RefLanczosWeights(ts[n], true);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(std::bit_cast<uint32_t>(r0[k]), std::bit_cast<uint32_t>(w0[n].w[k])) << ts[n] << " " << k;
            EXPECT_EQ(std::bit_cast<uint32_t>(r5[k]), std::bit_cast<uint32_t>(w5[n].w[k])) << ts[n] << " " << k;
            if (ts[n] >= 0.0f) {
                EXPECT_NEAR(w0[n].w[k], w5[n].w[k], 3e-7) << ts[n];
            }
        }
    }
    // t = 0: tap 0 alone, exactly; the printed values within 1e-6.
    const struct {
        float t;
        double w[6];
    } kPrinted[] = {{0.0f, {0, 0, 1, 0, 0, 0}},
                    {0.25f, {0.0301123, -0.1332746, 0.8927708, 0.2710105, -0.0679973, 0.0073783}},
                    {0.5f, {0.0244565, -0.1358696, 0.6114131, 0.6114131, -0.1358696, 0.0244565}},
                    {0.75f, {0.0073783, -0.0679973, 0.2710105, 0.8927708, -0.1332746, 0.0301123}}};
    for (const auto& p : kPrinted) {
        ResizeTap6Weights a{}, b{};
        ResizeLanczosWeights_v0(&p.t, 1, &a);
        ResizeLanczosWeights_v5(&p.t, 1, &b, ResizeLanczos3Table);
        for (int k = 0; k < 6; ++k) {
            if (p.t == 0.0f) {
                EXPECT_EQ(p.w[k], a.w[k]);
                EXPECT_EQ(p.w[k], b.w[k]);
            }
            EXPECT_NEAR(p.w[k], a.w[k], 1e-6) << p.t;
            EXPECT_NEAR(p.w[k], b.w[k], 1e-6) << p.t;
        }
    }
    const float t999 = 0.999f;
    ResizeTap6Weights a{};
    ResizeLanczosWeights_v0(&t999, 1, &a);
    EXPECT_NEAR(0.9999825, a.w[3], 1e-6);
}

// A count below 1 writes nothing, in the double- and the single-precision
// builder alike; a count of 1 writes exactly one entry, up to a guard page.
// Fractions with no tap inside (-3, 3) give NaN weights.
TEST(ResizeLanczosWeights, CountsAndFractionsOutOfRange)
{
    GuardedBuffer out(sizeof(ResizeTap6Weights), GuardSide::After);
    auto* w = reinterpret_cast<ResizeTap6Weights*>(out.data());
    const float t = 0.3f;
    for (int count : {0, -1}) {
        std::memset(out.data(), 0x5A, out.size());
        ResizeLanczosWeights_v0(&t, count, w);
        ResizeLanczosWeights_v5(&t, count, w, ResizeLanczos3Table);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(0x5A, out.data()[i]) << count;
    }
    ResizeLanczosWeights_v0(&t, 1, w);
    ResizeLanczosWeights_v5(&t, 1, w, ResizeLanczos3Table);
    for (float bad : {6.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        ResizeTap6Weights a{}, b{};
        ResizeLanczosWeights_v0(&bad, 1, &a);
        ResizeLanczosWeights_v5(&bad, 1, &b, ResizeLanczos3Table);
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(std::isnan(a.w[k])) << bad;
            EXPECT_TRUE(std::isnan(b.w[k])) << bad;
        }
    }
}

// ---- Four-tap and six-tap kernels ----

template <class T>
void PutElement(uint8_t* p, double v)
{
    const T x = static_cast<T>(v);
    std::memcpy(p, &x, sizeof(T));
}
template <class T>
double GetElement(const uint8_t* p)
{
    T x;
    std::memcpy(&x, p, sizeof(T));
    return x;
}

// One destination value of a four- or six-tap kernel of `type` over a source
// row of `taps` values (repeated on every row: step 0), column weights `cw`
// with tap 0 at column taps / 2 - 1 (four taps) or 2 (six taps), and row
// weights putting everything on tap 0.
double OneValue(const ResizeKernelEntry* set, int taps, ResizeElementType type, const double* row, const float* cw)
{
    const int es = ResizeElementSize(type);
    auto src = Image(taps * es, 1);
    for (int k = 0; k < taps; ++k) {
        uint8_t* p = src->data() + k * es;
        if (type == ResizeType8u)
            PutElement<uint8_t>(p, row[k]);
        else if (type == ResizeType16u)
            PutElement<uint16_t>(p, row[k]);
        else if (type == ResizeType16s)
            PutElement<int16_t>(p, row[k]);
        else
            PutElement<float>(p, row[k]);
    }
    uint8_t out[4] = {};
    Block<int32_t> rows(1), cols(1);
    Block<float> b0(8), b1(8), b2(8), b3(8), b4(8), b5(8);
    rows.p[0] = 0;
    if (taps == 4) {
        Block<ResizeTap4Weights> rw(1), colw(1);
        rw.p[0] = {{0, 1, 0, 0}};
        std::memcpy(colw.p[0].w, cw, 16);
        cols.p[0] = 1;
        set[ResizeSlotTap4C1 + type].tap4(src->data(), out, 0, 4, 1, 1, rows.p, cols.p, rw.p, colw.p, b0.p, b1.p, b2.p,
                                          b3.p, 0, 0);
    } else {
        Block<ResizeTap6Weights> rw(1), colw(1);
        rw.p[0] = {{0, 0, 1, 0, 0, 0}};
        std::memcpy(colw.p[0].w, cw, 24);
        cols.p[0] = 2;
        set[ResizeSlotTap6C1 + type].tap6(src->data(), out, 0, 4, 1, 1, rows.p, cols.p, rw.p, colw.p, b0.p, b1.p, b2.p,
                                          b3.p, b4.p, b5.p, 0, 0);
    }
    switch (type) {
    case ResizeType8u: return out[0];
    case ResizeType16u: return GetElement<uint16_t>(out);
    case ResizeType16s: return GetElement<int16_t>(out);
    default: return GetElement<float>(out);
    }
}

// The stores: four-tap columns round ties to even in the SIMD sets and half
// up (away from zero for 16s) in the generic set; six-tap columns add
// 0.5000001 everywhere. A sum that is not a number or reaches 2^31 converts
// to INT_MIN before the clamp: 0 for 8u, -32768 for 16s, and for 16u 0
// where the clamp is direct (generic set, levels 4 and 5) and 65535 where it
// goes through the biased signed saturation (variants 1 to 3).
TEST_P(ResizeTaps, StoreRounding)
{
    const float inf = std::numeric_limits<float>::infinity();
    const bool biased16u = variant() >= 1 && variant() <= 3;
    struct Case {
        int taps;
        ResizeElementType type;
        double a, b;   // tap 0 and tap +1
        float w0, w1;  // their weights
        double generic, simd;
    };
    const Case kCases[] = {
        {4, ResizeType8u, 2, 3, 0.5f, 0.5f, 3, 2},  // 2.5
        {4, ResizeType8u, 3, 4, 0.5f, 0.5f, 4, 4},  // 3.5
        {4, ResizeType16u, 2, 3, 0.5f, 0.5f, 3, 2},
        {4, ResizeType16s, -2, -3, 0.5f, 0.5f, -3, -2},         // -2.5
        {4, ResizeType8u, 255, 255, 0.5f, 0.502f, 255, 255},    // 255.5
        {4, ResizeType8u, 1, 0, -0.7f, 0.0f, 0, 0},             // -0.7
        {4, ResizeType8u, 255, 0, inf, 0.0f, 0, 0},             // infinite: INT_MIN
        {4, ResizeType16s, 1, 0, 1e30f, 0.0f, -32768, -32768},  // past 2^31
        {4, ResizeType16u, 1, 0, 1e30f, 0.0f, 0, biased16u ? 65535.0 : 0.0},
        {6, ResizeType8u, 2, 3, 0.5f, 0.5f, 3, 3},
        {6, ResizeType16s, -2, -3, 0.5f, 0.5f, -3, -3},
        {6, ResizeType8u, 255, 255, 0.5f, 0.502f, 255, 255},
        {6, ResizeType8u, 1, 0, -0.7f, 0.0f, 0, 0},
        {6, ResizeType16u, 1, 0, 1e30f, 0.0f, 0, biased16u ? 65535.0 : 0.0},
        {6, ResizeType16s, 1, 0, 1e30f, 0.0f, -32768, -32768},
        {6, ResizeType32f, 1, 0, -3.75f, 0.0f, -3.75, -3.75},
    };
    for (const Case& c : kCases) {
        double row[6] = {};
        float w[6] = {};
        const int at = c.taps == 4 ? 1 : 2;
        row[at] = c.a;
        row[at + 1] = c.b;
        w[at] = c.w0;
        w[at + 1] = c.w1;
        EXPECT_EQ(simd() ? c.simd : c.generic, OneValue(set(), c.taps, c.type, row, w))
            << c.taps << " taps, type " << c.type << " " << c.a << "*" << c.w0 << " + " << c.b << "*" << c.w1;
    }
}

// Six-tap one-channel rows sum the even and the odd taps apart, in an order
// that follows the weight record's 16-byte alignment: 10^8, 0, 1, 0, -10^8, 0
// with all weights 1 gives 1 in order A and 0 in order B (10^8 + 1 is 10^8 in
// float). A three-channel row gives 0; the generic set's double sum gives 1.
TEST_P(ResizeTaps, SixTapSumOrder)
{
    const float values[6] = {1e8f, 0, 1, 0, -1e8f, 0};
    auto src = Image(6 * 4 * 3, 1);
    Block<ResizeTap6Weights> w(3), rw(1);
    for (int j = 0; j < 3; ++j)
        for (float& x : w.p[j].w)
            x = 1.0f;
    rw.p[0] = {{0, 0, 1, 0, 0, 0}};
    Block<int32_t> rows(1), cols(2);
    Block<float> b[6] = {Block<float>(8), Block<float>(8), Block<float>(8),
                         Block<float>(8), Block<float>(8), Block<float>(8)};
    rows.p[0] = 0;
    // One channel, the records from an aligned one and from one 8 bytes past.
    std::memcpy(src->data(), values, sizeof values);
    cols.p[0] = cols.p[1] = 2;
    for (int first : {0, 1}) {
        float out[2];
        set()[ResizeSlotTap6C1 + int{ResizeType32f}].tap6(src->data(), out, 0, 2, 2, 1, rows.p, cols.p, rw.p,
                                                          w.p + first, b[0].p, b[1].p, b[2].p, b[3].p, b[4].p, b[5].p,
                                                          0, 0);
        const float a = 1.0f, bOrder = 0.0f;
        EXPECT_EQ(simd() ? (first == 0 ? a : bOrder) : 1.0f, out[0]) << "first record " << first;
        EXPECT_EQ(simd() ? (first == 0 ? bOrder : a) : 1.0f, out[1]) << "first record " << first;
    }
    // Channel 0 of a three-channel row.
    std::memset(src->data(), 0, 6 * 12);
    for (int k = 0; k < 6; ++k)
        std::memcpy(src->data() + k * 12, &values[k], 4);
    cols.p[0] = 6;
    float out[3];
    set()[ResizeSlotTap6C3C4 + int{ResizeType32f}].tap6(src->data(), out, 0, 3, 1, 1, rows.p, cols.p, rw.p, w.p, b[0].p,
                                                        b[1].p, b[2].p, b[3].p, b[4].p, b[5].p, 3, 3);
    EXPECT_EQ(simd() ? 0.0f : 1.0f, out[0]);
}

// Weights that put everything on tap 0 reproduce the tap-0 pixels exactly in
// every set, type and layout (offsets chosen at random inside the image,
// bottom-up source, images against guard pages); an AC4 destination keeps
// its fourth elements.
TEST_P(ResizeTaps, IdentityWeightsReproduceTheSource)
{
    struct Layout {
        int pixelStep, channels;
    };
    const int kW = 11, kH = 9, kDstW = 9, kDstH = 5;
    for (int taps : {4, 6}) {
        for (ResizeElementType type : {ResizeType8u, ResizeType16u, ResizeType32f, ResizeType16s}) {
            for (Layout l : {Layout{1, 1}, Layout{3, 3}, Layout{4, 4}, Layout{4, 3}}) {
                const int es = ResizeElementSize(type), ps = l.pixelStep;
                Placement at;
                at.flip = true;
                auto src = Image(kW * ps * es, kH, at);
                auto dst = Image(kDstW * ps * es, kDstH);
                FillElements(*src, type, rng);
                dst->fillRandom(rng);
                const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
                const int lo = taps == 4 ? 1 : 2, hi = taps == 4 ? 2 : 3;  // taps before and after tap 0
                Block<int32_t> rows(kDstH), cols(kDstW);
                std::vector<int> ys(kDstH), xs(kDstW);
                int y = lo;
                for (int i = 0; i < kDstH; ++i) {  // rows that never go back
                    ys[i] = y;
                    rows.p[i] = y * (src->step() / es);
                    y = std::min(kH - 1 - hi, y + static_cast<int>(rng() % 3));
                }
                for (int j = 0; j < kDstW; ++j) {
                    xs[j] = lo + static_cast<int>(rng() % (kW - lo - hi));
                    cols.p[j] = xs[j] * ps;
                }
                Block<float> b[6] = {Block<float>(kDstW * 4), Block<float>(kDstW * 4), Block<float>(kDstW * 4),
                                     Block<float>(kDstW * 4), Block<float>(kDstW * 4), Block<float>(kDstW * 4)};
                const bool c1 = l.channels == 1;
                if (taps == 4) {
                    Block<ResizeTap4Weights> rw(kDstH), cw(kDstW);
                    for (int i = 0; i < kDstH; ++i)
                        rw.p[i] = {{0, 1, 0, 0}};
                    for (int j = 0; j < kDstW; ++j)
                        cw.p[j] = {{0, 1, 0, 0}};
                    set()[(c1 ? ResizeSlotTap4C1 : ResizeSlotTap4C3C4) + type].tap4(
                        src->data(), dst->data(), src->step() / es, dst->step() / es, kDstW, kDstH, rows.p, cols.p,
                        rw.p, cw.p, b[0].p, b[1].p, b[2].p, b[3].p, ps, l.channels);
                } else {
                    Block<ResizeTap6Weights> rw(kDstH), cw(kDstW);
                    for (int i = 0; i < kDstH; ++i)
                        rw.p[i] = {{0, 0, 1, 0, 0, 0}};
                    for (int j = 0; j < kDstW; ++j)
                        cw.p[j] = {{0, 0, 1, 0, 0, 0}};
                    set()[(c1 ? ResizeSlotTap6C1 : ResizeSlotTap6C3C4) + type].tap6(
                        src->data(), dst->data(), src->step() / es, dst->step() / es, kDstW, kDstH, rows.p, cols.p,
                        rw.p, cw.p, b[0].p, b[1].p, b[2].p, b[3].p, b[4].p, b[5].p, ps, l.channels);
                }
                for (int i = 0; i < kDstH; ++i)
                    for (int j = 0; j < kDstW; ++j)
                        for (int c = 0; c < ps; ++c) {
                            const uint8_t* got = dst->row(i) + (j * ps + c) * es;
                            const uint8_t* want = c < l.channels ? src->row(ys[i]) + (xs[j] * ps + c) * es
                                                                 : before.data() + (got - dst->data());
                            ASSERT_EQ(0, std::memcmp(got, want, es))
                                << taps << " taps, type " << type << " ps/ch " << ps << "/" << l.channels << " at " << j
                                << "," << i << " channel " << c;
                        }
            }
        }
    }
}

// The Lanczos-3 rows walk the column offsets zone by zone and test the count
// before they read an offset: a table that ends at a guard page right after
// its last entry (the last columns in the right edge zones) is not read past.
TEST_P(ResizeTaps, LanczosRowsReadNoOffsetPastTheCount)
{
    const int kW = 12, kDstW = 7, kDstH = 3;
    const int32_t kCols[kDstW] = {0, 1, 3, 6, 9, 10, 11};
    auto src = Image(kW, kW);
    src->fillRandom(rng);
    GuardedBuffer guarded(sizeof kCols, GuardSide::After);
    std::memcpy(guarded.data(), kCols, sizeof kCols);
    Block<int32_t> rows(kDstH), cols(kDstW);
    std::memcpy(cols.p, kCols, sizeof kCols);
    Block<ResizeTap6Weights> rw(kDstH), cw(kDstW);
    Block<float> fr(kDstW);
    for (int j = 0; j < kDstW; ++j)
        fr.p[j] = 0.1f * j;
    ResizeLanczosWeights_v5(fr.p, kDstW, cw.p, ResizeLanczos3Table);
    ResizeLanczosWeights_v5(fr.p, kDstH, rw.p, ResizeLanczos3Table);
    for (int i = 0; i < kDstH; ++i)
        rows.p[i] = (4 * i) * src->step();
    Block<float> b[6] = {Block<float>(kDstW + 4), Block<float>(kDstW + 4), Block<float>(kDstW + 4),
                         Block<float>(kDstW + 4), Block<float>(kDstW + 4), Block<float>(kDstW + 4)};
    uint8_t a[kDstH][kDstW], c[kDstH][kDstW];
    for (const int32_t* offsets :
         {static_cast<const int32_t*>(cols.p), reinterpret_cast<const int32_t*>(guarded.data())})
        set()[ResizeSlotLanczosC1].lanczos(src->data(), offsets == cols.p ? &a[0][0] : &c[0][0], src->step(), kDstW,
                                           kDstW, kDstH, rows.p, offsets, rw.p, cw.p, b[0].p, b[1].p, b[2].p, b[3].p,
                                           b[4].p, b[5].p, 0, 0, kW, kW, 0, 1, 1);
    EXPECT_EQ(0, std::memcmp(a, c, sizeof a));
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeTaps, AllVariants(), VariantName);

}  // namespace
}  // namespace vgtest
