#include "window_keys.h"

#include <algorithm>
#include <string>

namespace lcdsim {

namespace {

struct Binding {
  std::int32_t keycode;  // lower case for letters
  const char *host_key;  // as the help text names it
  const char *key;       // a name from sim::wiring::kKeys; null: see action
  KeyAction::Kind action = KeyAction::Kind::Press;
};

// Letters are the keys' own names; q and w sit over the arrows' left hand like L and R.
constexpr Binding kBindings[] = {
    {hostkey::kUp, "Up", "up"},
    {hostkey::kDown, "Down", "down"},
    {hostkey::kLeft, "Left", "left"},
    {hostkey::kRight, "Right", "right"},
    {'a', "a", "A"},
    {'b', "b", "B"},
    {'x', "x", "X"},
    {'y', "y", "Y"},
    {'l', "l", "L"},
    {'q', "q", "L"},
    {'r', "r", "R"},
    {'w', "w", "R"},
    {hostkey::kReturn, "Return", "start"},
    {hostkey::kKeypadEnter, "keypad Enter", "start"},
    {hostkey::kBackspace, "BackSpace", "select"},
    {hostkey::kTab, "Tab", "select"},
    {hostkey::kEscape, "Escape", nullptr, KeyAction::Kind::Quit},
    {hostkey::kF12, "F12", nullptr, KeyAction::Kind::Screenshot},
    {hostkey::kF2, "F2", nullptr, KeyAction::Kind::Console},
};

constexpr bool bindings_name_keys() {
  for (const Binding &b : kBindings) {
    if ((b.key == nullptr) != (b.action != KeyAction::Kind::Press)) return false;
    if (b.key != nullptr && key_index(b.key) == kKeyCount) return false;
  }
  return true;
}
static_assert(bindings_name_keys(), "a key binding names no board key");

}  // namespace

KeyAction action_for_key(std::int32_t keycode) {
  if (keycode >= 'A' && keycode <= 'Z') keycode += 'a' - 'A';
  for (const Binding &b : kBindings) {
    if (b.keycode != keycode) continue;
    if (b.key == nullptr) return KeyAction{b.action, 0};
    return KeyAction{KeyAction::Kind::Press, key_index(b.key)};
  }
  return KeyAction{};
}

std::string key_bindings_help() {
  std::string text;
  auto line = [&text](std::string host, std::string_view what) {
    host.resize(std::max<std::size_t>(host.size() + 2, 26), ' ');
    text += "  " + host + std::string(what) + "\n";
  };
  for (const sim::wiring::Key &key : sim::wiring::kKeys) {
    std::string host;
    for (const Binding &b : kBindings) {
      if (b.key == nullptr || key.name != b.key) continue;
      host += (host.empty() ? "" : " or ") + std::string(b.host_key);
    }
    line(host, key.name);
  }
  for (const Binding &b : kBindings) {
    if (b.action == KeyAction::Kind::Quit)
      line(b.host_key, "ends the run, as closing the window does");
    if (b.action == KeyAction::Kind::Console) {
      line(b.host_key, "types into the console instead, and back to the keys (below)");
    }
    if (b.action == KeyAction::Kind::Screenshot) {
      line(b.host_key, "writes the window as screenshot-NNN.png (into --out DIR, if given)");
    }
  }
  line("mouse", "press and hold a key's button on the board");
  return text;
}

}  // namespace lcdsim
