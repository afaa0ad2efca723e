// How a family's operation list becomes code.
//
// Every family keeps one list, primitives/<family>/<family>_ops.def, that
// names each of its operations and per-variant kernels once. A line's Name
// is used as it stands: every name the line generates is Name with _v<level>,
// Table, Fn, Count or Element appended (PixCopy8u_v3, PixCopy8uTable,
// PixCopy8uFn), and an operation's public entry and a kernel set's member are
// Name itself. A line is one of:
//
//   PIX_OP(Name, (parameter types), s0, s1, s2, s3, s4, s5)
//       A public operation `PixStatus Name(parameters)` (Name carries the Pix
//       prefix), prototyped (with parameter names and its contract) in
//       pix/pix_<family>.h. Slot k of its dispatch table runs Name_v<sk>; a
//       slot may name another level's entry (0, 1, 1, 3, 3, 3: variant 2 runs
//       the variant-1 code ...).
//   PIX_INTERNAL_OP(Name, (parameter types), s0, s1, s2, s3, s4, s5)
//       The same, without a public entry: callers that run at a fixed level
//       call Name_v<level>, others go through NameTable.
//   PIX_KERNEL(Name, result type, (parameter types), level...)
//       A per-variant kernel other code calls directly (row kernels, helpers
//       one operation's variants share); one copy for each level listed.
//   PIX_SET_KERNEL(Name, result type, (parameter types), level...)
//       A PIX_KERNEL that is also a member of the family's kernel set: one
//       struct per variant holding that variant's copy of every such line (null
//       where the line lists no copy for the variant), in the list's order.
//   PIX_SET_TABLE(Name, element type, count, level...)
//       A per-variant table of `count` elements, Name_v<level>, defined by a
//       kernel source of each level listed; a member of the kernel set too.
//
// The family's internal header (<family>_variants.h) expands the list with
// pix_list_declare.h: NameFn (the function type), the declaration of every
// Name_v<level> named on the line and, for the operations, NameTable; for
// the tables NameCount and NameElement. It declares the members of its kernel
// set with pix_list_members.h. The family's dispatch source
// (<family>_dispatch.cpp) expands the list with pix_list_define.h (the
// dispatch tables and the public entries) and fills one kernel set per
// variant with pix_list_set.h. Other expansions (a family's own line forms,
// the filter family's slot lines, say) define the forms they need and
// include pix_list_expand.h. Kernel sources define the entries as
// PIX_VFN(Name) (see pix/pix_kernel.h); everything else they define lives in
// PIX_KNS.
//
// Use:
//   #define PIX_LIST_FILE "core/core_ops.def"
//   #include "pix_list_declare.h"     (or another pix_list_*.h)
#pragma once

#include <cstddef>

#include "pix/pix_types.h"

#define PIX_LIST_CAT_(a, b) a##b
#define PIX_LIST_CAT(a, b) PIX_LIST_CAT_(a, b)

// The number of arguments, 1 to 12.
#define PIX_LIST_COUNT(...) PIX_LIST_COUNT_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define PIX_LIST_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N

// PIX_LIST_PARAMS (T1, T2, ...) gives "T1 a1, T2 a2, ...".
#define PIX_LIST_PARAMS(...) PIX_LIST_CAT(PIX_LIST_PARAMS_, PIX_LIST_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define PIX_LIST_PARAMS_1(t1) t1 a1
#define PIX_LIST_PARAMS_2(t1, t2) PIX_LIST_PARAMS_1(t1), t2 a2
#define PIX_LIST_PARAMS_3(t1, t2, t3) PIX_LIST_PARAMS_2(t1, t2), t3 a3
#define PIX_LIST_PARAMS_4(t1, t2, t3, t4) PIX_LIST_PARAMS_3(t1, t2, t3), t4 a4
#define PIX_LIST_PARAMS_5(t1, t2, t3, t4, t5) PIX_LIST_PARAMS_4(t1, t2, t3, t4), t5 a5
#define PIX_LIST_PARAMS_6(t1, t2, t3, t4, t5, t6) PIX_LIST_PARAMS_5(t1, t2, t3, t4, t5), t6 a6
#define PIX_LIST_PARAMS_7(t1, t2, t3, t4, t5, t6, t7) PIX_LIST_PARAMS_6(t1, t2, t3, t4, t5, t6), t7 a7
#define PIX_LIST_PARAMS_8(t1, t2, t3, t4, t5, t6, t7, t8) PIX_LIST_PARAMS_7(t1, t2, t3, t4, t5, t6, t7), t8 a8
#define PIX_LIST_PARAMS_9(t1, t2, t3, t4, t5, t6, t7, t8, t9) PIX_LIST_PARAMS_8(t1, t2, t3, t4, t5, t6, t7, t8), t9 a9
#define PIX_LIST_PARAMS_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10)                                                    \
    PIX_LIST_PARAMS_9(t1, t2, t3, t4, t5, t6, t7, t8, t9), t10 a10
#define PIX_LIST_PARAMS_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11)                                               \
    PIX_LIST_PARAMS_10(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10), t11 a11
#define PIX_LIST_PARAMS_12(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12)                                          \
    PIX_LIST_PARAMS_11(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11), t12 a12

