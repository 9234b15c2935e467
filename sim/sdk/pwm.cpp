#include "hardware/pwm.h"

#include <cstdio>
#include <string>

#include "sdk_board.h"

using sim::sdk::Call;
namespace reg = sim::pwm_reg;

static_assert(sizeof(pwm_config) == sizeof(sim::PwmConfig));
static_assert(NUM_PWM_SLICES == sim::Pwm::kSlices);
static_assert(NUM_PWM_IRQS == sim::Pwm::kIrqs);
static_assert(PWM_IRQ_WRAP_0 == sim::irq::kPwmWrap0);
static_assert(PWM_IRQ_WRAP_1 == sim::irq::kPwmWrap0 + 1);

namespace {

constexpr std::uint32_t kDivFracBits = 4;  // DIV's FRAC field

void check_slice(uint slice, const char *call) {
  if (slice >= NUM_PWM_SLICES) {
    sim::end_run(
        sim::Panic{std::string(call) + ": no PWM slice " + std::to_string(slice) + " (0-11)"});
  }
}

void check_irq_index(uint irq_index, const char *call) {
  if (irq_index >= NUM_PWM_IRQS) {
    sim::end_run(sim::Panic{std::string(call) + ": no PWM interrupt " + std::to_string(irq_index) +
                            " (0 or 1)"});
  }
}

// A slice's bit for the calls the SDK does not check: slices 12-31 are bits no register keeps.
std::uint32_t slice_bit(uint slice, const char *call) {
  if (slice >= 32) {
    sim::end_run(
        sim::Panic{std::string(call) + ": no PWM slice " + std::to_string(slice) + " (0-11)"});
  }
  return 1u << slice;
}

std::uint32_t alias(std::uint32_t offset, sim::Alias a) {
  return offset | static_cast<std::uint32_t>(a) << sim::RegisterBlock::kAliasShift;
}

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
  return text;
}

const char *unmodelled_reason(std::uint32_t offset) {
  offset &= sim::RegisterBlock::kRegisterMask;
  if (offset < sim::Pwm::kSlices * reg::kSliceStride) {
    switch (offset % reg::kSliceStride) {
      case reg::kCsr:
        return "only the free-running counting mode is modelled (not the B pin's gating or edge "
               "counting, nor phase nudges)";
      case reg::kDiv:
        return "DIV's integer part 0 (a divider below 1.0, or one of 256 cut to 8 bits) is not "
               "modelled";
      case reg::kCtr:
        return "a counter above the wrap in force is not modelled";
      default:
        break;
    }
  }
  return "not modelled";
}

// The block's register face, as the SDK's accesses reach it; an access the block does not model
// stops the run naming the call.
class Regs {
 public:
  Regs(const Call &call, const char *name) : pwm_(call.board().pwm()), name_(name) {}

  std::uint32_t read(std::uint32_t offset) { return pwm_.read(offset); }
  void write(std::uint32_t offset, std::uint32_t value) {
    try {
      pwm_.write(offset, value);
    } catch (const sim::UnmodelledAccess &u) {
      sim::end_run(sim::Panic{std::string(name_) + ": writing " + hex(value) + " to PWM " + u.reg +
                              ": " + unmodelled_reason(offset)});
    }
  }
  void set_bits(std::uint32_t offset, std::uint32_t bits) {
    write(alias(offset, sim::Alias::Set), bits);
  }
  void clear_bits(std::uint32_t offset, std::uint32_t bits) {
    write(alias(offset, sim::Alias::Clr), bits);
  }
  // hw_write_masked: an XOR of the bits under the mask that differ.
  void write_masked(std::uint32_t offset, std::uint32_t values, std::uint32_t mask) {
    write(alias(offset, sim::Alias::Xor), (read(offset) ^ values) & mask);
  }

 private:
  sim::Pwm &pwm_;
  const char *name_;
};

void set_slice_irq(uint irq_index, uint slice_num, bool enabled, const char *name) {
  check_slice(slice_num, name);
  Call call;
  Regs regs(call, name);
  if (enabled) {
    regs.set_bits(reg::inte(irq_index), 1u << slice_num);
  } else {
    regs.clear_bits(reg::inte(irq_index), 1u << slice_num);
  }
  call.write_cost();
}

void set_mask_irq(uint irq_index, std::uint32_t slice_mask, bool enabled, const char *name) {
  Call call;
  Regs regs(call, name);
  if (enabled) {
    regs.set_bits(reg::inte(irq_index), slice_mask);
  } else {
    regs.clear_bits(reg::inte(irq_index), slice_mask);
  }
  call.write_cost();
}

