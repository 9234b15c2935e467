// The device layer's contract where it can break: pin levels, modes, the backlight level, the
// bring-up state of every pin and bus.

#include <gtest/gtest.h>

#include <cstdint>

#include "DEV_Config.h"
#include "Infrared.h"
#include "board/board.h"
#include "board/wiring.h"
#include "bus_recorder.h"

namespace {

using sim::PinFunction;

class DeviceLayer : public ::testing::Test {
 protected:
  void SetUp() override { board_.add_observer(&bus_); }

  sim::PinState pin(unsigned n) const { return board_.gpio().pin(n); }

  sim::Board board_;
  test::BusRecorder bus_;
};

TEST_F(DeviceLayer, ModuleInitLeavesThePinsAndBusesAsTheDriverNeedsThem) {
  ASSERT_EQ(DEV_Module_Init(), 0);

  EXPECT_EQ(EPD_RST_PIN, 27);
  EXPECT_EQ(EPD_DC_PIN, 25);
  EXPECT_EQ(EPD_BL_PIN, 7);
  EXPECT_EQ(EPD_CS_PIN, 8);
  EXPECT_EQ(EPD_CLK_PIN, 10);
  EXPECT_EQ(EPD_MOSI_PIN, 11);
  EXPECT_EQ(EPD_SCL_PIN, 3);
  EXPECT_EQ(EPD_SDA_PIN, 2);

  // Reset low (controller held in reset), chip select high, data/command low.
  for (unsigned p : {27u, 8u, 25u}) {
    EXPECT_EQ(pin(p).function, PinFunction::Sio) << "GPIO " << p;
    EXPECT_TRUE(pin(p).output) << "GPIO " << p;
  }
  EXPECT_FALSE(board_.pad_level(27));
  EXPECT_TRUE(board_.pad_level(8));
  EXPECT_FALSE(board_.pad_level(25));

  // The display bus: SPI1 at the rate the divider reaches for 10 MHz, on GPIO 10 and 11.
  EXPECT_EQ(board_.spi(1).rate_hz(), 9375000u);
  EXPECT_FALSE(board_.spi(0).initialised());
  EXPECT_EQ(pin(10).function, PinFunction::Spi);
  EXPECT_EQ(pin(11).function, PinFunction::Spi);

  // The backlight: PWM slice 3 channel B, divider 4, wrap 65535, dark.
  EXPECT_EQ(pin(7).function, PinFunction::Pwm);
  const sim::PwmSlice &slice = board_.pwm().slice(3);
  EXPECT_TRUE(slice.enabled());
  EXPECT_DOUBLE_EQ(slice.divider(), 4.0);
  EXPECT_EQ(slice.wrap(), 65535);
  EXPECT_EQ(slice.level(1), 0);
  EXPECT_FALSE(board_.pad_level(7));

  // I2C on the controller GPIO 2 and 3 carry (I2C1), with pull-ups.
  EXPECT_TRUE(board_.i2c(1).initialised());
  EXPECT_EQ(board_.i2c(1).rate_hz(), 300000u);
  for (unsigned p : {2u, 3u}) {
    EXPECT_EQ(pin(p).function, PinFunction::I2c) << "GPIO " << p;
    EXPECT_TRUE(pin(p).pull_up) << "GPIO " << p;
    EXPECT_FALSE(pin(p).pull_down) << "GPIO " << p;
  }

  EXPECT_EQ(board_.console().text(), "DEV_Module_Init OK \r\n");
  EXPECT_TRUE(bus_.bytes().empty());
}

TEST_F(DeviceLayer, DigitalWriteDrivesHighForAnyNonZeroValue) {
  DEV_GPIO_Mode(14, 1);
  for (std::uint8_t value : {1, 2, 0x80, 0xFF}) {
    DEV_Digital_Write(14, 0);
    ASSERT_FALSE(board_.pad_level(14));
    DEV_Digital_Write(14, value);
    EXPECT_TRUE(board_.pad_level(14)) << "value " << int(value);
  }
}

TEST_F(DeviceLayer, DigitalReadGivesExactlyZeroOrOne) {
  DEV_GPIO_Mode(9, 0);
  gpio_pull_up(9);
  EXPECT_EQ(DEV_Digital_Read(9), 1);
  board_.schedule_input(board_.now(), 9, sim::Drive::Low);
  EXPECT_EQ(DEV_Digital_Read(9), 0);
  // An output reads back its own level, reduced to 1.
  DEV_GPIO_Mode(12, 1);
  DEV_Digital_Write(12, 7);
  EXPECT_EQ(DEV_Digital_Read(12), 1);
}

struct ModeCase {
  const char *name;
  std::uint16_t mode;
  bool output;
};

void PrintTo(const ModeCase &c, std::ostream *os) {
  *os << c.name;
}

class GpioMode : public DeviceLayer, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GpioMode, OnlyZeroMakesAnInput) {
  DEV_GPIO_Mode(17, GetParam().mode);
  EXPECT_EQ(pin(17).function, PinFunction::Sio);
  EXPECT_EQ(pin(17).output, GetParam().output);
  EXPECT_FALSE(pin(17).out_level);
}

