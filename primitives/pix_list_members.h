// Expands the list named by PIX_LIST_FILE into the members of the family's
// kernel set, in the list's order: `NameFn* Name;` for every PIX_SET_KERNEL
// line, `const NameElement* Name;` for every PIX_SET_TABLE line (see
// pix_oplist.h). Included inside the set's struct, after the list's
// declarations; no include guard on purpose.
#include "pix_oplist.h"

#define PIX_SET_KERNEL PIX_LIST_SET_MEMBER_KERNEL
#define PIX_SET_TABLE PIX_LIST_SET_MEMBER_TABLE
#include "pix_list_expand.h"
