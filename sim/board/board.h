// The simulated pico2 board: it owns the models (clock, GPIO, SPI, PWM, I2C, console, heap),
// moves time, keeps the pads' levels in step with them and tells observers what happens.
//
// Exactly one board is live at a time; the SDK's free functions reach it through
// Board::active(). The firmware's own code takes no simulated time; waits and bus transfers take
// theirs, and each call a loop can wait on (a pin or timer read, a status poll) costs
// kPollCallNs, every other SDK call kWriteCallNs, so that a loop of calls sees time pass. Calls
// that move time are where a run ends: at the deadline they end it with RunEnd, exit with
// ProgramExit, a panic with Panic and a stop asked for with RunStopped, each through end_run
// (board/run_end.h): under a runner (runner/runner.h) the firmware's thread is parked there,
// elsewhere the ending is thrown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "board/chip_blocks.h"
#include "board/clock.h"
#include "board/console.h"
#include "board/dma.h"
#include "board/gpio.h"
#include "board/heap.h"
#include "board/i2c.h"
#include "board/irq.h"
#include "board/observer.h"
#include "board/observer_set.h"
#include "board/pwm.h"
#include "board/run_end.h"
#include "board/scheduler.h"
#include "board/soc_blocks.h"
#include "board/spi.h"
#include "board/timer.h"

namespace sim {

struct BoardConfig {
  std::size_t heap_bytes = kDefaultHeapBytes;  // heap capacity (0 is a heap with no room)
  bool malloc_returns_null = false;     // a failed allocation returns nullptr instead of panicking
  std::ostream *console_out = nullptr;  // started console text goes here (lcdsim: std::cout)
  Console::Dropped on_dropped_text;     // told of console text written before stdio_init_all
  bool realtime = false;                // pace simulated time to the wall clock
  WallClock *wall_clock = nullptr;      // the clock realtime paces to; null: the host's
};

class Board {
 public:
  static constexpr unsigned kSpiControllers = 2;
  static constexpr unsigned kI2cControllers = 2;
  // While pacing to real time, time moves in steps of at most this, each reported by on_time,
  // so that a window is serviced during a long sleep.
  static constexpr Time kRealtimeStepNs = 10'000'000;
  // What a call that reads the board costs: about six cycles of the 150 MHz system clock, a
  // call, one register read and a return, as gpio_get or time_us_64 take on the board.
  static constexpr Time kPollCallNs = 40;
  // What every other call costs (gpio_put, set-up, a printf): one cycle, the register write's,
  // so that a loop of writes waiting on an alarm still sees it come.
  static constexpr Time kWriteCallNs = 7;
  // An interrupt's entry and return on the Cortex-M33, about 24 cycles: passes after each
  // handler, so that an interrupt that stays pending (a held level) cannot stop time.
  static constexpr Time kIrqEntryExitNs = 160;
  // The most bytes of one blocking SPI write told in one step: a stop waits at most that long.
  static constexpr std::size_t kStepBytes = std::size_t{1} << 20;

  // Becomes the active board. A second live board is a logic error: stops with a message.
  explicit Board(BoardConfig cfg = {});
  // Releases the heap's blocks (unless a stalled firmware may still use them: see
  // keep_heap_for_ever); no board is active afterwards.
  ~Board();
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  // The live board. With none (an SDK call from a static constructor, before the program made its
  // board) the program ends at once with a line on standard error and kNoBoardExitStatus.
  static constexpr int kNoBoardExitStatus = 1;
  static Board &active() {
    if (active_ == nullptr) no_active_board();
    return *active_;
  }
  static bool has_active() { return active_ != nullptr; }

  const BoardConfig &config() const { return cfg_; }
  Time now() const { return clock_.now(); }
  // Calls that move time end the run (RunEnd) when it reaches t, with the clock exactly at t.
  // A t not after now ends the run at the next call that moves time, without moving it.
  void set_deadline(Time t) { clock_.set_deadline(t); }
  // Drives the pin from outside from time t on (a key held: Drive::Low; released: Drive::None).
  // Inputs at the same t apply in call order; one due already applies at the next SDK call.
  // pin 0-29 (std::out_of_range otherwise).
  void schedule_input(Time t, unsigned pin, Drive d);

