#include "board/board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace sim {

namespace {

// The one board the SDK's free functions reach.
Board *g_active = nullptr;

[[noreturn]] void stop(const char *message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

Time saturating_add(Time a, Time b) {
  return b > kNever - a ? kNever : a + b;
}

}  // namespace

Board::Board(BoardConfig cfg)
    : cfg_(cfg),
      clock_(cfg.realtime, cfg.wall_clock),
      console_(cfg.console_out, cfg.notes, cfg.realtime),
      heap_(cfg.heap_bytes, cfg.malloc_returns_null) {
  if (g_active != nullptr) {
    stop("sim::Board: a second board was created while one is live (only one can be active)");
  }
  g_active = this;
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) {
    pad_[pin] = GpioBank::resolve(gpio_.pin(pin), false, false);
  }
}

Board::~Board() {
  if (g_active == this) g_active = nullptr;
}

Board &Board::active() {
  if (g_active == nullptr) {
    stop("sim::Board::active: no board is live (create a sim::Board before the firmware runs)");
  }
  return *g_active;
}

bool Board::has_active() {
  return g_active != nullptr;
}

// ---- observers

template <class F>
void Board::notify(F &&f) {
  struct Depth {
    int &n;
    explicit Depth(int &depth) : n(depth) { ++n; }
    ~Depth() { --n; }
  } depth(notifying_);
  // By index: an observer may add another while being told; a removed one is left as null until
  // the outermost notification is over.
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    if (BoardObserver *o = observers_[i]) f(*o);
  }
  if (notifying_ == 1 && removed_during_notify_) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
    removed_during_notify_ = false;
  }
}

void Board::add_observer(BoardObserver *o) {
  if (o == nullptr) throw std::invalid_argument("sim::Board::add_observer: null observer");
  if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) {
    observers_.push_back(o);
  }
}

void Board::remove_observer(BoardObserver *o) {
  const auto it = std::find(observers_.begin(), observers_.end(), o);
  if (it == observers_.end() || o == nullptr) return;
  if (notifying_ > 0) {
    *it = nullptr;
    removed_during_notify_ = true;
  } else {
    observers_.erase(it);
  }
}

void Board::notify_time() {
  const Time t = now();
  notify([t](BoardObserver &o) { o.on_time(t); });
}

// ---- pads

bool Board::peripheral_level(unsigned pin) const {
  const PinState &p = gpio_.pin(pin);
  if (p.function == PinFunction::Pwm) {
    return pwm_.slice(Pwm::slice_of(pin)).output(now(), Pwm::channel_of(pin));
  }
  return false;  // SPI pins idle low between bytes; bits on the wire are reported per byte
}

bool Board::pad_level(unsigned pin) const {
  if (!GpioBank::valid(pin)) throw std::out_of_range("sim::Board::pad_level: no such pin");
  return GpioBank::resolve(gpio_.pin(pin), peripheral_level(pin), pad_[pin]);
}

void Board::update_pad(unsigned pin) {
  const bool level = pad_level(pin);
  if (level == pad_[pin]) return;
  pad_[pin] = level;
  const Time t = now();
  notify([&](BoardObserver &o) { o.on_pin_level(t, pin, level); });
}

void Board::update_pwm_pads(unsigned slice) {
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) {
    if (gpio_.pin(pin).function == PinFunction::Pwm && Pwm::slice_of(pin) == slice) {
      update_pad(pin);
    }
  }
}

void Board::refresh_pwm_next() {
  // Only slices whose output reaches a pin need their edges stepped through; the others are
  // worked out when read.
  std::array<bool, Pwm::kSlices> seen{};
  pwm_next_ = kNever;
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) {
    if (gpio_.pin(pin).function != PinFunction::Pwm) continue;
    const unsigned s = Pwm::slice_of(pin);
    if (seen[s]) continue;
    seen[s] = true;
    pwm_next_ = std::min(pwm_next_, pwm_.slice(s).next_change(now()));
  }
  // Edges lie strictly ahead by construction; never let a slip stall time.
  if (pwm_next_ <= now()) pwm_next_ = now() + 1;
}

// ---- time

void Board::schedule_input(Time t, unsigned pin, Drive d) {
  if (!GpioBank::valid(pin)) throw std::out_of_range("sim::Board::schedule_input: no such pin");
  inputs_.emplace(t, Input{pin, d});
}

void Board::apply_inputs_due() {
  while (!inputs_.empty() && inputs_.begin()->first <= now()) {
    const Input in = inputs_.begin()->second;
    inputs_.erase(inputs_.begin());
    gpio_.pin(in.pin).drive = in.drive;
    update_pad(in.pin);
  }
}

void Board::settle() {
  apply_inputs_due();
}

void Board::advance(Time dt) {
  const Time start = now();
  const Time target = saturating_add(start, dt);
  const bool ends = clock_.deadline() != kNever && target >= clock_.deadline();
  const Time stop_at = ends ? std::max(clock_.deadline(), start) : target;
  apply_inputs_due();
  for (;;) {
    Time next = stop_at;
    if (!inputs_.empty()) next = std::min(next, std::max(inputs_.begin()->first, now()));
    next = std::min(next, pwm_next_);
    if (clock_.realtime()) next = std::min(next, saturating_add(now(), kRealtimeStepNs));
    clock_.move_to(next);
    apply_inputs_due();
    if (pwm_next_ <= now()) {
      for (unsigned s = 0; s < Pwm::kSlices; ++s) update_pwm_pads(s);
      refresh_pwm_next();
    }
    if (now() >= stop_at) break;
    if (clock_.realtime()) {
      notify_time();
      clock_.pace();
      // An observer (a window being closed) may have brought the deadline forward.
      if (clock_.deadline() <= now()) throw RunEnd{};
    }
  }
  notify_time();
  clock_.pace();
  if (ends) throw RunEnd{};
}

