// Snake for the board's d-pad. A repeating timer sets the pace, the direction keys steer through
// GPIO interrupts, A pauses and start begins a new game; the console takes p (pause), r (new
// game) and ? (status). The screen is sent by DMA at 37.5 MHz: the whole frame when a game
// starts or ends, otherwise only the cells that changed.
#include <stdio.h>
#include <string.h>

#include "DEV_Config.h"
#include "GUI_Paint.h"
#include "LCD_1in3.h"
#include "LCD_1in3_Board.h"
#include "hardware/dma.h"
#include "hardware/gpio.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

#define SNAKE_CELL 10
#define SNAKE_TOP 20  // the score bar above the field
#define SNAKE_COLS (LCD_1IN3_WIDTH / SNAKE_CELL)
#define SNAKE_ROWS ((LCD_1IN3_HEIGHT - SNAKE_TOP) / SNAKE_CELL)
#define SNAKE_MAX (SNAKE_COLS * SNAKE_ROWS)
#define SNAKE_TICK_MS 120
#define SNAKE_SPI_HZ 37500000     // clk_peri / 4 on the pico2
#define SNAKE_DEBOUNCE_US 150000  // a key's edges closer than this are one press

#define COLOR_FIELD 0x0841
#define COLOR_SNAKE COLOR_GREEN
#define COLOR_HEAD 0xAFE5
#define COLOR_FOOD COLOR_RED

typedef enum { DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT } Direction;

typedef struct {
  uint8_t x, y;
} Cell;

// The game: the snake as a ring of cells, head at body[(tail + length - 1) % SNAKE_MAX].
typedef struct {
  Cell body[SNAKE_MAX];
  uint16_t tail;
  uint16_t length;
  Cell food;
  Direction dir;
  uint32_t score;
  uint32_t ticks;
  uint32_t seed;
  bool paused;
  bool over;
} Game;

// What the interrupts hand to the main loop.
typedef struct {
  volatile bool tick;
  volatile int turn;  // a Direction, or -1
  volatile bool toggle_pause;
  volatile bool restart;
  uint32_t last_edge_us[32];
} Input;

// The screen: the frame buffer in wire order, and the cells sent by DMA.
typedef struct {
  uint8_t frame[LCD_1IN3_WIDTH * LCD_1IN3_HEIGHT * 2];
  uint8_t stage[LCD_1IN3_WIDTH * SNAKE_TOP * 2];  // the largest part sent alone: the score bar
  int dma;
  uint spi_hz;
} Screen;

static Game game;
static Input input = {false, -1, false, false, {0}};
static Screen screen;
static repeating_timer_t tick_timer;

// ---- the screen

// Sends rows y0..y1-1, columns x0..x1-1 of the frame buffer (the panel's memory order) by DMA.
static void SNAKE_SendRect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  const uint8_t *src = screen.frame;
  uint32_t bytes = (uint32_t)(x1 - x0) * (y1 - y0) * 2;
  if (x0 != 0 || x1 != LCD_1IN3_WIDTH) {
    // Rows of a part are not next to each other in the frame: gather them first.
    const uint32_t row = (uint32_t)(x1 - x0) * 2;
    for (uint16_t y = y0; y < y1; y++) {
      memcpy(screen.stage + (y - y0) * row, screen.frame + ((uint32_t)y * LCD_1IN3_WIDTH + x0) * 2,
             row);
    }
    src = screen.stage;
  } else {
    src = screen.frame + (uint32_t)y0 * LCD_1IN3_WIDTH * 2;
  }
  LCD_1IN3_SetWindows(x0, y0, x1, y1);
  DEV_Digital_Write(LCD_1IN3_PIN_DC, 1);
  DEV_Digital_Write(LCD_1IN3_PIN_CS, 0);
  dma_channel_config c = dma_channel_get_default_config((uint)screen.dma);
  channel_config_set_transfer_data_size(&c, DMA_SIZE_8);
  channel_config_set_read_increment(&c, true);
  channel_config_set_write_increment(&c, false);
  channel_config_set_dreq(&c, spi_get_dreq(SPI_PORT, true));
  dma_channel_configure((uint)screen.dma, &c, &spi_get_hw(SPI_PORT)->dr, src, bytes, true);
  dma_channel_wait_for_finish_blocking((uint)screen.dma);
  // The channel is done when its last byte is in the FIFO: the bus still has nine to send.
  while (spi_is_busy(SPI_PORT)) tight_loop_contents();
  DEV_Digital_Write(LCD_1IN3_PIN_CS, 1);
}

// Sends a rectangle given in the upright picture's coordinates (rotation 270: picture x runs
// down the frame's rows from the bottom, picture y along its columns).
static void SNAKE_SendUpright(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  SNAKE_SendRect(y0, LCD_1IN3_HEIGHT - x1, y1, LCD_1IN3_HEIGHT - x0);
}

static void SNAKE_DrawCell(Cell c, uint16_t color) {
  const uint16_t x = c.x * SNAKE_CELL;
  const uint16_t y = SNAKE_TOP + c.y * SNAKE_CELL;
  Paint_DrawRectangle(x + 1, y + 1, x + SNAKE_CELL - 2, y + SNAKE_CELL - 1, color, DOT_PIXEL_1X1,
                      DRAW_FILL_FULL);
}

