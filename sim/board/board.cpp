#include "board/board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

[[noreturn]] void stop(const char *message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

// The RP2350's interrupt names, by number.
const char *irq_name(unsigned line) {
  static constexpr const char *kNames[irq::kLines] = {
      "TIMER0_IRQ_0",     "TIMER0_IRQ_1",  "TIMER0_IRQ_2",    "TIMER0_IRQ_3",    "TIMER1_IRQ_0",
      "TIMER1_IRQ_1",     "TIMER1_IRQ_2",  "TIMER1_IRQ_3",    "PWM_IRQ_WRAP_0",  "PWM_IRQ_WRAP_1",
      "DMA_IRQ_0",        "DMA_IRQ_1",     "DMA_IRQ_2",       "DMA_IRQ_3",       "USBCTRL_IRQ",
      "PIO0_IRQ_0",       "PIO0_IRQ_1",    "PIO1_IRQ_0",      "PIO1_IRQ_1",      "PIO2_IRQ_0",
      "PIO2_IRQ_1",       "IO_IRQ_BANK0",  "IO_IRQ_BANK0_NS", "IO_IRQ_QSPI",     "IO_IRQ_QSPI_NS",
      "SIO_IRQ_FIFO",     "SIO_IRQ_BELL",  "SIO_IRQ_FIFO_NS", "SIO_IRQ_BELL_NS", "SIO_IRQ_MTIMECMP",
      "CLOCKS_IRQ",       "SPI0_IRQ",      "SPI1_IRQ",        "UART0_IRQ",       "UART1_IRQ",
      "ADC_IRQ_FIFO",     "I2C0_IRQ",      "I2C1_IRQ",        "OTP_IRQ",         "TRNG_IRQ",
      "PROC0_IRQ_CTI",    "PROC1_IRQ_CTI", "PLL_SYS_IRQ",     "PLL_USB_IRQ",     "POWMAN_IRQ_POW",
      "POWMAN_IRQ_TIMER", "SPARE_IRQ_0",   "SPARE_IRQ_1",     "SPARE_IRQ_2",     "SPARE_IRQ_3",
      "SPARE_IRQ_4",      "SPARE_IRQ_5",
  };
  return line < irq::kLines ? kNames[line] : "?";
}

Time saturating_add(Time a, Time b) {
  return b > kNever - a ? kNever : a + b;
}

}  // namespace

Board::Board(BoardConfig cfg)
    : cfg_(cfg),
      clock_(cfg.realtime, cfg.wall_clock),
      // Flushed per write: whatever ends the run, what was printed has reached the output.
      console_(cfg.console_out, cfg.on_dropped_text, true),
      heap_owner_(std::make_unique<Heap>(cfg.heap_bytes, cfg.malloc_returns_null)),
      heap_(heap_owner_.get()) {
  if (active_ != nullptr) {
    stop("sim::Board: a second board was created while one is live (only one can be active)");
  }
  active_ = this;
  add_source(inputs_src_, &Board::apply_inputs_due);
  add_source(pwm_src_, &Board::on_pwm_edges);
  add_source(wakes_src_, &Board::on_wakes);
  add_source(raises_src_, &Board::on_raises);
  for (Timer &t : timers_) t.attach(scheduler_);
  add_source(pwm_wrap_src_, &Board::refresh_pwm_irq);
}

void Board::add_source(Source &s, void (Board::*handler)()) {
  s.board = this;
  s.handler = handler;
  s.id = scheduler_.add(&s);
}

Board::~Board() {
  if (active_ == this) active_ = nullptr;
}

void Board::keep_heap_for_ever() {
  // Held from a global, so that leak checkers see the blocks as reachable, as they are.
  static auto *kept = new std::vector<std::unique_ptr<Heap>>;
  if (heap_owner_) kept->push_back(std::move(heap_owner_));
}