std::uint32_t irq_status(uint irq_index, const char *name) {
  Call call;
  const std::uint32_t status = Regs(call, name).read(reg::ints(irq_index));
  call.poll_cost();
  return status;
}

void force_irq(uint irq_index, uint slice_num, const char *name) {
  const std::uint32_t bit = slice_bit(slice_num, name);
  Call call;
  Regs(call, name).write(reg::intf(irq_index), bit);
  call.write_cost();
}

void check_divider(float divider, const char *call) {
  if (!(divider >= 1.f && divider < 256.f)) {
    sim::end_run(sim::Panic{std::string(call) + ": divider " + std::to_string(divider) +
                            " (1.0 up to, not including, 256)"});
  }
}

}  // namespace

uint pwm_gpio_to_slice_num(uint gpio) {
  sim::Board::check_pin(gpio, "pwm_gpio_to_slice_num");
  return sim::Pwm::slice_of(gpio);
}

uint pwm_gpio_to_channel(uint gpio) {
  sim::Board::check_pin(gpio, "pwm_gpio_to_channel");
  return sim::Pwm::channel_of(gpio);
}

pwm_config pwm_get_default_config(void) {
  pwm_config c = {0, 0, 0};
  pwm_config_set_phase_correct(&c, false);
  pwm_config_set_clkdiv_int(&c, 1);
  pwm_config_set_clkdiv_mode(&c, PWM_DIV_FREE_RUNNING);
  pwm_config_set_output_polarity(&c, false, false);
  pwm_config_set_wrap(&c, 0xffffu);
  return c;
}

void pwm_config_set_phase_correct(pwm_config *c, bool phase_correct) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_phase_correct: null config"});
  c->csr = (c->csr & ~reg::kCsrPhCorrect) | (phase_correct ? reg::kCsrPhCorrect : 0);
}

void pwm_config_set_clkdiv(pwm_config *c, float div) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_clkdiv: null config"});
  check_divider(div, "pwm_config_set_clkdiv");
  // The SDK's arithmetic, in float: half a sixteenth added, then cut.
  div += 0.5f / (1 << kDivFracBits);
  c->div = static_cast<uint32_t>(div * static_cast<float>(1u << kDivFracBits));
}

void pwm_config_set_clkdiv_int_frac4(pwm_config *c, uint32_t div_int, uint8_t div_frac4) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_clkdiv_int_frac4: null config"});
  if (div_int < 1 || div_int >= 256) {
    sim::end_run(sim::Panic{"pwm_config_set_clkdiv_int_frac4: integer part " +
                            std::to_string(div_int) + " (1-255)"});
  }
  if (div_frac4 >= 16) {
    sim::end_run(sim::Panic{"pwm_config_set_clkdiv_int_frac4: fraction " +
                            std::to_string(div_frac4) + " (0-15 sixteenths)"});
  }
  c->div = div_int << reg::kDivIntLsb | div_frac4;
}

void pwm_config_set_clkdiv_int_frac(pwm_config *c, uint8_t div_int, uint8_t div_frac4) {
  pwm_config_set_clkdiv_int_frac4(c, div_int, div_frac4);
}

void pwm_config_set_clkdiv_int(pwm_config *c, uint32_t div_int) {
  pwm_config_set_clkdiv_int_frac4(c, div_int, 0);
}

void pwm_config_set_clkdiv_mode(pwm_config *c, enum pwm_clkdiv_mode mode) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_clkdiv_mode: null config"});
  if (static_cast<unsigned>(mode) > PWM_DIV_B_FALLING) {
    sim::end_run(sim::Panic{"pwm_config_set_clkdiv_mode: no mode " +
                            std::to_string(static_cast<unsigned>(mode))});
  }
  c->csr = (c->csr & ~reg::kCsrDivmode) | static_cast<uint32_t>(mode) << reg::kCsrDivmodeLsb;
}

void pwm_config_set_output_polarity(pwm_config *c, bool a, bool b) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_output_polarity: null config"});
  c->csr = (c->csr & ~(reg::kCsrAInv | reg::kCsrBInv)) | (a ? reg::kCsrAInv : 0) |
           (b ? reg::kCsrBInv : 0);
}

void pwm_config_set_wrap(pwm_config *c, uint16_t wrap) {
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_config_set_wrap: null config"});
  c->top = wrap;
}

void pwm_init(uint slice_num, pwm_config *c, bool start) {
  check_slice(slice_num, "pwm_init");
  if (c == nullptr) sim::end_run(sim::Panic{"pwm_init: null config"});
  Call call;
  Regs regs(call, "pwm_init");
  regs.write(reg::slice(slice_num, reg::kCsr), 0);
  regs.write(reg::slice(slice_num, reg::kCtr), 0);
  regs.write(reg::slice(slice_num, reg::kCc), 0);
  regs.write(reg::slice(slice_num, reg::kTop), c->top);
  regs.write(reg::slice(slice_num, reg::kDiv), c->div);
  regs.write(reg::slice(slice_num, reg::kCsr), c->csr | (start ? reg::kCsrEn : 0));
  call.write_cost();
}

