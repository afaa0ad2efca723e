// Expands the list named by PIX_LIST_FILE into definitions: the dispatch
// tables and the public entries (see pix_oplist.h). Included by a family's
// dispatch source after its internal header; no include guard on purpose.
#include "pix_oplist.h"

#define PIX_OP PIX_LIST_DEFINE_OP
#define PIX_INTERNAL_OP PIX_LIST_DEFINE_INTERNAL_OP
#include "pix_list_expand.h"
