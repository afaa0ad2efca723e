// Expands the list named by PIX_LIST_FILE into the initialisers of one
// variant's kernel set (see pix_list_members.h): the entry of level
// PIX_LIST_LEVEL of every PIX_SET_KERNEL and PIX_SET_TABLE line, null where
// the line lists no such level, each followed by a comma. PIX_LIST_LEVEL is
// a constant expression (a template parameter, say):
//   template <int L>
//   constexpr AlphaRowKernels AlphaRowKernelsOf()
//   {
//       return {
//   #define PIX_LIST_FILE "alpha/alpha_ops.def"
//   #define PIX_LIST_LEVEL L
//   #include "pix_list_set.h"
//       };
//   }
// No include guard on purpose.
#include "pix_oplist.h"

#define PIX_SET_KERNEL(Name, Result, Params, ...) PIX_LIST_AT(PIX_LIST_LEVEL, Name##Fn, Name, __VA_ARGS__),
#define PIX_SET_TABLE(Name, ElementType, Size, ...) PIX_LIST_AT(PIX_LIST_LEVEL, const Name##Element, Name, __VA_ARGS__),
#include "pix_list_expand.h"
#undef PIX_LIST_LEVEL
