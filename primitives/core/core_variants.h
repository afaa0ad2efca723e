// Internal to the pixel library (and its tests): the per-variant entries and
// dispatch tables of the core family, from core_ops.def.
#pragma once

#include "pix/pix_core.h"

#define PIX_LIST_FILE "core/core_ops.def"
#include "pix_list_declare.h"
