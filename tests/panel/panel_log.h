// Keeps what a panel reports to its listeners: the commands with their parameters, the pixel
// streams and, when asked, every bus byte with its framing. The panel keeps none of this itself.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/panel.h"

namespace paneltest {

// One byte on the panel's bus.
struct BusByteRecord {
  sim::Time t = 0;
  std::uint8_t value = 0;
  bool dc = false;        // data/command level when the byte started
  bool received = false;  // chip select low and the controller out of reset
};

class PanelLog : public sim::PanelListener {
 public:
  explicit PanelLog(sim::Panel &panel) : panel_(panel) { panel_.add_listener(this); }
  ~PanelLog() override { panel_.remove_listener(this); }
  PanelLog(const PanelLog &) = delete;
  PanelLog &operator=(const PanelLog &) = delete;

  void on_bus_bytes(const sim::SpiWrite &w, bool dc, bool received) override {
    if (!record_bytes) return;
    for (std::size_t i = 0; i < w.len; ++i) bytes.push_back({w.start(i), w.data[i], dc, received});
  }
  void on_command(const sim::CommandRecord &c) override { commands.push_back(c); }
  void on_stream(const sim::PixelStream &s) override { streams.push_back(s); }

  bool record_bytes = false;  // bytes are many: kept only when asked
  std::vector<sim::CommandRecord> commands;
  std::vector<sim::PixelStream> streams;
  std::vector<BusByteRecord> bytes;

 private:
  sim::Panel &panel_;
};

}  // namespace paneltest