void Board::no_active_board() {
  // Reached from a static constructor or destructor too (an SDK call before lcdsim made its
  // board, or after it is gone), where unwinding or exit's clean-up is no way out: one line, and
  // the firmware's failure as the exit status, at once.
  std::fprintf(stderr,
               "sim::Board::active: an SDK call came while no board is live (before the program "
               "made its board, from a static constructor say, or after it was gone): call the "
               "SDK from main or later\n");
  std::fflush(nullptr);
  std::_Exit(kNoBoardExitStatus);
}

// ---- observers

template <class F>
void Board::notify(Kind kind, unsigned pin, F &&f) {
  observers_.notify(static_cast<ObserverSet::Kind>(kind),
                    kind == Kind::Pin ? Interests::pin(pin) : ~std::uint32_t{0}, f);
}

void Board::add_observer(BoardObserver *o) {
  if (o == nullptr) throw std::invalid_argument("sim::Board::add_observer: null observer");
  if (observers_.add(o)) update_watched();
}

void Board::remove_observer(BoardObserver *o) {
  if (o != nullptr && observers_.remove(o)) update_watched();
}

void Board::update_watched() {
  watched_pins_ = observers_.watched_pins();
  for (std::size_t k = 0; k < wanted_.size(); ++k) {
    wanted_[k] = static_cast<unsigned>(observers_.count(static_cast<ObserverSet::Kind>(k)));
  }
  // PWM outputs nobody watched were not stepped: take their levels as they are now, so that a
  // new watcher hears changes from here on.
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) catch_up_pwm_pad(pin);
  refresh_pwm_next();
}

void Board::notify_spi(const SpiWrite &w) {
  notify(Kind::Spi, 0, [&](BoardObserver &o) { o.on_spi_write(w); });
}

void Board::notify_time() {
  flush_feeds();
  const Time t = now();
  notify(Kind::Time, 0, [t](BoardObserver &o) { o.on_time(t); });
}

// ---- pads

bool Board::peripheral_level(unsigned pin) const {
  if (gpio_.function(pin) == PinFunction::Pwm) {
    return pwm_.slice(Pwm::slice_of(pin)).output(now(), Pwm::channel_of(pin));
  }
  return false;  // SPI pins idle low between bytes; bits on the wire are reported per write
}

bool Board::pad_level(unsigned pin) const {
  if (!GpioBank::valid(pin)) throw std::out_of_range("sim::Board::pad_level: no such pin");
  return gpio_.pad_level(pin);
}

void Board::update_pad(unsigned pin) {
  // The chip select and data/command writes of every transfer come here.
  const bool level = gpio_.pad_level(pin);
  if (level == gpio_.settled(pin)) return;
  gpio_.settle(pin, level);
  if (gpio_irq_pins_ & Interests::pin(pin)) refresh_gpio_irq();
  if ((watched_pins_ & Interests::pin(pin)) == 0) return;
  // Fed bytes that went out before the change are told first.
  flush_feeds();
  const Time t = now();
  notify(Kind::Pin, pin, [&](BoardObserver &o) { o.on_pin_level(t, pin, level); });
}

void Board::catch_up_pwm_pad(unsigned pin) {
  // A PWM output nobody watches is not stepped edge by edge: before the pin leaves PWM function
  // its pad takes the level it shows now, which a bus keeper then holds.
  if (gpio_.function(pin) == PinFunction::Pwm) gpio_.take(pin, gpio_.pad_level(pin));
}

void Board::update_pwm_pads(std::uint32_t slices) {
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) {
    if (gpio_.pin(pin).function == PinFunction::Pwm && (slices >> Pwm::slice_of(pin) & 1) != 0) {
      update_pad(pin);
    }
  }
}

