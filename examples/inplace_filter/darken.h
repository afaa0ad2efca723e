// The example filter's class id, shared by the filter and its host.
#pragma once

#include "platform/guid.h"

// {5B2E7C41-9D3A-4E1F-8A6B-2C4D6E8F0A13}
VG_DEFINE_GUID(CLSID_ExampleDarken, 0x5B2E7C41, 0x9D3A, 0x4E1F, 0x8A, 0x6B, 0x2C, 0x4D, 0x6E, 0x8F, 0x0A, 0x13);