void pwm_set_wrap(uint slice_num, uint16_t wrap) {
  check_slice(slice_num, "pwm_set_wrap");
  Call call;
  Regs(call, "pwm_set_wrap").write(reg::slice(slice_num, reg::kTop), wrap);
  call.write_cost();
}

void pwm_set_chan_level(uint slice_num, uint chan, uint16_t level) {
  check_slice(slice_num, "pwm_set_chan_level");
  Call call;
  Regs(call, "pwm_set_chan_level")
      .write_masked(reg::slice(slice_num, reg::kCc),
                    static_cast<uint32_t>(level) << (chan ? reg::kCcBLsb : 0),
                    chan ? reg::kCcBBits : reg::kCcABits);
  call.write_cost();
}

void pwm_set_both_levels(uint slice_num, uint16_t level_a, uint16_t level_b) {
  check_slice(slice_num, "pwm_set_both_levels");
  Call call;
  Regs(call, "pwm_set_both_levels")
      .write(reg::slice(slice_num, reg::kCc),
             static_cast<uint32_t>(level_b) << reg::kCcBLsb | static_cast<uint32_t>(level_a));
  call.write_cost();
}

void pwm_set_gpio_level(uint gpio, uint16_t level) {
  sim::Board::check_pin(gpio, "pwm_set_gpio_level");
  pwm_set_chan_level(pwm_gpio_to_slice_num(gpio), pwm_gpio_to_channel(gpio), level);
}

uint16_t pwm_get_counter(uint slice_num) {
  check_slice(slice_num, "pwm_get_counter");
  Call call;
  const auto count =
      static_cast<uint16_t>(Regs(call, "pwm_get_counter").read(reg::slice(slice_num, reg::kCtr)));
  call.poll_cost();
  return count;
}

void pwm_set_counter(uint slice_num, uint16_t c) {
  check_slice(slice_num, "pwm_set_counter");
  Call call;
  Regs(call, "pwm_set_counter").write(reg::slice(slice_num, reg::kCtr), c);
  call.write_cost();
}

void pwm_set_clkdiv_int_frac4(uint slice_num, uint8_t div_int, uint8_t div_frac4) {
  check_slice(slice_num, "pwm_set_clkdiv");
  if (div_int == 0) sim::end_run(sim::Panic{"pwm_set_clkdiv: integer part 0 (1-255)"});
  if (div_frac4 > 15) sim::end_run(sim::Panic{"pwm_set_clkdiv: fraction above 15/16"});
  Call call;
  Regs(call, "pwm_set_clkdiv")
      .write(reg::slice(slice_num, reg::kDiv),
             static_cast<uint32_t>(div_int) << reg::kDivIntLsb | div_frac4);
  call.write_cost();
}

void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t div_int, uint8_t div_frac4) {
  pwm_set_clkdiv_int_frac4(slice_num, div_int, div_frac4);
}

void pwm_set_clkdiv(uint slice_num, float divider) {
  check_slice(slice_num, "pwm_set_clkdiv");
  check_divider(divider, "pwm_set_clkdiv");
  const auto i = static_cast<uint8_t>(divider);
  const auto f = static_cast<uint8_t>((divider - i) * (0x01 << kDivFracBits));
  pwm_set_clkdiv_int_frac4(slice_num, i, f);
}

void pwm_set_output_polarity(uint slice_num, bool a, bool b) {
  check_slice(slice_num, "pwm_set_output_polarity");
  Call call;
  Regs(call, "pwm_set_output_polarity")
      .write_masked(reg::slice(slice_num, reg::kCsr),
                    (a ? reg::kCsrAInv : 0) | (b ? reg::kCsrBInv : 0),
                    reg::kCsrAInv | reg::kCsrBInv);
  call.write_cost();
}

void pwm_set_clkdiv_mode(uint slice_num, enum pwm_clkdiv_mode mode) {
  check_slice(slice_num, "pwm_set_clkdiv_mode");
  if (static_cast<unsigned>(mode) > PWM_DIV_B_FALLING) {
    sim::end_run(
        sim::Panic{"pwm_set_clkdiv_mode: no mode " + std::to_string(static_cast<unsigned>(mode))});
  }
  Call call;
  Regs(call, "pwm_set_clkdiv_mode")
      .write_masked(reg::slice(slice_num, reg::kCsr),
                    static_cast<uint32_t>(mode) << reg::kCsrDivmodeLsb, reg::kCsrDivmode);
  call.write_cost();
}

