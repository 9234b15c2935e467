// The board's keys by name, as options, scripts and messages write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lcdsim {

// The GPIO of the key called name in any case ("A", "a", "up", "UP", "Select", ...), or nothing.
std::optional<unsigned> find_key(std::string_view name);

// The key's own name as sim::wiring::kKeys spells it, found in any case, or nothing.
std::optional<std::string_view> canonical_key(std::string_view name);

// "unknown key 'K' (did you mean ...?) (keys: ...)": the message for a name that is no key.
std::string unknown_key(std::string_view name);

// "A B X Y up down left right select start L R": for messages and help.
std::string key_names();

// The key's name as sim::wiring::kKeys spells it, by its GPIO ("?" for no key's).
std::string_view key_name(unsigned gpio);

}  // namespace lcdsim
