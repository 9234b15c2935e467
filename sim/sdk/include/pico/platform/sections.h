// The SDK's placement macros. On the board they put code and data in RAM, scratch banks or flash
// sections; the host has one memory, so each leaves the name it marks as it is.
#pragma once

#define __after_data(group)
#define __not_in_flash(group)
#define __scratch_x(group)
#define __scratch_y(group)
#define __in_flash(group)
#define __uninitialized_ram(group) group
#define __not_in_flash_func(func_name) func_name
#define __time_critical_func(func_name) func_name
#define __no_inline_not_in_flash_func(func_name) __noinline func_name
