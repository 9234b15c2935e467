// pico_util's queue filled from a repeating timer's interrupt and drained by main, and a counter
// both sides update inside a pico_sync critical section.
#include <stdio.h>

#include "pico/stdlib.h"
#include "pico/sync.h"
#include "pico/util/queue.h"

static queue_t ticks;
static critical_section_t guard;
static uint32_t shared;
static volatile uint32_t dropped;

static bool on_tick(repeating_timer_t *timer) {
  static uint32_t n;
  n++;
  if (!queue_try_add(&ticks, &n)) dropped++;
  critical_section_enter_blocking(&guard);
  shared += 1000;
  critical_section_exit(&guard);
  (void)timer;
  return n < 8;  // eight ticks, then the timer stops
}

int main(void) {
  stdio_init_all();
  queue_init(&ticks, sizeof(uint32_t), 4);
  critical_section_init(&guard);

  // A full queue refuses more.
  for (uint32_t i = 0; i < 4; i++) queue_add_blocking(&ticks, &i);
  uint32_t extra = 99;
  printf("level %u, full %d, fifth added %d\n", queue_get_level(&ticks), queue_is_full(&ticks),
         queue_try_add(&ticks, &extra));
  uint32_t v;
  while (queue_try_remove(&ticks, &v)) {
  }
  printf("emptied: level %u, empty %d\n", queue_get_level(&ticks), queue_is_empty(&ticks));

  repeating_timer_t timer;
  add_repeating_timer_ms(-5, on_tick, NULL, &timer);
  for (int i = 0; i < 8; i++) {
    queue_remove_blocking(&ticks, &v);
    critical_section_enter_blocking(&guard);
    shared += 1;
    critical_section_exit(&guard);
    printf("tick %lu\n", v);
  }
  printf("shared %lu, dropped %lu, still queued %u\n", shared, dropped, queue_get_level(&ticks));
  queue_free(&ticks);
  critical_section_deinit(&guard);
  return 0;
}
