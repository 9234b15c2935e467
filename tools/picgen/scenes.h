// The demo's two pictures, painted from code.
#pragma once

#include "canvas.h"

namespace picgen {

// A landscape at dusk: a snow-covered ridge in front, a mountain range and a valley with a lake
// behind it, pink-lit clouds in a deep blue evening sky. `size` x `size` pixels, size >= 1.
Canvas paint_landscape(int size);

// A flower bed: white, pink-red, orange and yellow tulips with blue and cream hyacinths in front
// of a grey clouded sky. `size` x `size` pixels, size >= 1.
Canvas paint_flowers(int size);

}  // namespace picgen
