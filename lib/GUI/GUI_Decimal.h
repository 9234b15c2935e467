// Exact decimal digits of a double, for Paint_DrawNum. Part of the drawing library, for its own
// modules only.
//
// The number text is cut from the shortest decimal that reads back as the same double, so that
// 1.01 (stored as 1.00999...) draws 1.01. printf's float conversion is not exact on every C
// library this builds with, so the digits are worked out here.
#pragma once

#include <stdint.h>

// 10^k, k <= 19.
uint64_t paint_power_of_ten(unsigned k);

// a * 10^digits as an integer, cut from the shortest decimal that reads back as a.
// 0 <= a < 2^31, digits <= 9.
uint64_t paint_scaled_decimal(double a, unsigned digits);
