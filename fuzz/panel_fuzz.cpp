// The display controller model under arbitrary bus traffic: pin changes (chip select,
// data/command, reset, any other pin) and SPI bytes in any order, commands and parameter floods,
// pixel streams longer or shorter than their window, reset in the middle; then a snapshot of the
// glass and its PNG. Nothing may crash, read or write out of bounds, or hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/wiring.h"
#include "panel/commands.h"
#include "panel/panel.h"
#include "panel/snapshot.h"
#include "png_encode.h"

namespace {

using namespace sim::wiring;

// The command bytes the model knows, so that most bytes sent as commands mean something.
constexpr std::uint8_t kCommands[] = {0x01, 0x11, 0x10, 0x20, 0x21, 0x28, 0x29, 0x2A, 0x2B,
                                      0x2C, 0x36, 0x3A, 0xB2, 0xB7, 0xBB, 0xC0, 0xC2, 0xC3,
                                      0xC4, 0xC6, 0xD0, 0xE0, 0xE1, 0xE4, 0x00, 0xFF};

sim::SpiByte bus_byte(sim::Time t, std::uint8_t value, FuzzedDataProvider &in) {
  sim::SpiByte b;
  b.start = t;
  b.bit_ns = in.ConsumeBool() ? 1e9 / 9'375'000 : in.ConsumeFloatingPoint<double>();
  b.controller = in.ConsumeBool() ? kLcdSpi : in.ConsumeIntegralInRange<unsigned>(0, 3);
  b.sck_pin = static_cast<int>(kLcdSck);
  b.mosi_pin = static_cast<int>(kLcdMosi);
  b.value = value;
  return b;
}

volatile unsigned g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  sim::PanelConfig config;
  config.fill = in.ConsumeIntegral<std::uint16_t>();
  config.max_warnings = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  sim::Panel panel(config);
  unsigned frames = 0;
  panel.on_full_frame([&frames](const sim::Panel &p) {
    // A frame callback snapshots, as lcdsim does; a few per input are enough.
    if (++frames <= 2) (void)sim::snapshot(p);
  });

  sim::Time t = 0;
  while (in.remaining_bytes() > 0) {
    t += in.ConsumeIntegralInRange<sim::Time>(0, 1'000'000);
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
        panel.on_pin_level(t, kLcdCs, in.ConsumeBool());
        break;
      case 1:
        panel.on_pin_level(t, kLcdDc, in.ConsumeBool());
        break;
      case 2:
        panel.on_pin_level(t, kLcdRst, in.ConsumeBool());
        break;
      case 3:
        panel.on_pin_level(t, in.ConsumeIntegral<unsigned>(), in.ConsumeBool());
        break;
      case 4: {  // one command byte, framed as the driver frames it
        panel.on_pin_level(t, kLcdDc, false);
        const std::uint8_t code =
            kCommands[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kCommands - 1)];
        const sim::SpiByte b = bus_byte(t, code, in);
        panel.on_spi_write(sim::SpiWrite::of(b));
        panel.on_pin_level(t, kLcdDc, true);
        break;
      }
      case 5: {  // a run of data bytes, parameters or pixels, as one transfer
        // Mostly short; now and then more than a whole memory's worth (153,600 bytes).
        const std::size_t n = in.ConsumeIntegralInRange<int>(0, 15) == 0
                                  ? in.ConsumeIntegralInRange<std::size_t>(0, 200'000)
                                  : in.ConsumeIntegralInRange<std::size_t>(0, 600);
        const std::uint8_t value = in.ConsumeIntegral<std::uint8_t>();
        std::vector<std::uint8_t> data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(value + i);
        sim::SpiByte timing = bus_byte(t, value, in);
        timing.bit_ns = 1e9 / 9'375'000;  // the board's rate: time moves on as on the board
        sim::SpiWrite w = sim::SpiWrite::of(timing);
        w.data = data.data();
        w.len = n;
        // A whole transfer at the board's rate, or any split of one: a later first byte.
        w.first = in.ConsumeIntegralInRange<std::uint64_t>(0, 1000);
        if (n > 0) panel.on_spi_write(w);
        t = std::max(t, w.end());
        break;
      }
      default: {
        const sim::SpiByte b = bus_byte(t, in.ConsumeIntegral<std::uint8_t>(), in);
        panel.on_spi_write(sim::SpiWrite::of(b));
        break;
      }
    }
  }
  panel.finish(t);

  // Every cell of memory and glass is readable, and the snapshot encodes.
  for (unsigned row = 0; row < sim::Panel::kMemoryRows; row += 7) {
    for (unsigned col = 0; col < sim::Panel::kMemoryColumns; col += 7)
      g_sink = panel.memory(col, row);
  }
  const sim::RgbImage image = sim::snapshot(panel);
  if (image.rgb.size() != std::size_t{image.width} * image.height * 3) std::abort();
  std::vector<std::uint8_t> png;
  const std::string error = hostio::encode_png(image, &png, 1);
  if (!error.empty() || png.empty()) std::abort();
  return 0;
}