void Board::refresh_pwm_next() {
  // Only slices whose output reaches a watched pin need their edges stepped through; the others
  // are worked out when read.
  std::array<bool, Pwm::kSlices> seen{};
  pwm_next_ = kNever;
  for (unsigned pin = 0; pin < GpioBank::kPins; ++pin) {
    if (gpio_.pin(pin).function != PinFunction::Pwm) continue;
    if ((visible_pins() & Interests::pin(pin)) == 0) continue;
    const unsigned s = Pwm::slice_of(pin);
    if (seen[s]) continue;
    seen[s] = true;
    pwm_next_ = std::min(pwm_next_, pwm_.slice(s).next_change(now()));
  }
  // Edges lie strictly ahead by construction; never let a slip stall time.
  if (pwm_next_ <= now()) pwm_next_ = now() + 1;
  scheduler_.schedule(pwm_src_.id, pwm_next_);
}

void Board::on_pwm_edges() {
  update_pwm_pads(~std::uint32_t{0});
  refresh_pwm_next();
}

void Board::refresh_pwm_irq() {
  const Time t = now();
  if (pwm_.irq_armed()) {
    for (unsigned n = 0; n < Pwm::kIrqs; ++n) {
      if (pwm_.irq_status(n, t) != 0) irqs_.pend(irq::kPwmWrap0 + n);
    }
  }
  scheduler_.schedule(pwm_wrap_src_.id, pwm_.next_irq_wrap(t));
}

void Board::PwmHost::level_written(unsigned slice, unsigned channel, std::uint16_t level) {
  const Time t = board.now();
  board.notify(Kind::Pwm, 0, [&](BoardObserver &o) { o.on_pwm_level(t, slice, channel, level); });
}

void Board::PwmHost::outputs_changed(std::uint32_t slices) {
  board.update_pwm_pads(slices);
  board.refresh_pwm_next();
}

// ---- time

void Board::schedule_input(Time t, unsigned pin, Drive d) {
  if (!GpioBank::valid(pin)) throw std::out_of_range("sim::Board::schedule_input: no such pin");
  // Scripts come in time order, so this is nearly always an append; equal times keep their
  // order.
  const auto at =
      std::upper_bound(inputs_.begin() + static_cast<std::ptrdiff_t>(input_next_), inputs_.end(), t,
                       [](Time when, const Input &in) { return when < in.t; });
  inputs_.insert(at, Input{t, pin, d});
  schedule_inputs();
}

void Board::wake_at(Time t) {
  if (t <= now()) return;
  wakes_.insert(t);
  scheduler_.schedule(wakes_src_.id, *wakes_.begin());
}

void Board::call_at(Time t, std::function<void()> fn) {
  if (t <= now() || !fn) return;
  wake_at(t);
  calls_.at(t, std::move(fn));
}

void Board::on_wakes() {
  while (!wakes_.empty() && *wakes_.begin() <= now()) {
    wakes_.erase(wakes_.begin());
    woke_ = true;
  }
  scheduler_.schedule(wakes_src_.id, wakes_.empty() ? kNever : *wakes_.begin());
}

void Board::on_raises() {
  irqs_.take_due(now());
  scheduler_.schedule(raises_src_.id, irqs_.next_raise());
}

void Board::apply_inputs_due() {
  while (has_input() && inputs_[input_next_].t <= now()) {
    const Input in = inputs_[input_next_++];
    // Applied inputs are dropped in bulk, so a long script costs no copying per event.
    if (input_next_ == inputs_.size()) {
      inputs_.clear();
      input_next_ = 0;
    } else if (input_next_ >= 1024 && input_next_ * 2 >= inputs_.size()) {
      inputs_.erase(inputs_.begin(), inputs_.begin() + static_cast<std::ptrdiff_t>(input_next_));
      input_next_ = 0;
    }
    gpio_.set_drive(in.pin, in.drive);
    update_pad(in.pin);
  }
  schedule_inputs();
}

