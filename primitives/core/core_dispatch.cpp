// Dispatch tables and entries of the core operations.
#include "core_variants.h"

#define PIX_LIST_FILE "core/core_ops.def"
#include "pix_list_define.h"
