// Test support for the drawing library under GoogleTest: a frame buffer with guard bytes on both
// sides, bound to Paint; an expected-image model in stored 16-bit pixels; captured console text.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GUI_Paint.h"
#include "support.h"

namespace painttest {

constexpr uint8_t kSentinelHigh = 0x5A;  // 16-bit sentinel pixel 0x5AC3
constexpr uint8_t kSentinelLow = 0xC3;
constexpr uint16_t kSentinel = 0x5AC3;

// A buffer of the image's size for its format, guarded, pre-filled, bound to Paint.
class Canvas {
 public:
  Canvas(uint16_t width, uint16_t height, uint16_t scale = 65, uint16_t rotate = 0)
      : width_(width), height_(height), scale_(scale) {
    size_ = RowBytes(width, scale) * height;
    storage_.assign(size_ + 2 * kGuard, kGuardByte);
    FillSentinel();
    Paint_NewImage(image(), width, height, rotate, 0xFFFF);
    Paint_SetScale(static_cast<uint8_t>(scale));
  }

  uint8_t *image() { return storage_.data() + kGuard; }
  const uint8_t *image() const { return storage_.data() + kGuard; }
  size_t size() const { return size_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }

  // 16-bit canvases get the sentinel pixel, others a plain byte.
  void FillSentinel(uint8_t byte = 0x5A) {
    for (size_t i = 0; i < size_; i++) {
      image()[i] = scale_ == 65 ? (i % 2 == 0 ? kSentinelHigh : kSentinelLow) : byte;
    }
  }

  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; i++) {
      if (storage_[i] != kGuardByte || storage_[kGuard + size_ + i] != kGuardByte) return false;
    }
    return true;
  }

  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(image(), image() + size_); }

  // Stored pixel (X, Y) of a 16-bit canvas.
  uint16_t Stored(uint16_t x, uint16_t y) const {
    const size_t at = (static_cast<size_t>(y) * width_ + x) * 2;
    return static_cast<uint16_t>(image()[at] << 8 | image()[at + 1]);
  }

  std::vector<uint16_t> StoredPixels() const {
    std::vector<uint16_t> out(static_cast<size_t>(width_) * height_);
    for (uint16_t y = 0; y < height_; y++) {
      for (uint16_t x = 0; x < width_; x++) out[static_cast<size_t>(y) * width_ + x] = Stored(x, y);
    }
    return out;
  }

 private:
  uint16_t width_, height_, scale_;
  size_t size_;
  std::vector<uint8_t> storage_;
};

// What a 16-bit image at rotation 0 should hold: the sentinel, with chosen pixels painted.
// Painting outside the image is ignored, as the library clips.
class Expected {
 public:
  Expected(uint16_t width, uint16_t height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, kSentinel) {}

  void Set(long x, long y, uint16_t color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = color;
  }
  // Columns x0..x1 by rows y0..y1, inclusive.
  void Block(long x0, long y0, long x1, long y1, uint16_t color) {
    for (long y = y0; y <= y1; y++) {
      for (long x = x0; x <= x1; x++) Set(x, y, color);
    }
  }
  const std::vector<uint16_t> &pixels() const { return pixels_; }
  uint16_t width() const { return width_; }

 private:
  uint16_t width_, height_;
  std::vector<uint16_t> pixels_;
};

// Compares a 16-bit canvas with its expectation; lists the first differing pixels.
inline ::testing::AssertionResult SameImage(const Canvas &canvas, const Expected &expected) {
  if (!canvas.GuardsIntact()) return ::testing::AssertionFailure() << "guard bytes overwritten";
  const std::vector<uint16_t> got = canvas.StoredPixels();
  std::ostringstream diffs;
  size_t count = 0;
  for (size_t i = 0; i < got.size(); i++) {
    if (got[i] == expected.pixels()[i]) continue;
    if (count < 8) {
      diffs << " (" << i % expected.width() << "," << i / expected.width() << ") got 0x" << std::hex
            << got[i] << " want 0x" << expected.pixels()[i] << std::dec << ";";
    }
    count++;
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " pixels differ:" << diffs.str();
}

// Stored pixels of a 16-bit canvas that differ from the sentinel.
inline std::set<std::pair<int, int>> Painted(const Canvas &canvas) {
  std::set<std::pair<int, int>> out;
  for (uint16_t y = 0; y < canvas.height(); y++) {
    for (uint16_t x = 0; x < canvas.width(); x++) {
      if (canvas.Stored(x, y) != kSentinel) out.insert({x, y});
    }
  }
  return out;
}

// What f prints on standard output (the dot diagnostics go through printf).
template <typename F>
std::string CapturedOutput(F &&f) {
  ::testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Paints one cell into an expectation: ink in ink_color, the rest in cell_color unless the
// cell is transparent.
inline void ExpectCell(Expected &expected, const RuleFont &font, const sFONT &f, int code, long x,
                       long y, uint16_t ink_color, uint16_t cell_color, bool transparent) {
  if (code < 32 || code > 126) return;
  for (int row = 0; row < f.Height; row++) {
    for (int column = 0; column < f.Width; column++) {
      if (font.Ink(code, row, column)) {
        expected.Set(x + column, y + row, ink_color);
      } else if (!transparent) {
        expected.Set(x + column, y + row, cell_color);
      }
    }
  }
}

}  // namespace painttest
