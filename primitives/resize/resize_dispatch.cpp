// Dispatch tables and entries of the resize family, and the kernel table.
#include "resize/resize_variants.h"

#define PIX_LIST_FILE "resize/resize_ops.def"
#include "pix_list_define.h"

const ResizeKernelEntry* const ResizeKernelTable[5] = {ResizeKernelSet_S0, ResizeKernelSet_S1, ResizeKernelSet_S2,
                                                       ResizeKernelSet_S3, ResizeKernelSet_S4};
