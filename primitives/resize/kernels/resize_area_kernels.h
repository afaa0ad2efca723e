// The nine area kernels of one level (8u, 16u and 32f in C1, C3 and C4),
// declared for the level's own sources and, through pix_each_level.h, for
// tests. Source and destination point at the first pixel of the ROI and of
// the destination; steps in bytes; n source columns are read, and source
// rows from rowLimit on are not; sx, sy are the reciprocal factors, scale
// their product's reciprocal; C3 takes its pixel step (3 or 4). An area case
// outside 0 to 3 returns 0 with nothing done, no source column (n < 1)
// returns -9 with nothing written. No include guard: it is included once per
// level.

namespace PIX_KNS {

#define RESIZE_AREA_KERNEL_DECL(name, T)                                                                               \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx, \
                   double sy, double scale, int areaCase);
#define RESIZE_AREA_KERNEL_DECL_C3(name, T)                                                                            \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx, \
                   double sy, double scale, int pixelStep, int areaCase);
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel8uC1, uint8_t)
RESIZE_AREA_KERNEL_DECL_C3(ResizeAreaKernel8uC3, uint8_t)
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel8uC4, uint8_t)
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel16uC1, uint16_t)
RESIZE_AREA_KERNEL_DECL_C3(ResizeAreaKernel16uC3, uint16_t)
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel16uC4, uint16_t)
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel32fC1, float)
RESIZE_AREA_KERNEL_DECL_C3(ResizeAreaKernel32fC3, float)
RESIZE_AREA_KERNEL_DECL(ResizeAreaKernel32fC4, float)
#undef RESIZE_AREA_KERNEL_DECL
#undef RESIZE_AREA_KERNEL_DECL_C3

}  // namespace PIX_KNS
