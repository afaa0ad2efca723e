// Expands the list named by PIX_LIST_FILE with the line forms the includer
// defined (PIX_OP, PIX_INTERNAL_OP, PIX_KERNEL, PIX_SET_KERNEL, PIX_SET_TABLE;
// see pix_oplist.h); a form left undefined gives nothing, and so do the lines
// of a family's own forms the includer does not define (the filter family's
// slot lines). Undefines the forms and PIX_LIST_FILE afterwards, so that it
// may be included again; no include guard on purpose.
#ifndef PIX_OP
#define PIX_OP(...)
#endif
#ifndef PIX_INTERNAL_OP
#define PIX_INTERNAL_OP(...)
#endif
#ifndef PIX_KERNEL
#define PIX_KERNEL(...)
#endif
#ifndef PIX_SET_KERNEL
#define PIX_SET_KERNEL(...)
#endif
#ifndef PIX_SET_TABLE
#define PIX_SET_TABLE(...)
#endif
#include PIX_LIST_FILE
#undef PIX_OP
#undef PIX_INTERNAL_OP
#undef PIX_KERNEL
#undef PIX_SET_KERNEL
#undef PIX_SET_TABLE
#undef PIX_LIST_FILE
