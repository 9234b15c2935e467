// Binary info: the program's name, version and pins, which picotool reads from a board image.
// The host has no reader for it, so here, as in the SDK's own builds without binary info
// (PICO_NO_BINARY_INFO), the declarations record nothing and cost nothing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define bi_decl(_decl)
#define bi_decl_with_attr(_decl, _attr)
#define bi_decl_if_func_used(_decl) ((void)0);
#define bi_decl_if_func_used_with_attr(_decl, _attr) ((void)0);

#ifdef __cplusplus
}
#endif