void Board::advance(Time dt) {
  const Time start = now();
  const Time target = saturating_add(start, dt);
  const bool ends = clock_.deadline() != kNever && target >= clock_.deadline();
  const Time stop_at = ends ? std::max(clock_.deadline(), start) : target;
  settle();
  if (irq_work_now()) service_irqs();
  // Nothing happens on the way (the common case, a transfer or a sleep): one step.
  const bool quiet = !clock_.realtime() && scheduler_.next() > stop_at;
  for (; !quiet;) {
    Time next = std::min(stop_at, std::max(scheduler_.next(), now()));
    if (clock_.realtime()) next = std::min(next, saturating_add(now(), kRealtimeStepNs));
    clock_.move_to(next);
    read_feeds();
    woke_ = false;
    scheduler_.run_due(now());
    if (irq_work_now()) service_irqs();
    if (now() >= stop_at) break;
    if (woke_ || clock_.realtime()) {
      notify_time();
      if (!clock_.pace()) end_run(RunStopped{});
      // An observer (a window being closed) may have brought the deadline forward.
      if (clock_.deadline() <= now()) end_run(RunEnd{});
    }
  }
  if (quiet) {
    clock_.move_to(stop_at);
    read_feeds();
  }
  notify_time();
  if (!clock_.pace()) end_run(RunStopped{});
  if (ends) end_run(RunEnd{});
}

// ---- interrupts

void Board::raise_irq_at(unsigned line, Time t) {
  if (!Interrupts::valid(line)) throw std::out_of_range("sim::Board::raise_irq_at: no such line");
  if (t <= now()) {
    irqs_.pend(line);
  } else {
    irqs_.pend_at(line, t);
    scheduler_.schedule(raises_src_.id, irqs_.next_raise());
  }
}

void Board::service_irqs() {
  if (irqs_.in_handler || irqs_.masked) return;
  settle();
  // Clears in_handler however the handler ends (a deadline reached inside it, an exit).
  struct InHandler {
    Interrupts &irqs;
    explicit InHandler(Interrupts &i) : irqs(i) { irqs.in_handler = true; }
    ~InHandler() { irqs.in_handler = false; }
  };
  while (!irqs_.masked) {
    const std::optional<unsigned> line = irqs_.take_next();
    if (!line) break;
    // An interrupt that never stops coming (a held level) must not keep a stop out.
    if (clock_.interrupted()) end_run(RunStopped{});
    {
      const InHandler running(irqs_);
      ++irq_runs_;
      if (const Interrupts::Handler &h = irqs_.handler(*line)) {
        h();
      } else {
        // The vector of a line with no handler is the SDK's __unhandled_user_irq, which stops the
        // core at a breakpoint with the line's number at hand.
        end_run(Panic{"unhandled interrupt " + std::to_string(*line) + " (" + irq_name(*line) +
                      "): enabled and raised with no handler set"});
      }
      // A level still there raises its line again.
      if (gpio_irq_pins_ != 0) refresh_gpio_irq();
      for (Timer &t : timers_) t.reassert_irqs();
      // So does a PWM wrap flag the handler left up.
      if (pwm_.irq_armed()) refresh_pwm_irq();
      // Inside the handler's span: another handler due meanwhile waits for this one's return.
      spend(kIrqEntryExitNs);
    }
    settle();
  }
}

std::uint32_t Board::mask_interrupts() {
  const std::uint32_t was = irqs_.masked ? 1 : 0;
  irqs_.masked = true;
  return was;
}

void Board::restore_interrupts(std::uint32_t status) {
  irqs_.masked = (status & 1) != 0;
  if (irq_work_now()) service_irqs();
}

void Board::wait_for_interrupt(const char *call, Time until, bool events) {
  const std::uint64_t runs = irq_runs_;
  for (;;) {
    if (events && event_) {
      event_ = false;
      return;
    }
    settle();
    // An enabled line pending wakes the core even while interrupts are masked.
    if (irq_runs_ != runs || irqs_.deliverable()) {
      if (irq_work_now()) service_irqs();
      return;
    }
    if (now() >= until) return;
    const Time next = std::min(next_event(), until);
    if (next == kNever) {
      end_run(Panic{std::string(call) +
                    ": waits for ever: no alarm, interrupt or input is to come, and the run has "
                    "no end"});
    }
    advance(next - now());
  }
}