void pwm_set_phase_correct(uint slice_num, bool phase_correct) {
  check_slice(slice_num, "pwm_set_phase_correct");
  Call call;
  Regs(call, "pwm_set_phase_correct")
      .write_masked(reg::slice(slice_num, reg::kCsr), phase_correct ? reg::kCsrPhCorrect : 0,
                    reg::kCsrPhCorrect);
  call.write_cost();
}

void pwm_set_enabled(uint slice_num, bool enabled) {
  check_slice(slice_num, "pwm_set_enabled");
  Call call;
  Regs(call, "pwm_set_enabled")
      .write_masked(reg::slice(slice_num, reg::kCsr), enabled ? reg::kCsrEn : 0, reg::kCsrEn);
  call.write_cost();
}

void pwm_set_mask_enabled(uint32_t mask) {
  Call call;
  Regs(call, "pwm_set_mask_enabled").write(reg::kEn, mask);
  call.write_cost();
}

void pwm_set_irq_enabled(uint slice_num, bool enabled) {
  set_slice_irq(PWM_DEFAULT_IRQ_NUM() - PWM_IRQ_WRAP_0, slice_num, enabled, "pwm_set_irq_enabled");
}

void pwm_set_irq0_enabled(uint slice_num, bool enabled) {
  set_slice_irq(0, slice_num, enabled, "pwm_set_irq0_enabled");
}

void pwm_set_irq1_enabled(uint slice_num, bool enabled) {
  set_slice_irq(1, slice_num, enabled, "pwm_set_irq1_enabled");
}

void pwm_irqn_set_slice_enabled(uint irq_index, uint slice_num, bool enabled) {
  check_irq_index(irq_index, "pwm_irqn_set_slice_enabled");
  set_slice_irq(irq_index, slice_num, enabled, "pwm_irqn_set_slice_enabled");
}

void pwm_set_irq_mask_enabled(uint32_t slice_mask, bool enabled) {
  if (slice_mask >= 256) {
    sim::end_run(sim::Panic{"pwm_set_irq_mask_enabled: slice mask " + std::to_string(slice_mask) +
                            " (below 256: the SDK checks for slices 0-7)"});
  }
  set_mask_irq(PWM_DEFAULT_IRQ_NUM() - PWM_IRQ_WRAP_0, slice_mask, enabled,
               "pwm_set_irq_mask_enabled");
}

void pwm_set_irq0_mask_enabled(uint32_t slice_mask, bool enabled) {
  pwm_set_irq_mask_enabled(slice_mask, enabled);
}

void pwm_set_irq1_mask_enabled(uint32_t slice_mask, bool enabled) {
  set_mask_irq(1, slice_mask, enabled, "pwm_set_irq1_mask_enabled");
}

void pwm_irqn_set_slice_mask_enabled(uint irq_index, uint slice_mask, bool enabled) {
  check_irq_index(irq_index, "pwm_irqn_set_slice_mask_enabled");
  set_mask_irq(irq_index, slice_mask, enabled, "pwm_irqn_set_slice_mask_enabled");
}

void pwm_clear_irq(uint slice_num) {
  const std::uint32_t bit = slice_bit(slice_num, "pwm_clear_irq");
  Call call;
  Regs(call, "pwm_clear_irq").write(reg::kIntr, bit);
  call.write_cost();
}

uint32_t pwm_get_irq_status_mask(void) {
  return irq_status(0, "pwm_get_irq_status_mask");
}

uint32_t pwm_get_irq0_status_mask(void) {
  return irq_status(0, "pwm_get_irq0_status_mask");
}

uint32_t pwm_get_irq1_status_mask(void) {
  return irq_status(1, "pwm_get_irq1_status_mask");
}

uint32_t pwm_irqn_get_status_mask(uint irq_index) {
  check_irq_index(irq_index, "pwm_irqn_get_status_mask");
  return irq_status(irq_index, "pwm_irqn_get_status_mask");
}

void pwm_force_irq(uint slice_num) {
  force_irq(0, slice_num, "pwm_force_irq");
}

void pwm_force_irq0(uint slice_num) {
  force_irq(0, slice_num, "pwm_force_irq0");
}

void pwm_force_irq1(uint slice_num) {
  force_irq(1, slice_num, "pwm_force_irq1");
}

void pwm_irqn_force(uint irq_index, uint slice_num) {
  check_irq_index(irq_index, "pwm_irqn_force");
  force_irq(irq_index, slice_num, "pwm_irqn_force");
}
