// Dispatch tables and entries of the colour-space conversions.
#include "colour_variants.h"

#define PIX_LIST_FILE "colour/colour_ops.def"
#include "pix_list_define.h"
