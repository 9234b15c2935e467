#include "app_info.h"

#include "option_table.h"

namespace lcdsim {

AppInfo lcdsim_app() {
  return AppInfo{"lcdsim", std::string(lcdsim_version())};
}

std::string version_text(const AppInfo &app) {
  std::string text = app.name;
  if (!app.version.empty()) text += " " + app.version;
  const AppInfo self = lcdsim_app();
  if (app.name != self.name || app.version != self.version) {
    text += " (" + self.name + " " + self.version + ")";
  }
  return text;
}

}  // namespace lcdsim
