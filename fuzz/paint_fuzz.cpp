// The drawing library under arbitrary call sequences: a byte stream picks the image geometry,
// then up to kMaxCalls calls with any arguments. The image sits between guard bytes; after every
// call no guard byte may have changed. Any call that hangs shows as a libFuzzer timeout.
#include <fuzzer/FuzzedDataProvider.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "GUI_Paint.h"

namespace {

// Every coordinate, size, angle and dot size is tried as it comes. The bound images are kept to
// at most this many stored pixels (the panel's 240 x 240, 362 x 362, 65535 x 2, ...), so that the
// dearest calls, lines and circles of the largest dots, each clipped to the image, stay within
// seconds under the sanitizers instead of passing for hangs.
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 17;
// A picture source holds what Paint_DrawImage may read; larger ones skip that one call.
constexpr std::size_t kMaxSourceBytes = std::size_t{8} << 20;
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kMaxCalls = 24;
// Refused dots print two lines each; past this many lines the input has shown what it can.
constexpr long kMaxDiagnostics = 1L << 16;

long g_diagnostics = 0;
std::jmp_buf g_enough;

std::size_t row_bytes(std::uint16_t width, int scale) {
  switch (scale) {
    case 2:
      return (width + 7u) / 8u;
    case 4:
      return (width + 3u) / 4u;
    case 16:
      return (width + 1u) / 2u;
    default:
      return static_cast<std::uint16_t>(width * 2u);  // the 16-bit format's row count wraps
  }
}

std::uint16_t coordinate(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::uint16_t>(0, 300);
    case 1:
      return static_cast<std::uint16_t>(Paint.Width + in.ConsumeIntegralInRange<int>(-3, 3));
    case 2:
      return static_cast<std::uint16_t>(Paint.Height + in.ConsumeIntegralInRange<int>(-3, 3));
    default:
      return in.ConsumeIntegral<std::uint16_t>();
  }
}

double number(FuzzedDataProvider &in) {
  const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::denorm_min(),
                            -0.0,
                            2147483647.999999,
                            -2147483648.0,
                            2147483648.0,
                            0.1,
                            1e-300};
  if (in.ConsumeBool()) return special[in.ConsumeIntegralInRange<std::size_t>(0, 11)];
  double d;
  const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

sFONT *font(FuzzedDataProvider &in) {
  return in.ConsumeBool() ? &Font16 : &Font20;
}

[[noreturn]] void fault(const char *what, int call) {
  std::fprintf(stderr, "paint_fuzz: %s after call %d\n", what, call);
  std::abort();
}

void check_guards(const std::vector<std::uint8_t> &memory, std::size_t image_bytes, int call) {
  for (std::size_t i = 0; i < kGuard; ++i) {
    if (memory[i] != kGuardByte) fault("a byte before the image changed", call);
    if (memory[kGuard + image_bytes + i] != kGuardByte)
      fault("a byte after the image changed", call);
  }
}