// PIX_LIST_ARGS (T1, T2, ...) gives "a1, a2, ...".
#define PIX_LIST_ARGS(...) PIX_LIST_CAT(PIX_LIST_ARGS_, PIX_LIST_COUNT(__VA_ARGS__))
#define PIX_LIST_ARGS_1 a1
#define PIX_LIST_ARGS_2 PIX_LIST_ARGS_1, a2
#define PIX_LIST_ARGS_3 PIX_LIST_ARGS_2, a3
#define PIX_LIST_ARGS_4 PIX_LIST_ARGS_3, a4
#define PIX_LIST_ARGS_5 PIX_LIST_ARGS_4, a5
#define PIX_LIST_ARGS_6 PIX_LIST_ARGS_5, a6
#define PIX_LIST_ARGS_7 PIX_LIST_ARGS_6, a7
#define PIX_LIST_ARGS_8 PIX_LIST_ARGS_7, a8
#define PIX_LIST_ARGS_9 PIX_LIST_ARGS_8, a9
#define PIX_LIST_ARGS_10 PIX_LIST_ARGS_9, a10
#define PIX_LIST_ARGS_11 PIX_LIST_ARGS_10, a11
#define PIX_LIST_ARGS_12 PIX_LIST_ARGS_11, a12

// M(Name, l) for every level l given (1 to 6 of them).
#define PIX_LIST_EACH_LEVEL(M, Name, ...)                                                                              \
    PIX_LIST_CAT(PIX_LIST_EACH_, PIX_LIST_COUNT(__VA_ARGS__))(M, Name, __VA_ARGS__)
#define PIX_LIST_EACH_1(M, Name, l1) M(Name, l1)
#define PIX_LIST_EACH_2(M, Name, l1, l2) PIX_LIST_EACH_1(M, Name, l1) M(Name, l2)
#define PIX_LIST_EACH_3(M, Name, l1, l2, l3) PIX_LIST_EACH_2(M, Name, l1, l2) M(Name, l3)
#define PIX_LIST_EACH_4(M, Name, l1, l2, l3, l4) PIX_LIST_EACH_3(M, Name, l1, l2, l3) M(Name, l4)
#define PIX_LIST_EACH_5(M, Name, l1, l2, l3, l4, l5) PIX_LIST_EACH_4(M, Name, l1, l2, l3, l4) M(Name, l5)
#define PIX_LIST_EACH_6(M, Name, l1, l2, l3, l4, l5, l6) PIX_LIST_EACH_5(M, Name, l1, l2, l3, l4, l5) M(Name, l6)

// One level's entry of a line: Name_v<level> where the line lists the level,
// else null. A constant expression, so the kernel sets built from it are
// constants.
namespace pixlist {
template <class T>
struct LevelEntry {
    int level;
    T* entry;
};
template <class T, std::size_t N>
constexpr T* EntryOfLevel(int level, const LevelEntry<T> (&entries)[N])
{
    for (const LevelEntry<T>& e : entries)
        if (e.level == level)
            return e.entry;
    return nullptr;
}
}  // namespace pixlist
#define PIX_LIST_LEVEL_ENTRY(Name, l) {l, Name##_v##l},
#define PIX_LIST_AT(level, Type, Name, ...)                                                                            \
    pixlist::EntryOfLevel<Type>(level, {PIX_LIST_EACH_LEVEL(PIX_LIST_LEVEL_ENTRY, Name, __VA_ARGS__)})

// ---- The expansions ----

// Repeated levels (an operation's slots 1, 1, 3, 3, 3) are harmless
// redeclarations.
#define PIX_LIST_DECLARE_LEVEL(Name, l) Name##Fn Name##_v##l;
#define PIX_LIST_DECLARE_OP(Name, Params, s0, s1, s2, s3, s4, s5)                                                      \
    using Name##Fn = PixStatus Params;                                                                                 \
    PIX_LIST_EACH_LEVEL(PIX_LIST_DECLARE_LEVEL, Name, s0, s1, s2, s3, s4, s5)                                          \
    extern const PixDispatchTable<Name##Fn> Name##Table;
#define PIX_LIST_DECLARE_KERNEL(Name, Result, Params, ...)                                                             \
    using Name##Fn = Result Params;                                                                                    \
    PIX_LIST_EACH_LEVEL(PIX_LIST_DECLARE_LEVEL, Name, __VA_ARGS__)
#define PIX_LIST_DECLARE_TABLE_LEVEL(Name, l) extern const Name##Element Name##_v##l[Name##Count];
#define PIX_LIST_DECLARE_TABLE(Name, ElementType, Size, ...)                                                           \
    using Name##Element = ElementType;                                                                                 \
    inline constexpr int Name##Count = Size;                                                                           \
    PIX_LIST_EACH_LEVEL(PIX_LIST_DECLARE_TABLE_LEVEL, Name, __VA_ARGS__)

#define PIX_LIST_DEFINE_TABLE(Name, s0, s1, s2, s3, s4, s5)                                                            \
    const PixDispatchTable<Name##Fn> Name##Table = {Name##_v##s0, Name##_v##s1, Name##_v##s2,                          \
                                                    Name##_v##s3, Name##_v##s4, Name##_v##s5};
#define PIX_LIST_DEFINE_OP(Name, Params, s0, s1, s2, s3, s4, s5)                                                       \
    PIX_LIST_DEFINE_TABLE(Name, s0, s1, s2, s3, s4, s5)                                                                \
    PixStatus Name(PIX_LIST_PARAMS Params)                                                                             \
    {                                                                                                                  \
        return PixDispatch(Name##Table, PIX_LIST_ARGS Params);                                                         \
    }
#define PIX_LIST_DEFINE_INTERNAL_OP(Name, Params, s0, s1, s2, s3, s4, s5)                                              \
    PIX_LIST_DEFINE_TABLE(Name, s0, s1, s2, s3, s4, s5)

#define PIX_LIST_SET_MEMBER_KERNEL(Name, ...) Name##Fn* Name;
#define PIX_LIST_SET_MEMBER_TABLE(Name, ...) const Name##Element* Name;
