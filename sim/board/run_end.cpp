#include "board/run_end.h"

#include <utility>

#include "board/handover.h"

namespace sim {

void end_run(Ending ending) {
  if (Handover *h = Handover::current()) h->end(std::move(ending));
  if (const auto *e = std::get_if<ProgramExit>(&ending)) throw *e;
  if (const auto *e = std::get_if<Panic>(&ending)) throw *e;
  if (const auto *e = std::get_if<Crashed>(&ending)) throw *e;
  if (const auto *e = std::get_if<ChipReset>(&ending)) throw *e;
  if (std::holds_alternative<RunStopped>(ending)) throw RunStopped{};
  throw RunEnd{};
}

}  // namespace sim
