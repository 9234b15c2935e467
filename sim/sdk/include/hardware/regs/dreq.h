// DMA request lines of the RP2350 that the simulated board paces transfers by. Others are not
// modelled, so naming one does not compile.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum dreq_num_rp2350 {
  DREQ_SPI0_TX = 24,
  DREQ_SPI0_RX = 25,
  DREQ_SPI1_TX = 26,
  DREQ_SPI1_RX = 27,
  DREQ_FORCE = 63,  // no pacing: as fast as the DMA goes
} dreq_num_t;

#ifdef __cplusplus
}
#endif