// ---- GPIO

namespace {

constexpr std::uint32_t alias_bits(Alias a) {
  return static_cast<std::uint32_t>(a) << RegisterBlock::kAliasShift;
}

template <class F>
void for_each_pin(std::uint32_t pins, F &&f) {
  for (; pins != 0; pins &= pins - 1) f(static_cast<unsigned>(__builtin_ctz(pins)));
}

}  // namespace

void Board::Pins::pins_changing(std::uint32_t pins) {
  // A PWM output nobody could see was not stepped: before the pin is driven otherwise its pad
  // takes the level it shows now, which a bus keeper then holds.
  for_each_pin(pins, [this](unsigned pin) { board.catch_up_pwm_pad(pin); });
}

void Board::Pins::rewired(std::uint32_t pins, bool functions) {
  if (functions) board.wires_known_ = false;
  for_each_pin(pins, [this](unsigned pin) { board.update_pad(pin); });
  if (functions) board.refresh_pwm_next();
}

void Board::Pins::events_changed() {
  const std::uint32_t now = board.gpio_.io_bank0().event_pins();
  // A PWM output nobody could see was not stepped: its pad takes its level now, edge-free, and
  // from here on every edge is stepped, so the events see each one.
  for_each_pin(now & ~board.gpio_irq_pins_, [this](unsigned pin) { board.catch_up_pwm_pad(pin); });
  board.gpio_irq_pins_ = now;
  board.refresh_gpio_irq();
  board.refresh_pwm_next();
}

void Board::refresh_gpio_irq() {
  // The line is asserted while some PROC0_INTS bit is set; here it is raised again each time.
  if (gpio_.io_bank0().asserted()) irqs_.pend(irq::kIoBank0);
}

void Board::check_pin(unsigned pin, const char *call) {
  if (GpioBank::valid(pin)) return;
  end_run(
      Panic{std::string(call) + ": no GPIO " + std::to_string(pin) + " on this board (GPIO 0-29)"});
}

void Board::gpio_init(unsigned pin) {
  check_pin(pin, "gpio_init");
  gpio_set_dir(pin, false);
  gpio_put(pin, false);
  gpio_set_function(pin, PinFunction::Sio);
}

void Board::gpio_set_dir(unsigned pin, bool out) {
  check_pin(pin, "gpio_set_dir");
  sio().write(out ? Sio::kGpioOeSet : Sio::kGpioOeClr, GpioBank::bit(pin));
}

void Board::gpio_put(unsigned pin, bool level) {
  check_pin(pin, "gpio_put");
  sio().write(level ? Sio::kGpioOutSet : Sio::kGpioOutClr, GpioBank::bit(pin));
}

void Board::gpio_set_function(unsigned pin, PinFunction f) {
  check_pin(pin, "gpio_set_function");
  if (!is_pin_function(static_cast<unsigned>(f))) {
    end_run(Panic{"gpio_set_function: function " + std::to_string(static_cast<unsigned>(f)) +
                  " is not modelled on this board (GPIO " + std::to_string(pin) + ")"});
  }
  const std::uint32_t pad = PadsBank0::gpio_offset(pin);
  PadsBank0 &pads = pads_bank0();
  pads.write(pad | alias_bits(Alias::Xor),
             (pads.read(pad) ^ PadsBank0::kIe) & (PadsBank0::kIe | PadsBank0::kOd));
  io_bank0().write(IoBank0::ctrl_offset(pin), static_cast<std::uint32_t>(f));
  pads.write(pad | alias_bits(Alias::Clr), PadsBank0::kIso);
}

void Board::gpio_set_pulls(unsigned pin, bool up, bool down) {
  check_pin(pin, "gpio_set_pulls");
  const std::uint32_t pad = PadsBank0::gpio_offset(pin);
  const std::uint32_t values = (up ? PadsBank0::kPue : 0) | (down ? PadsBank0::kPde : 0);
  PadsBank0 &pads = pads_bank0();
  pads.write(pad | alias_bits(Alias::Xor),
             (pads.read(pad) ^ values) & (PadsBank0::kPue | PadsBank0::kPde));
}

