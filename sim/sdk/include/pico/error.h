// The SDK's error codes: all negative, so calls that return a value on success can return them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum pico_error_codes {
  PICO_OK = 0,
  PICO_ERROR_NONE = 0,
  PICO_ERROR_GENERIC = -1,
  PICO_ERROR_TIMEOUT = -2,
  PICO_ERROR_NO_DATA = -3,
};

#ifdef __cplusplus
}
#endif
