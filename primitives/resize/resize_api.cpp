// Dispatch tables and entries of the resize family.
#include "resize/resize_variants.h"

#define PIX_LIST_FILE "resize/resize_ops.def"
#include "pix_list_define.h"
