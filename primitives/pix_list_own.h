// Expands the list named by PIX_LIST_FILE with every line form of
// pix_oplist.h skipped, so that only the family's own line forms, which the
// includer defines, give code (the filter family's slot lines, say). No
// include guard on purpose.
#define PIX_OP(...)
#define PIX_INTERNAL_OP(...)
#define PIX_KERNEL(...)
#define PIX_SET_KERNEL(...)
#define PIX_SET_TABLE(...)
#include PIX_LIST_FILE
#undef PIX_OP
#undef PIX_INTERNAL_OP
#undef PIX_KERNEL
#undef PIX_SET_KERNEL
#undef PIX_SET_TABLE
#undef PIX_LIST_FILE
