/*
 * Looks names and GPIOs up in sim::wiring::kKeys, scanning it from the front and stopping at the
 * first match, so that table alone decides which keys exist and how they are spelled and ordered.
 */
#include "keys.h"

#include <vector>

#include "board/wiring.h"
#include "name_hint.h"
#include "quote.h"

namespace lcdsim {

std::optional<std::string_view> canonical_key(std::string_view name) {
  for (const auto &key : sim::wiring::kKeys) {
    if (same_ignoring_case(key.name, name)) return key.name;
  }
  return std::nullopt;
}

std::optional<unsigned> find_key(std::string_view name) {
  for (const auto &key : sim::wiring::kKeys) {
    if (same_ignoring_case(key.name, name)) return key.gpio;
  }
  return std::nullopt;
}

std::string unknown_key(std::string_view name) {
  std::vector<std::string_view> names;
  // Gathered from the same table the lookups scan, so a hint can name no key that find_key would
  // refuse.
  for (const auto &key : sim::wiring::kKeys) names.push_back(key.name);
  return "unknown key " + quoted(name) + did_you_mean(name, names) + " (keys: " + key_names() + ")";
}

std::string key_names() {
  std::string names;
  for (const auto &key : sim::wiring::kKeys) {
    if (!names.empty()) names += ' ';
    names += key.name;
  }
  return names;
}

std::string_view key_name(unsigned gpio) {
  for (const auto &key : sim::wiring::kKeys) {
    if (key.gpio == gpio) return key.name;
  }
  return "?";
}

}  // namespace lcdsim