void Board::sleep_ms(std::uint32_t ms) {
  advance(Time{ms} * 1'000'000);
}

Spi &Board::spi_for(unsigned controller, const char *call) {
  if (controller >= kSpiControllers) {
    end_run(Panic{std::string(call) + ": no SPI controller " + std::to_string(controller)});
  }
  return spi_[controller];
}

int Board::console_getchar(Time timeout_ns) {
  const Time until = saturating_add(now(), timeout_ns);
  for (;;) {
    const int c = console_.take(now());
    if (c >= 0) return c;
    if (now() >= until) return -1;
    const Time next = console_.started() ? console_.next_input() : kNever;
    // A terminal's bytes are handed in as the run goes, by a call at some time: look again after
    // each, and at least every step.
    advance(std::min({next, until, next_event(), saturating_add(now(), kRealtimeStepNs)}) - now());
  }
}

void Board::spi_reset(unsigned controller, bool hold, const char *call) {
  Spi &spi = spi_for(controller, call);
  spi_check_idle(controller, call);
  // What went out before now is told before the runs are dropped.
  flush_feeds();
  spi.reset(hold);
}

void Board::spi_check_idle(unsigned controller, const char *call) const {
  const Spi &spi = spi_.at(controller);
  if (!spi.in_flight()) return;
  end_run(Panic{std::string(call) + ": SPI" + std::to_string(controller) + " is still sending " +
                (spi.fed_in_flight() ? "frames DMA fed it" : "frames") +
                " (not modelled: wait until spi_is_busy is false)"});
}

void Board::spi_check_clocking(unsigned controller, const char *call) {
  if (!spi_for(controller, call).clocks_frames()) spi_not_clocking(controller, call);
}

void Board::spi_not_clocking(unsigned controller, const char *call) const {
  const Spi &spi = spi_[controller];
  const char *why = nullptr;
  if (!spi.initialised()) {
    why = " used before spi_init";
  } else if (spi.slave()) {
    why = " is a slave (SSPCR1.MS) and nothing on this board clocks it: it would wait for ever";
  } else {
    end_run(Panic{std::string(call) + ": SPI" + std::to_string(controller) + ": " +
                  spi.unclocked_format()});
  }
  end_run(Panic{std::string(call) + ": SPI" + std::to_string(controller) + why});
}

void Board::spi_wait(unsigned controller, const char *call) {
  const Time next = spi_for(controller, call).next_change();
  if (next == kNever) {
    end_run(Panic{std::string(call) + ": SPI" + std::to_string(controller) +
                  " waits for ever: no frame is on its bus"});
  }
  advance(next - now());
}

bool Board::spi_busy(unsigned controller) const {
  if (controller >= kSpiControllers) {
    end_run(Panic{"spi_is_busy: no SPI controller " + std::to_string(controller)});
  }
  return spi_[controller].busy();
}

bool Board::spi_writable(unsigned controller) const {
  if (controller >= kSpiControllers) {
    end_run(Panic{"spi_is_writable: no SPI controller " + std::to_string(controller)});
  }
  // Blocking writes return with the FIFO empty; a DMA feed keeps it full until its last frame
  // is in.
  return spi_[controller].tx_level() < Spi::kFifoDepth;
}

