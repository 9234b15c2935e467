// The one generator of random drawing calls: arguments near 0, near the image's edges, near the
// 16-bit limit or anywhere, every call of the library, each with the text that names it in a
// failure. The differential test runs each call on the library and on the plain walk; the
// random-calls test runs them on the library alone and watches the guard bytes.
#pragma once

#include <stdint.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "plain_walk.h"
#include "support.h"

namespace painttest {

class Dice {
 public:
  explicit Dice(uint64_t seed) : random_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[Below(N)];
  }
  uint8_t AnyByte() { return static_cast<uint8_t>(Below(256)); }
  uint64_t Bits() { return random_(); }

  // Near 0, near the limit, near the 16-bit limit, anywhere (most are refused) or inside.
  uint16_t Coordinate(uint16_t limit);
  uint16_t Color();
  double Number();

 private:
  std::mt19937_64 random_;
};

// What a run of calls may contain.
struct CallMix {
  bool narrow_lines = false;  // lines of dots up to 2 only: the plain walk of wide ones is slow
  bool numbers = true;        // Paint_DrawNum, which the plain walk lacks
};

struct RandomCall {
  std::string what;  // the call and its arguments
  std::function<void(const Drawing &)> run;
};

// One random call for the image bound to Paint now, with one of fonts.
RandomCall MakeRandomCall(Dice &d, std::vector<RuleFont> &fonts, const CallMix &mix);

// Now and then a new rotation (also a refused one), mirror (also an unknown one) or a refused
// pixel format: the settings a run of calls goes through. Says what it did, or "".
std::string ChangeSettings(Dice &d);

}  // namespace painttest
