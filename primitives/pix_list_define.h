// Expands the list named by PIX_LIST_FILE into definitions: the dispatch
// tables and the public entries (see pix_oplist.h). Included by a family's
// dispatch source after its internal header; no include guard on purpose.
#include "pix_oplist.h"

#define PIX_OP PIX_LIST_DEFINE_OP
#define PIX_INTERNAL_OP PIX_LIST_DEFINE_INTERNAL_OP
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
