// The display controller and its glass, fed by the board's bus and pin events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/observer.h"
#include "board/wiring.h"

namespace sim {

// Where the controller hangs on the board: its chip-select, data/command and reset pins and the
// SPI controller and pins of its bus. By default where this board wires it.
struct PanelPins {
  unsigned cs = wiring::kLcdCs;
  unsigned dc = wiring::kLcdDc;
  unsigned rst = wiring::kLcdRst;
  unsigned spi = wiring::kLcdSpi;
  unsigned sck = wiring::kLcdSck;
  unsigned mosi = wiring::kLcdMosi;
};

struct PanelConfig {
  std::uint16_t fill = 0x0000;  // memory content at power-on (tests use a sentinel)
  // Pad levels of CS, DC and RST before the board reports a change. At power-on the pads are
  // pulled down, so the controller starts held in reset.
  bool cs_level = false;
  bool dc_level = false;
  bool rst_level = false;
  std::size_t max_warnings = 1000;  // further warnings are only counted
  PanelPins pins;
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

// One command the controller received, with the parameter bytes that followed it (never pixels;
// an unknown command's first 64).
struct CommandRecord {
  Time t = 0;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> params;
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

class Panel;

// What the panel sees, told as it happens to whoever keeps a history (a test, a bus decoder):
// the panel itself keeps none, so its state does not grow with the length of a run.
class PanelListener {
 public:
  virtual ~PanelListener() = default;
  // Bytes on the panel's bus, with the data/command level they were sent under and whether the
  // controller took them (chip select low, out of reset).
  virtual void on_bus_bytes(const SpiWrite & /*write*/, bool /*dc*/, bool /*received*/) {}
  // A command, once its parameters are in or it is cut short (by the next command, a reset or
  // finish()).
  virtual void on_command(const CommandRecord & /*command*/) {}
  // A pixel stream, once it has ended.
  virtual void on_stream(const PixelStream & /*stream*/) {}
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

  // Board events: the pins and the bus of PanelConfig::pins.
  Interests interests() const override;
  void on_pin_level(Time t, unsigned pin, bool level) override;
  void on_spi_write(const SpiWrite &write) override;

  // End of the run at time t: ends an open pixel stream or command and checks it.
  void finish(Time t);

  // Called when a stream's last pixel completes a window covering the whole glass; full_frames()
  // already counts that frame. Pass an empty function to remove it.
  void on_full_frame(std::function<void(const Panel &)> callback);

  // Listeners are kept by address and must outlive the panel or be removed first.
  void add_listener(PanelListener *l);
  void remove_listener(PanelListener *l);
  // When the latest pixel byte started (in the full-frame callback: the byte that completed the
  // frame).
  Time last_byte_start() const { return stream_.last_clock.start_of(stream_.last_index); }
  // The command whose parameters are still coming, as the listeners will be told it.
  std::optional<CommandRecord> open_command() const;
  // The pixel stream being received. In the full-frame callback: the frame just completed, its
  // end and byte count as of the pixel that completed it.
  const PixelStream &current_stream() const { return stream_.record; }
  // The pixel stream not yet ended (no command, reset or finish() after it), as the listeners
  // would be told it if it ended after its latest byte.
  std::optional<PixelStream> open_stream() const;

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
  // Glass row y (0-239) into out[0..kGlassWidth): what glass(x, y) gives for every x, without a
  // call per pixel. Throws std::out_of_range.
  void glass_row(unsigned y, std::uint16_t *out) const;

  // Counters.
  std::uint64_t bus_bytes() const { return bus_bytes_; }  // every byte on the panel's bus
  std::uint64_t full_frames() const { return full_frames_; }
  std::uint64_t window_writes() const { return window_writes_; }  // other completed streams

  // The first max_warnings protocol warnings, and how many more there were.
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
    bool reported = false;  // told to the listeners
    std::uint8_t code = 0;
    unsigned expected = 0;
    Time t = 0;
    std::uint8_t params[64] = {};  // an unknown command's first bytes are kept for listeners
    unsigned received = 0;         // parameter bytes taken
  };