  // Observers are kept by address and must outlive the board or be removed first; each is told
  // only what its interests() asked for when it was added. Adding one twice has no effect;
  // removing one during a notification is safe.
  void add_observer(BoardObserver *o);
  void remove_observer(BoardObserver *o);
  // Tells the observers that asked for time on_time(t) exactly at t (a transfer going on then is
  // split there), as well as at the usual steps. A t already reached is dropped.
  void wake_at(Time t);
  // wake_at(t), and calls fn there, before the observers hear on_time(t): for a helper that
  // needs time only now and then and would pay for hearing every step. A t already reached is
  // dropped.
  void call_at(Time t, std::function<void()> fn);

  // The models, read-only: state changes go through the operations below, which keep pads and
  // observers in step.
  const Clock &clock() const { return clock_; }
  const GpioBank &gpio() const { return gpio_; }
  // The GPIO blocks' register faces; writes through them keep pads, events and observers in
  // step.
  IoBank0 &io_bank0() { return gpio_.io_bank0(); }
  PadsBank0 &pads_bank0() { return gpio_.pads_bank0(); }
  Sio &sio() { return gpio_.sio(); }
  const Spi &spi(unsigned i) const { return spi_.at(i); }
  const Pwm &pwm() const { return pwm_; }
  // The PWM block's register face: its writes keep pads, observers and interrupt lines in step.
  Pwm &pwm() { return pwm_; }
  const I2c &i2c(unsigned i) const { return i2c_.at(i); }
  Console &console() { return console_; }
  const Console &console() const { return console_; }
  Heap &heap() { return *heap_; }
  const Heap &heap() const { return *heap_; }
  // A firmware left running on its own (stalled) may still write to its blocks: they are never
  // released, not even by the destructor.
  void keep_heap_for_ever();
  // Asked while pacing sleeps and at each step of time: true ends the run (RunStopped) there.
  void set_stop_check(std::function<bool()> stop) { clock_.set_interrupt(std::move(stop)); }
  // The DMA block; it reaches the board through a DmaBus of the board's.
  Dma &dma() { return dma_; }
  const Dma &dma() const { return dma_; }
  // The SDK's claims of DMA channels, one bit each: its own bookkeeping, kept here so that each
  // board starts with none.
  std::uint32_t &dma_claimed() { return dma_claimed_; }
  // The chip's address of an SPI controller's data register (SSPDR): where a DMA channel's writes
  // reach that controller.
  static constexpr std::uint32_t spi_data_register_address(unsigned controller) {
    return 0x40080008u + 0x8000u * controller;
  }

  // The level pin 0-29 shows now (what gpio_get reads).
  bool pad_level(unsigned pin) const;

  // Moves time on by dt: applies scheduled inputs and watched PWM output edges in time order,
  // reports on_time, paces to real time if asked, and throws RunEnd at the deadline.
  void advance(Time dt);
  // ---- interrupts (one core; see board/irq.h)
  //
  // A model raises an interrupt line (0-51, the SDK's irq_num_t: irq::kDma0 for DMA_IRQ_0) at
  // simulated time t; a t already reached raises it now. From then the line is pending; its
  // handler runs at that time if the line is enabled and interrupts are not masked, while the
  // firmware is inside an SDK call at or past that time and before that call returns, never
  // inside another handler (then right after it). A pulse: raises before the handler runs count
  // once; a model whose line stays asserted raises it again. std::out_of_range for no such line.
  void raise_irq_at(unsigned line, Time t);
  // Handlers, enables, pending lines and the mask; what changes them from the SDK goes through
  // the calls below, which run what became due.
  Interrupts &irqs() { return irqs_; }
  const Interrupts &irqs() const { return irqs_; }
  // Runs the handlers due now, one after another, each followed by kIrqEntryExitNs. Nothing when
  // interrupts are masked or a handler is running.
  void service_irqs();
  // Whether service_irqs has something to do now (every SDK call asks, on entry and return).
  // Whether an SDK call has anything to do on entry besides its own work: the SDK's runtime not
  // set up yet, an event due, an interrupt to take. Every call asks: kept to a few loads.
  bool call_work_now() const {
    return sdk_state_ == nullptr || scheduler_.next() <= now() ||
           (!irqs_.in_handler && !irqs_.masked && irqs_.deliverable());
  }
  bool irq_work_now() const {
    return !irqs_.in_handler && !irqs_.masked &&
           (irqs_.deliverable() || scheduler_.next() <= now());
  }
  // save_and_disable_interrupts / restore_interrupts: the previous mask (1: masked).
  std::uint32_t mask_interrupts();
  void restore_interrupts(std::uint32_t status);
  // __wfi, __wfe and best_effort_wfe_or_timeout: moves time on until an enabled interrupt is
  // pending (its handler then runs, unless masked), until `until`, or (events) until __sev was
  // called. Returns at once if that is so already. Waiting for nothing that can come, with no
  // deadline either, throws Panic naming `call`.
  void wait_for_interrupt(const char *call, Time until = kNever, bool events = false);
  void send_event() { event_ = true; }