static void SNAKE_SendCell(Cell c) {
  const uint16_t x = c.x * SNAKE_CELL;
  const uint16_t y = SNAKE_TOP + c.y * SNAKE_CELL;
  SNAKE_SendUpright(x, y, x + SNAKE_CELL, y + SNAKE_CELL);
}

static void SNAKE_DrawScore(void) {
  char text[32];
  snprintf(text, sizeof text, "score %lu", (unsigned long)game.score);
  Paint_DrawRectangle(0, 0, LCD_1IN3_WIDTH - 1, SNAKE_TOP, COLOR_BLACK, DOT_PIXEL_1X1,
                      DRAW_FILL_FULL);
  Paint_DrawString_EN(4, 2, text, &Font16, COLOR_BLACK, COLOR_WHITE);
  if (game.paused) Paint_DrawString_EN(160, 2, "paused", &Font16, COLOR_BLACK, COLOR_LIGHT_YELLOW);
}

static void SNAKE_SendScore(void) {
  SNAKE_SendUpright(0, 0, LCD_1IN3_WIDTH, SNAKE_TOP);
}

// ---- the game

static uint32_t SNAKE_Random(void) {
  game.seed = game.seed * 1664525u + 1013904223u;
  return game.seed >> 8;
}

static Cell SNAKE_Head(void) {
  return game.body[(game.tail + game.length - 1) % SNAKE_MAX];
}

static bool SNAKE_Occupied(Cell c) {
  for (uint16_t i = 0; i < game.length; i++) {
    const Cell b = game.body[(game.tail + i) % SNAKE_MAX];
    if (b.x == c.x && b.y == c.y) return true;
  }
  return false;
}

static void SNAKE_PlaceFood(void) {
  do {
    game.food.x = (uint8_t)(SNAKE_Random() % SNAKE_COLS);
    game.food.y = (uint8_t)(SNAKE_Random() % SNAKE_ROWS);
  } while (SNAKE_Occupied(game.food));
}

static void SNAKE_NewGame(void) {
  const uint32_t seed = game.seed == 0 ? 2026u : game.seed;
  memset(&game, 0, sizeof game);
  game.seed = seed;
  game.dir = DIR_RIGHT;
  for (uint8_t i = 0; i < 4; i++) {
    game.body[i].x = (uint8_t)(4 + i);
    game.body[i].y = SNAKE_ROWS / 2;
  }
  game.length = 4;
  SNAKE_PlaceFood();

  Paint_Clear(COLOR_FIELD);
  for (uint16_t i = 0; i < game.length; i++) SNAKE_DrawCell(game.body[i], COLOR_SNAKE);
  SNAKE_DrawCell(SNAKE_Head(), COLOR_HEAD);
  SNAKE_DrawCell(game.food, COLOR_FOOD);
  SNAKE_DrawScore();
  SNAKE_SendRect(0, 0, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT);
  printf("snake: new game\r\n");
}

static void SNAKE_GameOver(void) {
  game.over = true;
  Paint_DrawRectangle(40, 100, 200, 150, COLOR_BLACK, DOT_PIXEL_1X1, DRAW_FILL_FULL);
  Paint_DrawString_EN(56, 110, "game over", &Font20, COLOR_BLACK, COLOR_RED);
  SNAKE_SendRect(0, 0, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT);
  printf("snake: game over, score %lu\r\n", (unsigned long)game.score);
}

static bool SNAKE_Opposite(Direction a, Direction b) {
  return (a == DIR_UP && b == DIR_DOWN) || (a == DIR_DOWN && b == DIR_UP) ||
         (a == DIR_LEFT && b == DIR_RIGHT) || (a == DIR_RIGHT && b == DIR_LEFT);
}

static void SNAKE_Step(void) {
  game.ticks++;
  const int turn = input.turn;
  input.turn = -1;
  if (turn >= 0 && !SNAKE_Opposite((Direction)turn, game.dir)) game.dir = (Direction)turn;

  const Cell head = SNAKE_Head();
  int x = head.x, y = head.y;
  if (game.dir == DIR_UP) y--;
  if (game.dir == DIR_DOWN) y++;
  if (game.dir == DIR_LEFT) x--;
  if (game.dir == DIR_RIGHT) x++;
  if (x < 0 || y < 0 || x >= SNAKE_COLS || y >= SNAKE_ROWS) {
    SNAKE_GameOver();
    return;
  }
  const Cell next = {(uint8_t)x, (uint8_t)y};
  const bool eats = next.x == game.food.x && next.y == game.food.y;
  if (!eats) {
    // The tail moves on first, so the head may take the cell it leaves.
    const Cell old = game.body[game.tail];
    game.tail = (uint16_t)((game.tail + 1) % SNAKE_MAX);
    game.length--;
    SNAKE_DrawCell(old, COLOR_FIELD);
    SNAKE_SendCell(old);
  }
  if (SNAKE_Occupied(next)) {
    SNAKE_GameOver();
    return;
  }
  SNAKE_DrawCell(head, COLOR_SNAKE);
  SNAKE_SendCell(head);
  game.body[(game.tail + game.length) % SNAKE_MAX] = next;
  game.length++;
  SNAKE_DrawCell(next, COLOR_HEAD);
  SNAKE_SendCell(next);
  if (eats) {
    game.score++;
    printf("snake: score %lu\r\n", (unsigned long)game.score);
    if (game.length == SNAKE_MAX) {
      SNAKE_GameOver();
      return;
    }
    SNAKE_PlaceFood();
    SNAKE_DrawCell(game.food, COLOR_FOOD);
    SNAKE_SendCell(game.food);
    SNAKE_DrawScore();
    SNAKE_SendScore();
  }
}

