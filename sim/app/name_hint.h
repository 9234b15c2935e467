// "Did you mean" hints for a name that is not one of a list (options, keys, script verbs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lcdsim {

// Whether a and b are the same name, letters compared in either case.
bool same_ignoring_case(std::string_view a, std::string_view b);

// " (did you mean 'X'?)" naming the candidate closest to `text` when it is near enough to be a
// slip: only the case, or at most a third of its letters wrong (a swap of two neighbours
// counting as one); "" otherwise, so that a short name never hints at another ("-u" is no
// slip for "-h").
std::string did_you_mean(std::string_view text, const std::vector<std::string_view> &candidates);

}  // namespace lcdsim