  // ---- the timers
  //
  // TIMER0 and TIMER1 (board/timer.h), counting the microseconds of this clock; the SDK's time
  // reads and its alarm pool go through their registers.
  Timer &timer(unsigned i) { return timers_.at(i); }
  const Timer &timer(unsigned i) const { return timers_.at(i); }

  // ---- the reset, clock and power blocks (board/chip_blocks.h), for the emulated core's bus;
  // the host build's SDK does not go through them.
  Resets &resets() { return chip_.resets(); }
  Xosc &xosc() { return chip_.xosc(); }
  Pll &pll_sys() { return chip_.pll_sys(); }
  Pll &pll_usb() { return chip_.pll_usb(); }
  // The frequencies: clk_sys_hz() for the core's cycle time, clk_peri_hz() for UART and SPI.
  Clocks &clocks() { return chip_.clocks(); }
  const Clocks &clocks() const { return chip_.clocks(); }
  Ticks &ticks() { return chip_.ticks(); }
  // A reboot ends the run with a ChipReset (board/run_end.h).
  Watchdog &watchdog() { return chip_.watchdog(); }
  Psm &psm() { return chip_.psm(); }
  // What the SDK's software keeps in the firmware's memory (the default alarm pool): sim/sdk
  // makes it at the firmware's first SDK call, as the SDK's runtime sets it up before main, and
  // it goes with the board. The board never looks inside.
  class SdkState {
   public:
    virtual ~SdkState() = default;
  };
  SdkState *sdk_state() const { return sdk_state_.get(); }
  void set_sdk_state(std::unique_ptr<SdkState> s) { sdk_state_ = std::move(s); }

  // A call's own cost: advance(dt), done in one move when nothing falls inside it.
  void spend(Time dt) {
    const Time t = now() + dt;
    if (t < next_event() && (!clock_.realtime() || t < pace_next_)) {
      clock_.move_to(t);
      read_feeds();
      return;
    }
    advance(dt);
    pace_next_ = now() + Clock::kPaceSlackNs / 2;
  }
  // Handles the events due by now (inputs scheduled from outside, an alarm set in the past).
  // Every SDK call starts with it.
  void settle() {
    if (scheduler_.next() <= now()) scheduler_.run_due(now());
  }