INSTANTIATE_TEST_SUITE_P(Modes, GpioMode,
                         ::testing::Values(ModeCase{"Zero", 0, false}, ModeCase{"One", 1, true},
                                           ModeCase{"Two", 2, true},
                                           ModeCase{"Largest", 0xFFFF, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct PwmCase {
  const char *name;
  std::uint8_t value;
  std::uint16_t level;
};

void PrintTo(const PwmCase &c, std::ostream *os) {
  *os << c.name;
}

class SetPwm : public DeviceLayer, public ::testing::WithParamInterface<PwmCase> {};

TEST_P(SetPwm, LevelIsTheSquareOnTheBacklightChannelOnly) {
  DEV_Module_Init();
  pwm_set_gpio_level(6, 1234);  // channel A of the backlight's slice
  DEV_SET_PWM(GetParam().value);
  EXPECT_EQ(board_.pwm().slice(3).level(1), GetParam().level);
  EXPECT_EQ(board_.pwm().slice(3).level(0), 1234) << "the other channel changed";
}

INSTANTIATE_TEST_SUITE_P(Values, SetPwm,
                         ::testing::Values(PwmCase{"Dark", 0, 0}, PwmCase{"Sixteen", 16, 256},
                                           PwmCase{"BringUp", 50, 2500},
                                           PwmCase{"Top", 255, 65025}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DeviceLayer, ZeroLengthWriteSendsNothingAndTakesNoTime) {
  DEV_Module_Init();
  const sim::Time before = board_.now();
  std::uint8_t byte = 0xAA;
  DEV_SPI_Write_nByte(&byte, 0);
  EXPECT_TRUE(bus_.bytes().empty());
  EXPECT_EQ(board_.now(), before);
  DEV_SPI_Write_nByte(&byte, 1);
  ASSERT_EQ(bus_.bytes().size(), 1u);
  EXPECT_EQ(bus_.bytes()[0].value, 0xAA);
}

TEST_F(DeviceLayer, WritesReturnOnlyOnceTheBytesHaveLeftTheBus) {
  DEV_Module_Init();
  std::uint8_t row[480] = {};
  const sim::Time before = board_.now();
  DEV_SPI_Write_nByte(row, sizeof row);
  EXPECT_EQ(board_.now() - before, 409600u);  // 3840 bits at 9.375 MHz
}

TEST_F(DeviceLayer, InfraredPinRecordsTheLastAndKeepsBothPulledUp) {
  SET_Infrared_PIN(21);
  SET_Infrared_PIN(4);
  EXPECT_EQ(Infrared_PIN, 4);
  for (unsigned p : {21u, 4u}) {
    EXPECT_EQ(pin(p).function, PinFunction::Sio) << "GPIO " << p;
    EXPECT_FALSE(pin(p).output) << "GPIO " << p;
    EXPECT_TRUE(pin(p).pull_up) << "GPIO " << p;
    EXPECT_FALSE(pin(p).pull_down) << "GPIO " << p;
    EXPECT_EQ(DEV_Digital_Read(p), 1) << "GPIO " << p;
  }
}

TEST_F(DeviceLayer, DelayBlocksForItsMilliseconds) {
  const sim::Time before = board_.now();
  DEV_Delay_ms(120);
  EXPECT_EQ(board_.now() - before, 120000000u);
}

}  // namespace
