#include "name_hint.h"

#include <algorithm>

#include "quote.h"

namespace lcdsim {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits (insert, delete, replace, swap of neighbours) between a and b, letters compared in
// either case: the optimal string alignment distance.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t & { return d[i * width + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string did_you_mean(std::string_view text, const std::vector<std::string_view> &candidates) {
  // Past this a text is no slip for any name here, and the distance table stays small.
  constexpr std::size_t kLongestName = 64;
  if (text.size() > kLongestName) return "";
  std::string_view best;
  std::size_t best_distance = std::string_view::npos;
  for (std::string_view c : candidates) {
    const std::size_t d = edit_distance(text, c);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  if (best_distance == std::string_view::npos) return "";
  // Only the case, or a third of the letters of the longer of the two: more is another word.
  const std::size_t limit = std::max(text.size(), best.size()) / 3;
  if (best_distance > limit) return "";
  return " (did you mean " + quoted(best) + "?)";
}

}  // namespace lcdsim