void Board::spi_write(unsigned controller, const std::uint8_t *src, std::size_t len) {
  const char *call = "spi_write_blocking";
  Spi &spi = spi_for(controller, call);
  if (!spi.clocks_frames()) spi_not_clocking(controller, call);
  if (len == 0) return;
  if (src == nullptr) {
    end_run(Panic{std::string(call) + ": null source for " + std::to_string(len) + " bytes"});
  }
  if (spi.data_bits() == 8) {
    spi_send(controller, src, len);
    return;
  }
  // Each byte is a 16-bit frame whose high byte is zero.
  constexpr std::size_t kChunk = 2048;
  frames_.resize(2 * kChunk);
  for (std::size_t done = 0; done < len;) {
    const std::size_t n = std::min(kChunk, len - done);
    for (std::size_t i = 0; i < n; ++i) {
      frames_[2 * i] = 0;
      frames_[2 * i + 1] = src[done + i];
    }
    spi_send(controller, frames_.data(), 2 * n);
    done += n;
  }
}

void Board::spi_write16(unsigned controller, const std::uint16_t *src, std::size_t len) {
  const char *call = "spi_write16_blocking";
  Spi &spi = spi_for(controller, call);
  if (!spi.clocks_frames()) spi_not_clocking(controller, call);
  if (len == 0) return;
  if (src == nullptr) {
    end_run(Panic{std::string(call) + ": null source for " + std::to_string(len) + " halfwords"});
  }
  const bool wide = spi.data_bits() == 16;
  constexpr std::size_t kChunk = 2048;
  frames_.resize(2 * kChunk);
  for (std::size_t done = 0; done < len;) {
    const std::size_t n = std::min(kChunk, len - done);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t v = src[done + i];
      if (wide) frames_[k++] = static_cast<std::uint8_t>(v >> 8);
      frames_[k++] = static_cast<std::uint8_t>(v & 0xff);
    }
    spi_send(controller, frames_.data(), k);
    done += n;
  }
}

void Board::spi_send(unsigned controller, const std::uint8_t *src, std::size_t len) {
  // Nearly every write comes with no DMA channel running: then no channel needs a look.
  for (unsigned ch = 0; dma_.started() != 0 && ch < Dma::kChannels; ++ch) {
    if (dma_.busy(ch) && dma_.channel(ch).spi == static_cast<int>(controller)) {
      end_run(Panic{"spi_write_blocking: SPI" + std::to_string(controller) +
                    " is being fed by DMA "
                    "channel " +
                    std::to_string(ch) +
                    " (writes between its frames are not "
                    "modelled)"});
    }
  }
  // Frames a DMA or SSPDR left in the FIFO go out first; the write then follows them without a
  // gap.
  Spi &spi = spi_[controller];
  if (spi.in_flight()) advance(spi.busy_until() - now());
  SpiWrite w;
  w.bit_ns = spi.bit_ns();
  w.controller = controller;
  w.mode = spi.mode();
  const SpiWires &wires = spi_wires(controller);
  w.sck_pin = wires.sck;
  w.mosi_pin = wires.mosi;
  std::size_t done = 0;
  while (done < len) {
    // A byte that would start at the deadline is never sent.
    if (now() >= clock_.deadline()) advance(0);
    // A stop asked for during a long write ends it between its steps.
    if (done != 0 && clock_.interrupted()) end_run(RunStopped{});
    w.clock = spi.clock_from(now());
    // Every byte that starts before the next event goes in this step, up to kStepBytes; the
    // event then happens during the last of them, as it would byte by byte.
    const Time next = next_event();
    std::size_t n = std::min(w.clock.count_before(next, len - done), kStepBytes);
    if (n == 0) n = 1;  // an event due now is applied by the step
    w.data = src + done;
    w.len = n;
    notify(Kind::Spi, 0, [&](BoardObserver &o) { o.on_spi_write(w); });
    const Time end = spi.sent(w.clock, n);
    done += n;
    if (end < next && !clock_.realtime()) {
      // Nothing happens before the write ends: the step needs none of advance's checks.
      clock_.move_to(end);
      read_feeds();
      if (wanted_[static_cast<std::size_t>(Kind::Time)] != 0) notify_time();
    } else {
      advance(end - now());
    }
  }
  spi.blocking_done();
}

