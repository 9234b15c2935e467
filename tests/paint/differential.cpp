/*
 * Runs random drawing calls twice, once through the library and once through the plain walk, and
 * reports the first difference. Each round binds one random image and fills two equal buffers;
 * each step then changes the settings once, draws one call and runs it on both by switching
 * Paint.Image. Console text is compared first, then every byte including the guards. The buffers
 * are not refilled between steps, so later calls draw over what earlier ones left.
 */
#include "differential.h"

#include <stddef.h>

#include <sstream>
#include <vector>

#include "GUI_Paint.h"
#include "plain_walk.h"
#include "random_calls.h"
#include "support.h"

namespace painttest {

std::string RunDifferential(uint64_t seed, int rounds, const ConsoleCapture &capture) {
  std::vector<RuleFont> fonts;
  fonts.emplace_back(8, 8, DistinctInk);
  fonts.emplace_back(11, 16, DistinctInk);
  fonts.emplace_back(14, 20, DistinctInk);
  fonts.emplace_back(17, 5, DistinctInk);
  fonts.emplace_back(3, 7, DistinctInk);
  // All choices come from this one generator, so a seed repeats a whole run; adding or moving a
  // draw changes every round after it.
  Dice d(seed);
  for (int round = 0; round < rounds; round++) {
    // Odd and even sizes, square and not; now and then an image near the 16-bit limit, where
    // dot coordinates wrap round.
    const bool wide = d.Below(20) == 0;
    const uint16_t width = wide ? static_cast<uint16_t>(65520 + d.Below(16))
                                : static_cast<uint16_t>(1 + d.Below(d.Below(2) ? 12 : 45));
    const uint16_t height = wide ? static_cast<uint16_t>(1 + d.Below(3))
                                 : static_cast<uint16_t>(1 + d.Below(d.Below(2) ? 12 : 45));
    const uint8_t scales[] = {2, 4, 16, 65};
    // Wide images stay at 1 bit per pixel: at 65 a row takes two bytes per pixel, more than the
    // 16-bit WidthByte can hold.
    const uint8_t scale = wide ? 2 : d.Pick(scales);
    const uint16_t angles[] = {0, 90, 180, 270, 0, 90, 180, 270, 45};
    // The buffer starts at every offset from an 8-byte boundary: an odd one leaves 16-bit pixels
    // unaligned, the others shift where word stores start.
    const size_t offset = d.Below(2) ? 0 : d.Below(8);
    const size_t size = RowBytes(width, scale) * height;

    // Two buffers of the same image with guard bytes around it; storage is 8-byte aligned.
    std::vector<uint64_t> storage[2];
    // The extra 8 bytes make room for the offset, and + 1 rounds up to whole words: 101 bytes need
    // 101 / 8 + 1 = 13.
    for (std::vector<uint64_t> &s : storage) s.resize((size + 2 * kGuard + 8) / 8 + 1);
    uint8_t *base[2] = {reinterpret_cast<uint8_t *>(storage[0].data()) + offset,
                        reinterpret_cast<uint8_t *>(storage[1].data()) + offset};
    const size_t span = size + 2 * kGuard;
    for (size_t i = 0; i < span; i++) {
      base[0][i] =
          i < kGuard || i >= kGuard + size ? kGuardByte : static_cast<uint8_t>(d.Below(256));
      base[1][i] = base[0][i];
    }
    Paint_NewImage(base[0] + kGuard, width, height, d.Pick(angles), 0xFFFF);
    Paint_SetScale(scale);

    for (int step = 0; step < 12; step++) {
      const std::string settings = ChangeSettings(d);
      CallMix mix;
      mix.narrow_lines = wide;
      mix.numbers = false;
      const RandomCall call = MakeRandomCall(d, fonts, mix);

      std::string console[2];
      for (int p = 0; p < 2; p++) {
        // Only the image pointer is switched here; size, rotation, mirror and scale stay in the
        // shared Paint record for both runs.
        Paint.Image = base[p] + kGuard;
        console[p] = capture([&] { call.run(p == 0 ? kLibrary : kPlainWalk); });
      }
      std::ostringstream where;
      where << "round " << round << " step " << step << ": " << width << "x" << height << " scale "
            << int(scale) << " at offset " << offset << ", " << settings << "rotate "
            << Paint.Rotate << " mirror " << Paint.Mirror << ", " << call.what;
      if (console[0] != console[1]) {
        return where.str() + ": console differs:\n" + console[0] + "\nplain walk:\n" + console[1];
      }
      for (size_t i = 0; i < span; i++) {
        if (base[0][i] == base[1][i]) continue;
        std::ostringstream bytes;
        // Counted from the first image byte, so a difference in the leading guard shows as a
        // negative number; hence the signed casts.
        bytes << ": first differing byte " << static_cast<long>(i) - static_cast<long>(kGuard)
              << " of " << size << ": " << int(base[0][i]) << ", plain walk " << int(base[1][i]);
        return where.str() + bytes.str();
      }
    }
  }
  return "";
}

}  // namespace painttest
