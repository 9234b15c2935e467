// The display controller and its glass, fed by the board's bus and pin events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/observer.h"

namespace sim {

struct PanelConfig {
  std::uint16_t fill = 0x0000;  // memory content at power-on (tests use a sentinel)
  // Pad levels of CS, DC and RST before the board reports a change. At power-on the pads are
  // pulled down, so the controller starts held in reset.
  bool cs_level = false;
  bool dc_level = false;
  bool rst_level = false;
  std::size_t max_warnings = 1000;  // further warnings are only counted
};

// A protocol fault seen on the bus, at simulated time t.
struct Warning {
  Time t = 0;
  std::string text;
};

// The address window as 0x2A / 0x2B last set it: controller addresses, inclusive ends.
struct AddressWindow {
  std::uint16_t col_start = 0;
  std::uint16_t col_end = 239;
  std::uint16_t row_start = 0;
  std::uint16_t row_end = 319;
  friend bool operator==(const AddressWindow &a, const AddressWindow &b) {
    return a.col_start == b.col_start && a.col_end == b.col_end && a.row_start == b.row_start &&
           a.row_end == b.row_end;
  }
};

// One command the controller received, with the parameter bytes that followed it (never pixels).
struct CommandRecord {
  Time t = 0;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> params;
};

// One byte on the panel's bus, as the optional byte log keeps it.
struct BusByteRecord {
  Time t = 0;
  std::uint8_t value = 0;
  bool dc = false;        // data/command level when the byte started
  bool received = false;  // chip select low and the controller out of reset
};

// One pixel stream: the data bytes after a 0x2C, up to the next command, reset or finish().
struct PixelStream {
  Time start = 0;  // first pixel byte starts
  Time end = 0;    // last pixel byte ends
  AddressWindow window;
  std::uint8_t address_mode = 0;
  std::uint64_t bytes = 0;
  std::uint64_t pixels = 0;  // whole pixels received
  bool full_panel = false;   // filled a window covering the whole glass
};

class Panel : public BoardObserver {
 public:
  static constexpr unsigned kMemoryColumns = 240;
  static constexpr unsigned kMemoryRows = 320;
  static constexpr unsigned kGlassWidth = 240;  // the glass shows memory rows 0-239
  static constexpr unsigned kGlassHeight = 240;

  explicit Panel(const PanelConfig &config = {});
  // Power-on panel whose memory holds `fill` everywhere.
  explicit Panel(std::uint16_t fill);

  // Registered with the board by address: not copied or moved.
  Panel(const Panel &) = delete;
  Panel &operator=(const Panel &) = delete;

  // Board events. Only CS, DC, RST (wiring.h) and the LCD SPI bus are looked at.
  void on_pin_level(Time t, unsigned pin, bool level) override;
  void on_spi_byte(const SpiByte &byte) override;

  // End of the run at time t: ends an open pixel stream or command and checks it.
  void finish(Time t);

  // Called when a stream's last pixel completes a window covering the whole glass; full_frames()
  // already counts that frame. Pass an empty function to remove it.
  void on_full_frame(std::function<void(const Panel &)> callback);

  // Keep every bus byte in bytes() from now on (off by default: a frame is 115,200 bytes).
  void record_bytes(bool on) { record_bytes_ = on; }

  // Controller state.
  bool sleeping() const { return state_.sleeping; }
  bool display_on() const { return state_.display_on; }
  bool inverted() const { return state_.inverted; }
  std::uint8_t address_mode() const { return state_.address_mode; }
  std::uint8_t pixel_format() const { return state_.pixel_format; }
  bool in_reset() const { return !rst_; }
  AddressWindow window() const { return state_.window; }

  // RGB565 held at memory column col (0-239), row row (0-319); throws std::out_of_range.
  std::uint16_t memory(unsigned col, unsigned row) const;
  // RGB565 a viewer sees at glass pixel (x, y), both 0-239: black while asleep or off, every
  // colour inverted unless inversion is on. Throws std::out_of_range.
  std::uint16_t glass(unsigned x, unsigned y) const;

  // Counters.
  std::uint64_t bus_bytes() const { return bus_bytes_; }  // every byte on the panel's bus
  std::uint64_t full_frames() const { return full_frames_; }
  std::uint64_t window_writes() const { return window_writes_; }  // other completed streams

  // Logs.
  const std::vector<CommandRecord> &commands() const { return commands_; }
  const std::vector<BusByteRecord> &bytes() const { return bytes_; }
  const std::vector<PixelStream> &streams() const { return streams_; }
  const std::vector<Warning> &warnings() const { return warnings_; }
  std::uint64_t warnings_suppressed() const { return warnings_suppressed_; }

 private:
  // What reset (pin or 0x01) returns to; memory is not part of it.
  struct ControllerState {
    bool sleeping = true;
    bool display_on = false;
    bool inverted = false;
    std::uint8_t address_mode = 0x00;
    std::uint8_t pixel_format = 0x66;
    AddressWindow window;
  };

  // The command whose parameter bytes are being received.
  struct OpenCommand {
    bool open = false;
    bool known = false;
    std::uint8_t code = 0;
    unsigned expected = 0;
    std::uint8_t params[16] = {};
    unsigned received = 0;
  };

  // A memory write in progress (after 0x2C).
  struct Stream {
    bool armed = false;   // 0x2C seen, no pixel byte yet
    bool active = false;  // pixel bytes received
    bool writable = false;
    bool sized = false;  // start <= end on both axes
    bool covers_glass = false;
    bool counted_full = false;
    bool high_pending = false;
    std::uint8_t high = 0;
    std::uint64_t window_pixels = 0;
    std::uint16_t col = 0, row = 0;  // address of the next pixel
    Time last_start = 0;             // latest pixel byte
    double last_bit_ns = 0;
    PixelStream record;
  };

  void receive_command(Time t, std::uint8_t code);
  void receive_data(const SpiByte &byte);
  void complete_command();
  void close_command(Time t);
  void power_on_state(Time t);
  void begin_stream(Time t);
  void write_pixel(std::uint16_t colour);
  void close_stream(Time t);
  void warn(Time t, std::string text);

  std::vector<std::uint16_t> memory_;
  ControllerState state_;
  OpenCommand command_;
  Stream stream_;
  bool cs_ = false;
  bool dc_ = false;
  bool rst_ = false;
  bool ignored_reported_ = false;  // one warning per run of unreceived bytes
  bool record_bytes_ = false;
  std::size_t max_warnings_ = 1000;

  std::uint64_t bus_bytes_ = 0;
  std::uint64_t full_frames_ = 0;
  std::uint64_t window_writes_ = 0;
  std::uint64_t warnings_suppressed_ = 0;
  std::vector<CommandRecord> commands_;
  std::vector<BusByteRecord> bytes_;
  std::vector<PixelStream> streams_;
  std::vector<Warning> warnings_;
  std::function<void(const Panel &)> on_full_frame_;
};

}  // namespace sim