  // The controller's cells, laid out the way pixel streams run along them: memory row after
  // memory row, or column after column while the address mode exchanges rows and columns. A
  // stream's successive pixels then sit side by side, and a change of layout, which moves every
  // cell, comes only with a change of that one bit.
  class Memory {
   public:
    explicit Memory(std::uint16_t fill);
    // Lays the cells out column after column or row after row; every cell keeps its value.
    void lay_out(bool by_columns);
    std::uint16_t at(unsigned col, unsigned row) const {
      return cells_[by_columns_ ? std::size_t{col} * kMemoryRows + row
                                : std::size_t{row} * kMemoryColumns + col];
    }
    // The cells of memory row `row` the glass shows, each XOR `flip`, into out[0..kGlassWidth).
    void read_row(unsigned row, std::uint16_t flip, std::uint16_t *out) const;
    std::uint16_t *data() { return cells_.data(); }

   private:
    std::vector<std::uint16_t> cells_;
    bool by_columns_ = false;
  };

  static constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};

  // A memory write in progress (after 0x2C).
  struct Stream {
    bool armed = false;   // 0x2C seen, no pixel byte yet
    bool active = false;  // pixel bytes received
    bool sized = false;   // start <= end on both axes
    bool counted_full = false;
    bool high_pending = false;
    bool fast_reported = false;  // one warning per stream whose clock is past the limit
    std::uint8_t high = 0;
    std::uint64_t window_pixels = 0;
    // Pixels still to come before a whole-glass window is full (none otherwise: the largest
    // count), so that the frame is counted at its very pixel.
    std::uint64_t frame_left = kNoFrame;
    // Where the next pixel goes. The window is walked line by line, a line being one row
    // address's columns; the pixels of a line that reach memory are its first line_in, at
    // successive cells col_step (1 or -1) apart, the next of them at cell `at`.
    unsigned row = 0;        // row address of the current line
    unsigned line_left = 0;  // pixels of the current line still to come
    unsigned line_in = 0;    // how many of those land in memory
    std::ptrdiff_t at = 0;
    // The mapping of the window, set by begin_stream for a sized window: a line at row address
    // r below row_limit starts at cell line_origin + r * row_step with width_in of its width
    // pixels in memory.
    std::ptrdiff_t line_origin = 0, row_step = 0, col_step = 1;
    unsigned width = 0, width_in = 0, row_limit = 0;
    ByteClock last_clock;  // the latest pixel byte is byte last_index of this clock
    std::uint64_t last_index = 0;
    PixelStream record;
  };

  void tell_bus_bytes(const SpiWrite &w, bool received);
  void report_unlatched(const SpiWrite &w);
  void report_ignored(const SpiWrite &w);
  void receive_commands(const SpiWrite &w);
  void receive_parameters(const SpiWrite &w);
  void receive_command(Time t, std::uint8_t code);
  void receive_parameter(const SpiWrite &w, std::size_t i);
  void receive_pixels(const SpiWrite &w);
  void receive_split_pixels(const SpiWrite &w);
  void write_run(const std::uint8_t *bytes, std::size_t pixels);
  void start_line();
  void report_command();
  void complete_command();
  void close_command(Time t);
  void power_on_state(Time t);
  void begin_stream(Time t);
  void close_stream(Time t);
  void report_fast_clock(const SpiWrite &w);
  void warn(Time t, std::string text);

  Memory memory_;
  ControllerState state_;
  OpenCommand command_;
  Stream stream_;
  PanelPins pins_;
  bool cs_ = false;
  bool dc_ = false;
  bool rst_ = false;
  bool ignored_reported_ = false;  // one warning per run of unreceived bytes
  bool mode_reported_ = false;     // one warning per run of bytes in a mode it cannot latch
  std::size_t max_warnings_ = 1000;

  std::uint64_t bus_bytes_ = 0;
  std::uint64_t full_frames_ = 0;
  std::uint64_t window_writes_ = 0;
  std::uint64_t warnings_suppressed_ = 0;
  std::vector<Warning> warnings_;  // at most max_warnings_
  std::vector<PanelListener *> listeners_;
  std::function<void(const Panel &)> on_full_frame_;
};

}  // namespace sim
