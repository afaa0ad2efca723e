// Internal to the pixel library (and its tests): the per-variant entries and
// dispatch tables of the core family, from core_ops.def.
#pragma once

#include "pix/pix_core.h"

#define PIX_LIST_FILE "core/core_ops.def"
#include "pix_list_declare.h"

// Test hook of the aligned allocator: the n-th allocation from this call on
// (n >= 1) fails; 0 turns the hook off. The hook turns itself off once it
// has fired.
void FailNthAllocation(int n);
// Test hook: while set, every aligned allocation of the library fails as when
// no memory is available, so that the operations' failure paths run.
void SetAllocFailure(bool fail);
