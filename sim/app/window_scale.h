// The window's scale limit, apart from the window so that the option parser needs no display.
#pragma once

namespace lcdsim {

// The largest --scale: a 240-pixel glass at 8 times already fills most screens.
inline constexpr unsigned kMaxWindowScale = 8;

}  // namespace lcdsim
