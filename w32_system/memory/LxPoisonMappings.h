// Under the address sanitizer, mappings the library hands out stay closed
// where no block lies, so that an overrun or a use after Free is reported
// as one of the C library's blocks would be.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define LX_POISON_MAPPINGS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LX_POISON_MAPPINGS 1
#endif
#endif
#ifdef LX_POISON_MAPPINGS
#include <sanitizer/asan_interface.h>
#endif