  // The operations behind the SDK calls of the same names. A pin outside 0-29, a controller or
  // slice that does not exist, or a bus used before its set-up throws Panic naming the call.
  static void check_pin(unsigned pin, const char *call);
  // Pins are set up for a run without a firmware (tools, tests) by the register writes the SDK
  // calls of these names make; the SDK's own calls (sim/sdk) make them through the faces.
  void gpio_init(unsigned pin);
  void gpio_set_dir(unsigned pin, bool out);
  void gpio_put(unsigned pin, bool level);
  void gpio_set_function(unsigned pin, PinFunction f);
  void gpio_set_pulls(unsigned pin, bool up, bool down);
  void sleep_ms(std::uint32_t ms);
  // The next console input byte, waiting for it up to timeout_ns (kNever: for ever); -1 if none
  // came in time.
  int console_getchar(Time timeout_ns);
  // Moves time to t (nothing if t has passed).
  void wait_until(Time t) {
    if (t > now()) advance(t - now());
  }
  // ---- SPI0 and SPI1 (board/spi.h)
  //
  // The controller's register face, as the core's bus reaches it. Frames written to SSPDR are
  // told to the observers as time passes their starts, as a DMA feed's are.
  RegisterBlock &spi_regs(unsigned controller) { return spi_.at(controller); }
  // RESETS for the block: back to its reset values with empty FIFOs; `hold` keeps it in reset
  // (spi_deinit) until a reset without it (spi_init). Frames still on the bus stop the run with a
  // message naming the call (cutting them is not modelled).
  void spi_reset(unsigned controller, bool hold, const char *call);
  // Panics naming the call while frames are still on the bus: reprogramming it then is not
  // modelled.
  void spi_check_idle(unsigned controller, const char *call) const;
  // Panics naming the call unless the controller clocks frames out: spi_init run, master, a
  // modelled format. What a transfer needs before it starts.
  void spi_check_clocking(unsigned controller, const char *call);
  // Moves time on to the controller's next frame end, for a loop waiting on its FIFOs; panics
  // naming the call when none is coming.
  void spi_wait(unsigned controller, const char *call);
  // Bytes still leaving the bus; room in the transmit FIFO.
  bool spi_busy(unsigned controller) const;
  bool spi_writable(unsigned controller) const;
  // A blocking write of a whole span, the named operation behind spi_write_blocking: one step of
  // time for the whole write, reported as one on_spi_write, unless an input, a watched PWM edge,
  // a wake-up or the deadline falls inside it: then it is split at the byte during which that
  // happens, so every event keeps its place among the bytes. A write longer than kStepBytes is
  // split every kStepBytes too, and a stop asked for (set_stop_check) ends the run there. A byte
  // that would start at the deadline is never sent; one under way at the deadline is. Frames still
  // on the bus go first. It leaves the FIFOs as the SDK's loop does: the receive FIFO drained, the
  // overrun cleared. In 16-bit frames each byte goes out as a frame of its own (a zero byte, then
  // it).
  void spi_write(unsigned controller, const std::uint8_t *src, std::size_t len);
  // Halfwords as 16-bit frames, high byte first; in 8-bit frames only their low bytes.
  void spi_write16(unsigned controller, const std::uint16_t *src, std::size_t len);
  using SpiFeed = sim::SpiFeed;
  // Paced by the controller's transmit DREQ, the frames go out back to back after any still on
  // the bus, reported as they pass as one span per step, as a blocking write's are. Pin changes
  // in the meantime fall between the bytes at their times. Returns when the last frame enters
  // the transmit FIFO, which then still holds eight frames besides the one shifting out: the
  // channel's completion, before the bus is done (spi_is_busy). Each element is read from
  // memory as it enters the FIFO, as the channel reads it, and kept until its byte has gone out:
  // the firmware may rewrite or free the buffer once the channel is done, and what it changes
  // before an element is read goes out. A firmware that runs on during the feed (a polling loop)
  // hears the bytes gone out so far at once when more are untold than a feed keeps (16 frames),
  // not at the next step. A controller whose transmit DREQ is off
  // (SSPDMACR.TXDMAE) would never take a frame: that panics naming the call.
  Time spi_feed(unsigned controller, const SpiFeed &f, const char *call);
  // Stops the controller's latest feed now; the frames in its FIFO still go out. Returns how many
  // of the feed's frames are sent in all.
  std::size_t spi_feed_abort(unsigned controller);
  // How many frames of the controller's latest feed have entered its FIFO by now.
  std::size_t spi_feed_taken(unsigned controller) const;
  // Whether an unmasked SPI interrupt could see a transfer's frames one by one (controller 0-1).
  bool spi_interrupts_unmasked(unsigned controller) const {
    return spi_[controller].interrupt_mask() != 0;
  }
  // Tells the observers the bytes handed to a bus without them (DMA, SSPDR) that started before
  // now: every step does, and so does run() as a run ends.
  void flush_feeds() {
    // Every step and every watched pin change asks; nearly always nothing is waiting.
    if (spi_[0].untold() || spi_[1].untold()) flush_queued_feeds();
  }
  // The register writes of the SDK's pwm_init and pwm_set_gpio_level, for callers that do not
  // link the SDK (the SDK's own calls write the registers themselves). A config the block does
  // not model (a divider below 1.0, a counting mode other than free-running) throws Panic.
  void pwm_init(unsigned slice, const PwmConfig &c, bool start);
  void pwm_set_gpio_level(unsigned gpio, std::uint16_t level);
  // Returns the rate chosen.
  unsigned i2c_init(unsigned controller, unsigned baud_hz);

