// The --out folder describes one run: what an earlier run of lcdsim wrote there goes first.
#pragma once

#include <string>
#include <string_view>

namespace lcdsim {

// Whether name is one lcdsim writes into --out: frame-*.png, snap-*.png, final*.png or
// report.json.
bool is_run_output(std::string_view name);

// Removes from dir every regular file whose name is_run_output(), and nothing else (not other
// files, folders, links or temporaries). Returns "" or "lcdsim: cannot remove PATH: reason".
std::string remove_earlier_outputs(const std::string &dir);

}  // namespace lcdsim
