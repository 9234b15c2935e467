// Quoting of user-supplied text (paths, arguments) in the host programs' messages.
#pragma once

#include <string>
#include <string_view>

namespace hostio {

// text with every control character and DEL written as an escape (\n, \r, \t, else \xHH),
// so that a message holding it stays one line of printable text.
std::string escaped(std::string_view text);

// escaped(text) in single quotes.
std::string quoted(std::string_view text);

}  // namespace hostio