  // ---- the SoC's own blocks (board/soc_blocks.h): what start-up and the SDK's common modules
  // read and write besides the peripherals; only the emulated core reaches them.
  SocBlocks &soc() { return soc_; }

 private:
  [[noreturn]] static void no_active_board();
  // The one board the SDK's free functions reach.
  static inline Board *active_ = nullptr;

  struct Input {
    Time t;
    unsigned pin;
    Drive drive;
  };

  // In ObserverSet's order.
  enum class Kind { Pin = ObserverSet::kPin, Spi, Pwm, Time };
  // The pins in SPI function that carry a controller's clock and data out, or -1.
  struct SpiWires {
    int sck = -1;
    int mosi = -1;
  };

  Spi &spi_for(unsigned controller, const char *call);
  // Why the controller does not clock frames out, as a panic naming the call.
  [[noreturn]] void spi_not_clocking(unsigned controller, const char *call) const;
  // Sends wire bytes, split at events as spi_write describes.
  void spi_send(unsigned controller, const std::uint8_t *src, std::size_t len);
  // Tells the observers wire bytes [from, upto) of a run on a controller's bus.
  void report_run(unsigned controller, const SpiRun &r, std::size_t from, std::size_t upto);
  void notify_spi(const SpiWrite &w);
  void flush_queued_feeds();
  // Tells the controller's bytes that started before now, and takes in what it received.
  void tell_feed(unsigned controller);
  // After time moves: the frames the feeds' channels took into their FIFOs by now are read from
  // memory before anything else runs (the firmware may change or free them next).
  void read_feeds() {
    if (feed_read_at_ <= now()) read_fed_frames();
  }
  void read_fed_frames();
  // The PWM block's side effects on the board, as its registers are written.
  struct PwmHost final : Pwm::Host {
    explicit PwmHost(Board &b) : board(b) {}
    Time now() const override { return board.now(); }
    void level_written(unsigned slice, unsigned channel, std::uint16_t level) override;
    void outputs_changed(std::uint32_t slices) override;
    void irq_changed() override { board.refresh_pwm_irq(); }
    Board &board;
  };

  const SpiWires &spi_wires(unsigned controller) {
    if (!wires_known_) find_spi_wires();
    return wires_[controller];
  }
  void find_spi_wires();

  bool peripheral_level(unsigned pin) const;
  // The GPIO bank's side: register writes that change how pins are driven come here.
  struct Pins final : PinSide {
    explicit Pins(Board &b) : board(b) {}
    bool peripheral_level(unsigned pin) const override { return board.peripheral_level(pin); }
    void pins_changing(std::uint32_t pins) override;
    void pins_changed(std::uint32_t pins, bool functions) override {
      // One output changed: what nearly every gpio_put comes to.
      if (!functions && pins != 0 && (pins & (pins - 1)) == 0) {
        board.update_pad(static_cast<unsigned>(__builtin_ctz(pins)));
        return;
      }
      rewired(pins, functions);
    }
    void rewired(std::uint32_t pins, bool functions);
    void events_changed() override;
    Board &board;
  };
  Time next_event() const { return std::min(clock_.deadline(), scheduler_.next()); }
  void update_watched();
  void update_pad(unsigned pin);
  void catch_up_pwm_pad(unsigned pin);
  // Pads of the pins in PWM function on the slices in the mask (bit n: slice n).
  void update_pwm_pads(std::uint32_t slices);
  void refresh_pwm_next();
  // Pends PWM_IRQ_WRAP_n while its INTS is non-zero (a level, as on the chip: raised again after
  // each handler while it stays so), and asks for the next wrap an enabled flag waits for.
  void refresh_pwm_irq();
  void apply_inputs_due();
  // The scheduler's events, one handler per kind of source the board holds.
  void on_wakes();
  void on_raises();
  void on_pwm_edges();
  struct Source final : EventSource {
    Board *board = nullptr;
    void (Board::*handler)() = nullptr;
    Scheduler::Id id = 0;
    void on_event(Time) override { (board->*handler)(); }
  };
  void add_source(Source &s, void (Board::*handler)());
  void schedule_inputs() {
    scheduler_.schedule(inputs_src_.id, has_input() ? inputs_[input_next_].t : kNever);
  }
  bool has_input() const { return input_next_ < inputs_.size(); }
  void notify_time();
  template <class F>
  void notify(Kind kind, unsigned pin, F &&f);

