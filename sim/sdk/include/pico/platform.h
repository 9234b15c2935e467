// The SDK's platform helpers, over the simulated board.
#pragma once

// The body of a loop that waits on something an interrupt changes. On the board it is empty;
// here it is an SDK call, so it costs a poll's time (40 ns) and lets due interrupts run.
void tight_loop_contents(void);