void Board::find_spi_wires() {
  // Pin functions change only by gpio_init and gpio_set_function, which drop what this found.
  {
    for (SpiWires &w : wires_) w = SpiWires{};
    for (unsigned pin = GpioBank::kPins; pin-- > 0;) {
      if (gpio_.pin(pin).function != PinFunction::Spi) continue;
      const SpiPin role = spi_pin(pin);
      if (role.role == SpiRole::Sck) wires_[role.controller].sck = static_cast<int>(pin);
      if (role.role == SpiRole::Tx) wires_[role.controller].mosi = static_cast<int>(pin);
    }
    wires_known_ = true;
  }
}

void Board::pwm_init(unsigned slice, const PwmConfig &c, bool start) {
  if (slice >= Pwm::kSlices) {
    end_run(Panic{"pwm_init: no PWM slice " + std::to_string(slice) + " (0-11)"});
  }
  if (!PwmSlice::div_modelled(c.div)) {
    end_run(Panic{"pwm_init: a divider below 1.0 is not modelled"});
  }
  if (!PwmSlice::csr_modelled(c.csr)) {
    end_run(Panic{"pwm_init: only the free-running counting mode is modelled"});
  }
  const auto reg = [slice](std::uint32_t r) { return pwm_reg::slice(slice, r); };
  pwm_.write(reg(pwm_reg::kCsr), 0);
  pwm_.write(reg(pwm_reg::kCtr), 0);
  pwm_.write(reg(pwm_reg::kCc), 0);
  pwm_.write(reg(pwm_reg::kTop), c.top);
  pwm_.write(reg(pwm_reg::kDiv), c.div);
  pwm_.write(reg(pwm_reg::kCsr), c.csr | (start ? pwm_reg::kCsrEn : 0));
}

void Board::pwm_set_gpio_level(unsigned gpio, std::uint16_t level) {
  check_pin(gpio, "pwm_set_gpio_level");
  // The SDK's masked write: an XOR of the bits of the channel's half that differ.
  const std::uint32_t cc = pwm_reg::slice(Pwm::slice_of(gpio), pwm_reg::kCc);
  const bool b = Pwm::channel_of(gpio) != 0;
  const std::uint32_t mask = b ? pwm_reg::kCcBBits : pwm_reg::kCcABits;
  const std::uint32_t value = std::uint32_t{level} << (b ? pwm_reg::kCcBLsb : 0);
  pwm_.write(cc | static_cast<std::uint32_t>(Alias::Xor) << RegisterBlock::kAliasShift,
             (pwm_.read(cc) ^ value) & mask);
}

unsigned Board::i2c_init(unsigned controller, unsigned baud_hz) {
  if (controller >= kI2cControllers) {
    end_run(Panic{"i2c_init: no I2C controller " + std::to_string(controller)});
  }
  if (baud_hz == 0) end_run(Panic{"i2c_init: baudrate 0"});
  return i2c_[controller].init(baud_hz);
}

// ---- DMA

namespace {

// The host has no memory in its first pages: a DMA address there is a null pointer's.
constexpr std::uint64_t kHostMemoryFrom = 0x10000;

}  // namespace

void *Board::DmaPort::memory(std::uint64_t addr, std::size_t) {
  // The firmware's pointers are host addresses.
  if (addr < kHostMemoryFrom) return nullptr;
  return reinterpret_cast<void *>(static_cast<std::uintptr_t>(addr));
}

int Board::DmaPort::spi_data_register(std::uint64_t addr) const {
  for (unsigned k = 0; k < kSpiControllers; ++k) {
    if (addr == spi_data_register_address(k)) return static_cast<int>(k);
  }
  return -1;
}

Time Board::DmaPort::spi_feed(unsigned controller, std::uintptr_t src, std::size_t stride,
                              unsigned size, std::size_t count, const char *call) {
  SpiFeed f;
  f.src = src;
  f.stride = stride;
  f.size = size;
  f.count = count;
  return board_.spi_feed(controller, f, call);
}

}  // namespace sim