static void SNAKE_TogglePause(void) {
  if (game.over) return;
  game.paused = !game.paused;
  SNAKE_DrawScore();
  SNAKE_SendScore();
  printf("snake: %s\r\n", game.paused ? "paused" : "resumed");
}

// ---- interrupts

static bool SNAKE_OnTick(repeating_timer_t *t) {
  (void)t;
  input.tick = true;
  return true;  // again, SNAKE_TICK_MS after this one started
}

static void SNAKE_OnKey(uint gpio, uint32_t events) {
  if ((events & GPIO_IRQ_EDGE_FALL) == 0) return;
  const uint32_t now = time_us_32();
  if (now - input.last_edge_us[gpio] < SNAKE_DEBOUNCE_US && input.last_edge_us[gpio] != 0) return;
  input.last_edge_us[gpio] = now;
  switch (gpio) {
    case LCD_1IN3_KEY_UP:
      input.turn = DIR_UP;
      break;
    case LCD_1IN3_KEY_DOWN:
      input.turn = DIR_DOWN;
      break;
    case LCD_1IN3_KEY_LEFT:
      input.turn = DIR_LEFT;
      break;
    case LCD_1IN3_KEY_RIGHT:
      input.turn = DIR_RIGHT;
      break;
    case LCD_1IN3_KEY_A:
      input.toggle_pause = true;
      break;
    case LCD_1IN3_KEY_START:
      input.restart = true;
      break;
    default:
      break;
  }
}

static void SNAKE_KeysInit(void) {
  static const uint8_t keys[] = {LCD_1IN3_KEY_UP,    LCD_1IN3_KEY_DOWN, LCD_1IN3_KEY_LEFT,
                                 LCD_1IN3_KEY_RIGHT, LCD_1IN3_KEY_A,    LCD_1IN3_KEY_START};
  for (unsigned i = 0; i < sizeof keys; i++) {
    gpio_init(keys[i]);
    gpio_set_dir(keys[i], GPIO_IN);
    gpio_pull_up(keys[i]);
    // One callback serves every GPIO interrupt of the core; the others only enable their edges.
    if (i == 0) {
      gpio_set_irq_enabled_with_callback(keys[i], GPIO_IRQ_EDGE_FALL, true, &SNAKE_OnKey);
    } else {
      gpio_set_irq_enabled(keys[i], GPIO_IRQ_EDGE_FALL, true);
    }
  }
}

// ---- console

static void SNAKE_Command(int c) {
  switch (c) {
    case 'p':
      SNAKE_TogglePause();
      break;
    case 'r':
      SNAKE_NewGame();
      break;
    case '?':
      printf("snake: score %lu, length %u, tick %lu, %s, SPI at %u Hz\r\n",
             (unsigned long)game.score, game.length, (unsigned long)game.ticks,
             game.over ? "over" : (game.paused ? "paused" : "running"), screen.spi_hz);
      break;
    default:
      break;
  }
}

int main(void) {
  if (DEV_Module_Init() != 0) return 1;
  LCD_1IN3_Init(HORIZONTAL);
  DEV_SET_PWM(90);
  // The controller takes a write clock far above the driver's default: frames at clk_peri / 4.
  screen.spi_hz = spi_set_baudrate(SPI_PORT, SNAKE_SPI_HZ);
  screen.dma = dma_claim_unused_channel(true);

  Paint_NewImage(screen.frame, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT, 0, COLOR_FIELD);
  Paint_SetScale(65);
  Paint_SetRotate(LCD_1IN3_UPRIGHT_ROTATE);
  SNAKE_KeysInit();
  SNAKE_NewGame();
  add_repeating_timer_ms(-SNAKE_TICK_MS, SNAKE_OnTick, NULL, &tick_timer);
  printf("snake: ready, SPI at %u Hz; keys steer, A pauses, start restarts; console p r ?\r\n",
         screen.spi_hz);

  while (true) {
    // Waiting for the console is also the wait for the next tick.
    const int c = getchar_timeout_us(2000);
    if (c >= 0) SNAKE_Command(c);
    if (input.restart) {
      input.restart = false;
      SNAKE_NewGame();
    }
    if (input.toggle_pause) {
      input.toggle_pause = false;
      SNAKE_TogglePause();
    }
    if (input.tick) {
      input.tick = false;
      if (!game.paused && !game.over) SNAKE_Step();
    }
  }
}
