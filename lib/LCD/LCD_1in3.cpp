#include "LCD_1in3.h"

#include <stddef.h>

LCD_1IN3_ATTRIBUTES LCD_1IN3;

namespace {

// One row of the register sequence: a command, its parameters, then a wait.
struct InitStep {
  uint8_t command;
  uint8_t count;
  uint8_t params[14];
  uint16_t wait_ms;
};

// The controller's power-up sequence for this panel. Sleep-out needs 120 ms before the next
// command; inversion is on because the glass shows true colours only inverted.
const InitStep kInitSequence[] = {
    {LCD_CMD_SLEEP_OUT, 0, {}, 120},
    {LCD_CMD_PIXEL_FORMAT, 1, {LCD_PIXEL_FORMAT_RGB565}, 0},
    {LCD_REG_PORCH, 5, {0x1F, 0x1F, 0x00, 0x33, 0x33}, 0},
    {LCD_REG_GATE, 1, {0x00}, 0},
    {LCD_REG_VCOM, 1, {0x3F}, 0},
    {LCD_REG_LCM, 1, {0x2C}, 0},
    {LCD_REG_VDV_VRH_ENABLE, 1, {0x01}, 0},
    {LCD_REG_VRH, 1, {0x0F}, 0},
    {LCD_REG_VDV, 1, {0x20}, 0},
    {LCD_REG_FRAME_RATE, 1, {0x13}, 0},
    {LCD_REG_POWER, 2, {0xA4, 0xA1}, 0},
    {LCD_REG_POSITIVE_GAMMA,
     14,
     {0xF0, 0x06, 0x0D, 0x0B, 0x0A, 0x07, 0x2E, 0x43, 0x45, 0x38, 0x14, 0x13, 0x25, 0x29},
     0},
    {LCD_REG_NEGATIVE_GAMMA,
     14,
     {0xF0, 0x07, 0x0A, 0x08, 0x07, 0x23, 0x2E, 0x33, 0x44, 0x3A, 0x16, 0x17, 0x26, 0x2C},
     0},
    {LCD_REG_GATE_CONTROL, 3, {0x1D, 0x00, 0x00}, 0},
    {LCD_CMD_INVERSION_ON, 0, {}, 120},
    {LCD_CMD_DISPLAY_ON, 0, {}, 0},
    {LCD_CMD_MEMORY_WRITE, 0, {}, 0},
};

const uint16_t kRowBytes = LCD_1IN3_WIDTH * 2;

// A clipped rectangle: columns x0..x1-1, rows y0..y1-1; empty when x0 >= x1 or y0 >= y1.
struct Rect {
  uint16_t x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Rect clip_to_panel(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend) {
  Rect r{Xstart, Ystart, Xend, Yend};
  if (r.x1 > LCD_1IN3_WIDTH) r.x1 = LCD_1IN3_WIDTH;
  if (r.y1 > LCD_1IN3_HEIGHT) r.y1 = LCD_1IN3_HEIGHT;
  return r;
}

}  // namespace

static void LCD_1IN3_Reset(void) {
  DEV_Digital_Write(EPD_RST_PIN, 1);
  DEV_Delay_ms(100);
  DEV_Digital_Write(EPD_RST_PIN, 0);
  DEV_Delay_ms(100);
  DEV_Digital_Write(EPD_RST_PIN, 1);
  DEV_Delay_ms(100);
}

// Each command and parameter byte has its own chip-select period; data/command keeps its level
// afterwards.
static void LCD_1IN3_SendCommand(uint8_t Reg) {
  DEV_Digital_Write(EPD_DC_PIN, 0);
  DEV_Digital_Write(EPD_CS_PIN, 0);
  DEV_SPI_WriteByte(Reg);
  DEV_Digital_Write(EPD_CS_PIN, 1);
}

static void LCD_1IN3_SendData_8Bit(uint8_t Data) {
  DEV_Digital_Write(EPD_DC_PIN, 1);
  DEV_Digital_Write(EPD_CS_PIN, 0);
  DEV_SPI_WriteByte(Data);
  DEV_Digital_Write(EPD_CS_PIN, 1);
}

static void LCD_1IN3_SetAttributes(uint8_t Scan_dir) {
  LCD_1IN3.SCAN_DIR = Scan_dir;
  LCD_1IN3.WIDTH = LCD_1IN3_WIDTH;
  LCD_1IN3.HEIGHT = LCD_1IN3_HEIGHT;

  // Scan direction 0 turns the frame a quarter so that it reads upright as the board is held.
  const uint8_t MemoryAccessReg =
      Scan_dir == HORIZONTAL
          ? (LCD_MADCTL_COLUMN_ORDER | LCD_MADCTL_EXCHANGE | LCD_MADCTL_REFRESH_ORDER)
          : 0x00;
  LCD_1IN3_SendCommand(LCD_CMD_ADDRESS_MODE);
  LCD_1IN3_SendData_8Bit(MemoryAccessReg);
}

static void LCD_1IN3_InitReg(void) {
  for (const InitStep &step : kInitSequence) {
    LCD_1IN3_SendCommand(step.command);
    for (uint8_t i = 0; i < step.count; i++) {
      LCD_1IN3_SendData_8Bit(step.params[i]);
    }
    if (step.wait_ms != 0) {
      DEV_Delay_ms(step.wait_ms);
    }
  }
}

void LCD_1IN3_Init(uint8_t Scan_dir) {
  LCD_1IN3_Reset();
  LCD_1IN3_SetAttributes(Scan_dir);
  LCD_1IN3_InitReg();
}

// Opens the window of a non-empty clipped rectangle; the ends go on the wire inclusive.
static void LCD_1IN3_OpenWindow(const Rect &r) {
  LCD_1IN3_SendCommand(LCD_CMD_COLUMN_ADDRESS);
  LCD_1IN3_SendData_8Bit(r.x0 >> 8);
  LCD_1IN3_SendData_8Bit(r.x0 & 0xFF);
  LCD_1IN3_SendData_8Bit((r.x1 - 1) >> 8);
  LCD_1IN3_SendData_8Bit((r.x1 - 1) & 0xFF);

  LCD_1IN3_SendCommand(LCD_CMD_ROW_ADDRESS);
  LCD_1IN3_SendData_8Bit(r.y0 >> 8);
  LCD_1IN3_SendData_8Bit(r.y0 & 0xFF);
  LCD_1IN3_SendData_8Bit((r.y1 - 1) >> 8);
  LCD_1IN3_SendData_8Bit((r.y1 - 1) & 0xFF);

  LCD_1IN3_SendCommand(LCD_CMD_MEMORY_WRITE);
}

void LCD_1IN3_SetWindows(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend) {
  const Rect r = clip_to_panel(Xstart, Ystart, Xend, Yend);
  if (!r.empty()) {
    LCD_1IN3_OpenWindow(r);
  }
}

// Streams rows y0..y1-1, columns x0..x1-1 of a full frame buffer under one chip-select period.
static void LCD_1IN3_SendRect(const Rect &r, uint8_t *frame) {
  LCD_1IN3_OpenWindow(r);
  DEV_Digital_Write(EPD_DC_PIN, 1);
  DEV_Digital_Write(EPD_CS_PIN, 0);
  const uint32_t len = (uint32_t)(r.x1 - r.x0) * 2;
  for (uint16_t j = r.y0; j < r.y1; j++) {
    const uint32_t Addr = r.x0 + (uint32_t)j * LCD_1IN3_WIDTH;  // pixel index, fixed stride
    DEV_SPI_Write_nByte(frame + Addr * 2, len);
  }
  DEV_Digital_Write(EPD_CS_PIN, 1);
}

void LCD_1IN3_Clear(uint16_t Color) {
  // One row of the colour, high byte first, sent for every row: no frame-sized temporary.
  uint8_t row[kRowBytes];
  for (uint16_t i = 0; i < kRowBytes; i += 2) {
    row[i] = Color >> 8;
    row[i + 1] = Color & 0xFF;
  }
  LCD_1IN3_OpenWindow(Rect{0, 0, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT});
  DEV_Digital_Write(EPD_DC_PIN, 1);
  DEV_Digital_Write(EPD_CS_PIN, 0);
  for (uint16_t j = 0; j < LCD_1IN3_HEIGHT; j++) {
    DEV_SPI_Write_nByte(row, kRowBytes);
  }
  DEV_Digital_Write(EPD_CS_PIN, 1);
}

void LCD_1IN3_Display(uint16_t *Image) {
  LCD_1IN3_SendRect(Rect{0, 0, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT},
                    reinterpret_cast<uint8_t *>(Image));
}

void LCD_1IN3_DisplayWindows(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend,
                             uint16_t *Image) {
  const Rect r = clip_to_panel(Xstart, Ystart, Xend, Yend);
  if (!r.empty()) {
    LCD_1IN3_SendRect(r, reinterpret_cast<uint8_t *>(Image));
  }
}
