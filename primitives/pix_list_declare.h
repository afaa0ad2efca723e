// Expands the list named by PIX_LIST_FILE into declarations: the function
// types, the per-variant entries, kernels and tables, and the dispatch tables
// (see pix_oplist.h). Included by a family's internal header; no include
// guard on purpose.
#include "pix_oplist.h"

#define PIX_OP PIX_LIST_DECLARE_OP
#define PIX_INTERNAL_OP PIX_LIST_DECLARE_OP
#define PIX_KERNEL PIX_LIST_DECLARE_KERNEL
#define PIX_SET_KERNEL PIX_LIST_DECLARE_KERNEL
#define PIX_SET_TABLE PIX_LIST_DECLARE_TABLE
#include "pix_list_expand.h"
