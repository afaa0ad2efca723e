// Colour-space conversion operations.
#pragma once

#include "pix/pix_types.h"

// ---- YUV to RGB, and the four-channel HLS and analog YUV conversions ----

// ---- YUV re-layouts and RGB to YUV ----
