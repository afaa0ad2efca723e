// Internal to the pixel library (and its tests): the per-variant entries and
// dispatch tables of the colour family, from colour_ops.def.
#pragma once

#include "pix/pix_colour.h"

#define PIX_LIST_FILE "colour/colour_ops.def"
#include "pix_list_declare.h"
