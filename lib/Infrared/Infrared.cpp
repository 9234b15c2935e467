#include "Infrared.h"

#include "DEV_Config.h"

int Infrared_PIN;

void SET_Infrared_PIN(uint8_t PIN) {
  Infrared_PIN = PIN;
  DEV_GPIO_Mode(PIN, 0);
  gpio_pull_up(Infrared_PIN);
}
