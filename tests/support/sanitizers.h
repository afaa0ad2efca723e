// Which sanitizer the tests are built with, for the few tests whose outcome
// differs under it (its own report of a fault, say).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VG_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VG_TEST_ASAN 1
#endif
#endif
