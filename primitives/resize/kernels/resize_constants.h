// The constant pool of the resize passes: twenty 128-bit rows, each on a
// 16-byte boundary, loaded as aligned operands (rounding terms, masks and
// factors). Every level's module has its own copy next to its code; the
// rows are the same in all. No include guard: tests include it once per
// level through pix_each_level.h.

namespace PIX_KNS {

// Row numbers of ResizeConstants.
enum ResizeConstRow : int {
    ResizeConstColourMask = 0,    // 32-bit lanes 0x00FFFFFF, 0x00FFFFFF, 0, 0: colour bytes of two AC4 pixels
    ResizeConstAlphaMask = 1,     // 32-bit lanes 0xFF000000, 0xFF000000, 0, 0: their alpha bytes
    ResizeConstRound8 = 2,        // int32 128: before an arithmetic shift by 8
    ResizeConstRound20 = 3,       // int32 0x80000: before a shift by 20
    ResizeConstRound14 = 4,       // int32 0x2000: before a shift by 14
    ResizeConstOne = 5,           // float 1.0
    ResizeConstHalf = 6,          // float 0.5
    ResizeConstThird = 7,         // float bits 0x3EAAAAAA, one unit below the float nearest 1/3
    ResizeConstRoundHalf = 8,     // float bits 0x3F000002 (0.5000001): added before truncation
    ResizeConstBias16 = 9,        // int32 -32768: unsigned 16-bit saturation without an unsigned pack
    ResizeConstBias16Words = 10,  // 16-bit lanes 0x8000: the same
    ResizeConstAbsMask = 11,      // 0x7FFFFFFF: absolute value of floats
    ResizeConstSignMask = 12,     // 0x80000000: sign flip of floats
    ResizeConstTwo = 13,          // float 2.0
    ResizeConstThree = 14,        // float 3.0
    ResizeConstHundred = 15,      // float 100.0
    ResizeConstTapOffsets = 16,   // rows 16 to 18: floats 0, 1, 2, 3 | 4, 5, 0, 1 | 2, 3, 4, 5
    ResizeConstWidenBytes = 19,   // byte shuffle widening four bytes to four 32-bit lanes
};

alignas(16) inline constexpr uint32_t ResizeConstants[20][4] = {
    {0x00FFFFFFu, 0x00FFFFFFu, 0u, 0u},
    {0xFF000000u, 0xFF000000u, 0u, 0u},
    {128u, 128u, 128u, 128u},
    {0x80000u, 0x80000u, 0x80000u, 0x80000u},
    {0x2000u, 0x2000u, 0x2000u, 0x2000u},
    {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u},
    {0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u},
    {0x3EAAAAAAu, 0x3EAAAAAAu, 0x3EAAAAAAu, 0x3EAAAAAAu},
    {0x3F000002u, 0x3F000002u, 0x3F000002u, 0x3F000002u},
    {0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u},
    {0x80008000u, 0x80008000u, 0x80008000u, 0x80008000u},
    {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u},
    {0x40400000u, 0x40400000u, 0x40400000u, 0x40400000u},
    {0x42C80000u, 0x42C80000u, 0x42C80000u, 0x42C80000u},
    {0x00000000u, 0x3F800000u, 0x40000000u, 0x40400000u},
    {0x40800000u, 0x40A00000u, 0x00000000u, 0x3F800000u},
    {0x40000000u, 0x40400000u, 0x40800000u, 0x40A00000u},
    {0xFFFFFF00u, 0xFFFFFF01u, 0xFFFFFF02u, 0xFFFFFF03u},
};

#if PIX_LEVEL >= 1
// Row r as an aligned 128-bit operand.
inline __m128i ResizeConst(ResizeConstRow r)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(ResizeConstants[r]));
}
#endif

}  // namespace PIX_KNS
