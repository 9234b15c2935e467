// The SDK's assertions: assert itself (a failed one is the board's panic, see the README), the
// parameter checks, off unless PARAM_ASSERTIONS_ENABLE_ALL or PARAM_ASSERTIONS_ENABLED_<module>
// asks for them, and hard_assert, which holds in release builds too: without NDEBUG it is
// assert, with it a failure is hard_assertion_failure, a panic "Hard assert".
#pragma once

#include <stdbool.h>

#ifdef __cplusplus
#include <cassert>
#else
#include <assert.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef PARAM_ASSERTIONS_ENABLE_ALL
#define PARAM_ASSERTIONS_ENABLE_ALL 0
#endif
#ifndef PARAM_ASSERTIONS_DISABLE_ALL
#define PARAM_ASSERTIONS_DISABLE_ALL 0
#endif

#define PARAM_ASSERTIONS_ENABLED(x) \
  ((PARAM_ASSERTIONS_ENABLED_##x || PARAM_ASSERTIONS_ENABLE_ALL) && !PARAM_ASSERTIONS_DISABLE_ALL)

#define invalid_params_if(x, test)                    \
  ({                                                  \
    if (PARAM_ASSERTIONS_ENABLED(x)) assert(!(test)); \
  })
#define valid_params_if(x, test)                   \
  ({                                               \
    if (PARAM_ASSERTIONS_ENABLED(x)) assert(test); \
  })
#define hard_assert_if(x, test)                            \
  ({                                                       \
    if (PARAM_ASSERTIONS_ENABLED(x)) hard_assert(!(test)); \
  })
#define invalid_params_if_and_return(x, test, rc) \
  ({                                              \
    if (test) return rc;                          \
  })

// Ends the run as a panic "Hard assert", as the SDK's default does.
void hard_assertion_failure(void);

#ifdef NDEBUG
static inline void hard_assert(bool condition, ...) {
  if (!condition) hard_assertion_failure();
}
#else
#define hard_assert assert
#endif

#ifdef __cplusplus
}
#endif