  BoardConfig cfg_;
  Clock clock_;
  Scheduler scheduler_;
  // Added in this order, which is the order of events due at the same time.
  Source inputs_src_, pwm_src_, wakes_src_;
  TimedCalls calls_{scheduler_};  // call_at's, each also in wakes_
  Source raises_src_, pwm_wrap_src_;
  Pins pins_{*this};
  GpioBank gpio_{pins_};  // each pad's settled level is its level as last reported
  // Each offers its own events to the scheduler and raises its interrupt in irqs_.
  std::array<Spi, kSpiControllers> spi_{Spi(0, clock_, scheduler_, irqs_),
                                        Spi(1, clock_, scheduler_, irqs_)};
  std::array<SpiWires, kSpiControllers> wires_{};
  bool wires_known_ = false;
  std::vector<std::uint8_t> frames_;  // wire bytes of 16-bit frames, a chunk at a time
  Time feed_read_at_ = kNever;        // when a feed's next frame enters its FIFO
  // What the DMA reaches: the clock, the interrupt lines, the host's memory and the SPIs.
  class DmaPort final : public DmaBus {
   public:
    explicit DmaPort(Board &board) : board_(board) {}
    Time now() const override { return board_.now(); }
    void raise_irq(unsigned line) override { board_.raise_irq_at(line, board_.now()); }
    void *memory(std::uint64_t addr, std::size_t bytes) override;
    int spi_data_register(std::uint64_t addr) const override;
    Time spi_feed(unsigned controller, std::uintptr_t src, std::size_t stride, unsigned size,
                  std::size_t count, const char *call) override;
    std::size_t spi_feed_abort(unsigned controller) override {
      return board_.spi_feed_abort(controller);
    }
    std::size_t spi_feed_taken(unsigned controller) const override {
      return board_.spi_feed_taken(controller);
    }

   private:
    Board &board_;
  };
  DmaPort dma_port_{*this};
  Dma dma_{dma_port_, scheduler_};
  std::uint32_t dma_claimed_ = 0;
  PwmHost pwm_host_{*this};
  Pwm pwm_{pwm_host_};
  std::array<I2c, kI2cControllers> i2c_{I2c(0), I2c(1)};
  Console console_;
  std::unique_ptr<Heap> heap_owner_;  // empty once kept for ever
  Heap *heap_;
  std::vector<Input> inputs_;  // in time order; those before input_next_ are applied
  std::size_t input_next_ = 0;
  std::set<Time> wakes_;
  bool woke_ = false;       // a wake-up was reached in this step
  Time pwm_next_ = kNever;  // next PWM edge on a visible pin in PWM function
  Time pace_next_ = 0;      // while paced, spend() goes through advance() from here on
  Interrupts irqs_;
  std::array<Timer, Timer::kInstances> timers_{Timer(0, clock_, irqs_), Timer(1, clock_, irqs_)};
  ChipBlocks chip_{clock_, scheduler_, timers_};  // after the timers, which it acts on
  std::uint64_t irq_runs_ = 0;
  bool event_ = false;               // __sev's flag, cleared by the __wfe it ends
  std::uint32_t gpio_irq_pins_ = 0;  // pins with events enabled or forced
  void refresh_gpio_irq();
  // Pins whose level someone can see: an observer watches it or its GPIO events are enabled. A
  // PWM output is stepped edge by edge only on these.
  std::uint32_t visible_pins() const { return watched_pins_ | gpio_irq_pins_; }
  std::uint32_t watched_pins_ = 0;
  std::array<unsigned, 4> wanted_{};  // observers asking for each Kind
  SocBlocks soc_{clock_, irqs_, scheduler_};
  ObserverSet observers_;
  std::unique_ptr<SdkState> sdk_state_;  // last: goes first, while the models are still there
};

}  // namespace sim
