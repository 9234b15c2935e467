// Who an lcdsim is: the app it runs, under the name and version lcd_board_add_firmware gives it.
#pragma once

#include <string>

namespace lcdsim {

struct AppInfo {
  std::string name;     // the executable's name: HOST_NAME, else the firmware's NAME
  std::string version;  // VERSION, else the calling project's version; "" when neither is set
};

// lcdsim itself: the demo's runner, and what a runner built without an app of its own says.
AppInfo lcdsim_app();

// What --version prints, without the newline: the app's name and version, then, for an app that
// is not lcdsim itself, the simulator's ("snake 0.2 (lcdsim 0.1)"); "lcdsim 0.1" for lcdsim. An
// app without a version is its name alone.
std::string version_text(const AppInfo &app);

}  // namespace lcdsim