void one_call(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange<int>(0, 13)) {
    case 0:
      Paint_SetRotate(in.ConsumeBool()
                          ? static_cast<std::uint16_t>(90 * in.ConsumeIntegralInRange<int>(0, 4))
                          : in.ConsumeIntegral<std::uint16_t>());
      break;
    case 1: {
      const std::uint8_t scales[] = {2, 4, 16, 65};
      Paint_SetScale(in.ConsumeBool() ? scales[in.ConsumeIntegralInRange<int>(0, 3)]
                                      : in.ConsumeIntegral<std::uint8_t>());
      break;
    }
    case 2:
      // The record is public; any value a caller may store is fair.
      Paint.Mirror = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 4)
                                      : in.ConsumeIntegral<std::uint16_t>();
      break;
    case 3:
      Paint_Clear(in.ConsumeIntegral<std::uint16_t>());
      break;
    case 4: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      Paint_SetPixel(x, y, in.ConsumeIntegral<std::uint16_t>());
      break;
    }
    case 5: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const std::uint16_t c = in.ConsumeIntegral<std::uint16_t>();
      const auto size = static_cast<DOT_PIXEL>(in.ConsumeIntegral<std::uint8_t>());
      Paint_DrawPoint(x, y, c, size, static_cast<DOT_STYLE>(in.ConsumeIntegral<std::uint8_t>()));
      break;
    }
    case 6: {
      const std::uint16_t x0 = coordinate(in), y0 = coordinate(in);
      const std::uint16_t x1 = coordinate(in), y1 = coordinate(in);
      const std::uint16_t c = in.ConsumeIntegral<std::uint16_t>();
      const auto width = static_cast<DOT_PIXEL>(in.ConsumeIntegral<std::uint8_t>());
      Paint_DrawLine(x0, y0, x1, y1, c, width,
                     static_cast<LINE_STYLE>(in.ConsumeIntegral<std::uint8_t>()));
      break;
    }
    case 7: {
      const std::uint16_t x0 = coordinate(in), y0 = coordinate(in);
      const std::uint16_t x1 = coordinate(in), y1 = coordinate(in);
      const std::uint16_t c = in.ConsumeIntegral<std::uint16_t>();
      const auto width = static_cast<DOT_PIXEL>(in.ConsumeIntegral<std::uint8_t>());
      Paint_DrawRectangle(x0, y0, x1, y1, c, width,
                          static_cast<DRAW_FILL>(in.ConsumeIntegral<std::uint8_t>()));
      break;
    }
    case 8: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const std::uint16_t r = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 400)
                                               : in.ConsumeIntegral<std::uint16_t>();
      const std::uint16_t c = in.ConsumeIntegral<std::uint16_t>();
      const auto width = static_cast<DOT_PIXEL>(in.ConsumeIntegral<std::uint8_t>());
      Paint_DrawCircle(x, y, r, c, width,
                       static_cast<DRAW_FILL>(in.ConsumeIntegral<std::uint8_t>()));
      break;
    }
    case 9: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const char ch = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
      sFONT *f = font(in);
      const std::uint16_t fg = in.ConsumeIntegral<std::uint16_t>();
      Paint_DrawChar(x, y, ch, f, fg, in.ConsumeIntegral<std::uint16_t>());
      break;
    }
    case 10: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const std::string text = in.ConsumeRandomLengthString(512);
      sFONT *f = font(in);
      const std::uint16_t fg = in.ConsumeIntegral<std::uint16_t>();
      Paint_DrawString_EN(x, y, text.c_str(), f, fg, in.ConsumeIntegral<std::uint16_t>());
      break;
    }
    case 11: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const double value = number(in);
      sFONT *f = font(in);
      const std::uint16_t digits = in.ConsumeBool()
                                       ? in.ConsumeIntegralInRange<std::uint16_t>(0, 10)
                                       : in.ConsumeIntegral<std::uint16_t>();
      const std::uint16_t fg = in.ConsumeIntegral<std::uint16_t>();
      Paint_DrawNum(x, y, value, f, digits, fg, in.ConsumeIntegral<std::uint16_t>());
      break;
    }
    case 12: {
      const std::uint16_t x = coordinate(in), y = coordinate(in);
      const std::uint16_t w = coordinate(in), h = coordinate(in);
      // What the blit may read: the rows and columns that land inside the stored image.
      const std::size_t rows =
          y < Paint.HeightMemory ? std::min<std::size_t>(h, Paint.HeightMemory - y) : 0;
      const std::size_t cols =
          x < Paint.WidthMemory ? std::min<std::size_t>(w, Paint.WidthMemory - x) : 0;
      const std::size_t need = rows == 0 || cols == 0 ? 0 : ((rows - 1) * w + cols) * 2;
      if (need > kMaxSourceBytes) break;
      // An exactly sized heap block: a read past it is an address-sanitizer fault (with nothing
      // to read, the pointer is one past a one-byte block).
      std::vector<std::uint8_t> source(need == 0 ? 1 : need);
      for (std::size_t i = 0; i < need; ++i) source[i] = static_cast<std::uint8_t>(i * 131 + 7);
      Paint_DrawImage(source.data() + (need == 0 ? 1 : 0), x, y, w, h);
      break;
    }
    default:
      Paint_DrawImage(nullptr, coordinate(in), coordinate(in), coordinate(in), coordinate(in));
      break;
  }
}

}  // namespace

extern "C" int paint_fuzz_diagnostic(const char *, ...) {
  if (++g_diagnostics > kMaxDiagnostics) std::longjmp(g_enough, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint16_t width = in.ConsumeIntegral<std::uint16_t>();
  const std::uint16_t height = in.ConsumeIntegral<std::uint16_t>();
  const std::uint16_t rotate =
      in.ConsumeBool() ? static_cast<std::uint16_t>(90 * in.ConsumeIntegralInRange<int>(0, 3))
                       : in.ConsumeIntegral<std::uint16_t>();
  const std::uint16_t colour = in.ConsumeIntegral<std::uint16_t>();

  // Room for whichever format the calls select.
  std::size_t widest = 0;
  for (int scale : {2, 4, 16, 65}) widest = std::max(widest, row_bytes(width, scale));
  const std::size_t image_bytes = widest * height;
  if (std::size_t{width} * height > kMaxImagePixels) return -1;  // not added to the corpus

  std::vector<std::uint8_t> memory(kGuard + image_bytes + kGuard, kGuardByte);
  Paint_NewImage(memory.data() + kGuard, width, height, rotate, colour);
  g_diagnostics = 0;
  // Only the dot-drawing calls print, and their frames hold nothing with a destructor, so the
  // jump out of a call that has printed enough skips no C++ object.
  volatile int call = 0;
  if (setjmp(g_enough) == 0) {
    for (; call < kMaxCalls && in.remaining_bytes() > 0; call = call + 1) {
      one_call(in);
      check_guards(memory, image_bytes, call);
    }
  }
  check_guards(memory, image_bytes, call);
  Paint = PAINT{};
  return 0;
}