// ---- SDK operations

void Board::check_pin(unsigned pin, const char *call) {
  if (GpioBank::valid(pin)) return;
  throw Panic{std::string(call) + ": no GPIO " + std::to_string(pin) +
              " on this board (GPIO 0-29)"};
}

void Board::gpio_init(unsigned pin) {
  check_pin(pin, "gpio_init");
  PinState &p = gpio_.pin(pin);
  p.function = PinFunction::Sio;
  p.output = false;
  p.out_level = false;
  update_pad(pin);
  refresh_pwm_next();
}

void Board::gpio_set_dir(unsigned pin, bool out) {
  check_pin(pin, "gpio_set_dir");
  gpio_.pin(pin).output = out;
  update_pad(pin);
}

void Board::gpio_put(unsigned pin, bool level) {
  check_pin(pin, "gpio_put");
  gpio_.pin(pin).out_level = level;
  update_pad(pin);
}

bool Board::gpio_get(unsigned pin) {
  check_pin(pin, "gpio_get");
  return pad_level(pin);
}

void Board::gpio_set_function(unsigned pin, PinFunction f) {
  check_pin(pin, "gpio_set_function");
  if (!is_pin_function(static_cast<unsigned>(f))) {
    throw Panic{"gpio_set_function: function " + std::to_string(static_cast<unsigned>(f)) +
                " is not modelled on this board (GPIO " + std::to_string(pin) + ")"};
  }
  gpio_.pin(pin).function = f;
  update_pad(pin);
  refresh_pwm_next();
}

void Board::gpio_set_pulls(unsigned pin, bool up, bool down) {
  check_pin(pin, "gpio_set_pulls");
  PinState &p = gpio_.pin(pin);
  p.pull_up = up;
  p.pull_down = down;
  update_pad(pin);
}

void Board::sleep_ms(std::uint32_t ms) {
  advance(Time{ms} * 1'000'000);
}

unsigned Board::spi_init(unsigned controller, unsigned baud_hz) {
  if (controller >= kSpiControllers) {
    throw Panic{"spi_init: no SPI controller " + std::to_string(controller)};
  }
  return spi_[controller].init(baud_hz);
}

void Board::spi_write(unsigned controller, const std::uint8_t *src, std::size_t len) {
  if (controller >= kSpiControllers) {
    throw Panic{"spi_write_blocking: no SPI controller " + std::to_string(controller)};
  }
  Spi &spi = spi_[controller];
  if (!spi.initialised()) {
    throw Panic{"spi_write_blocking: SPI" + std::to_string(controller) + " used before spi_init"};
  }
  if (len == 0) return;
  if (src == nullptr)
    throw Panic{"spi_write_blocking: null source for " + std::to_string(len) + " bytes"};
  // Pin functions cannot change during a blocking write: find the wires once.
  SpiByte byte;
  byte.bit_ns = spi.bit_ns();
  byte.controller = controller;
  for (unsigned pin = GpioBank::kPins; pin-- > 0;) {
    if (gpio_.pin(pin).function != PinFunction::Spi) continue;
    const SpiPin role = spi_pin(pin);
    if (role.controller != controller) continue;
    if (role.role == SpiRole::Sck) byte.sck_pin = static_cast<int>(pin);
    if (role.role == SpiRole::Tx) byte.mosi_pin = static_cast<int>(pin);
  }
  for (std::size_t i = 0; i < len; ++i) {
    // A byte that would start at the deadline is never sent.
    if (now() >= clock_.deadline()) advance(0);
    byte.start = now();
    byte.value = src[i];
    notify([&](BoardObserver &o) { o.on_spi_byte(byte); });
    advance(spi.send_byte(byte.start));
  }
}

void Board::pwm_init(unsigned slice, const PwmConfig &c, bool start) {
  if (slice >= Pwm::kSlices) {
    throw Panic{"pwm_init: no PWM slice " + std::to_string(slice) + " (0-11)"};
  }
  pwm_.slice(slice).init(now(), c, start);
  const Time t = now();
  notify([&](BoardObserver &o) {
    o.on_pwm_level(t, slice, 0, 0);
    o.on_pwm_level(t, slice, 1, 0);
  });
  update_pwm_pads(slice);
  refresh_pwm_next();
}

void Board::pwm_set_gpio_level(unsigned gpio, std::uint16_t level) {
  check_pin(gpio, "pwm_set_gpio_level");
  const unsigned slice = Pwm::slice_of(gpio);
  const unsigned channel = Pwm::channel_of(gpio);
  pwm_.slice(slice).set_level(now(), channel, level);
  const Time t = now();
  notify([&](BoardObserver &o) { o.on_pwm_level(t, slice, channel, level); });
  update_pwm_pads(slice);
  refresh_pwm_next();
}

unsigned Board::i2c_init(unsigned controller, unsigned baud_hz) {
  if (controller >= kI2cControllers) {
    throw Panic{"i2c_init: no I2C controller " + std::to_string(controller)};
  }
  if (baud_hz == 0) throw Panic{"i2c_init: baudrate 0"};
  return i2c_[controller].init(baud_hz);
}

// ---- runs

RunResult run(Board &board, int (*entry)()) {
  RunResult result;
  try {
    result.status = entry();
    result.end = RunResult::End::Exit;
  } catch (const ProgramExit &e) {
    result.end = RunResult::End::Exit;
    result.status = e.status;
  } catch (const Panic &p) {
    result.end = RunResult::End::Panic;
    result.message = p.message;
  } catch (const RunEnd &) {
    result.end = RunResult::End::Deadline;
  }
  result.at = board.now();
  return result;
}

}  // namespace sim
