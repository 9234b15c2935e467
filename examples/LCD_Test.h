// The board's demonstration and test program.
#pragma once

// Brings up the board, shows the test page and the two pictures, then runs the key test for
// ever. Returns -1 only if the device layer fails; ends through exit(0) if the frame buffer
// cannot be allocated.
int LCD_1in3_test(void);
