#include "LCD_Test.h"

int main(void) {
  LCD_1in3_test();
  return 0;
}
