#include "runner/faults.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "board/handover.h"
#include "runner/symbols.h"

namespace sim {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Room for the handler and the unwinder under it (and a sanitizer's own handler code).
constexpr std::size_t kAltStackBytes = 256 * 1024;

// What a fault on a thread that runs no firmware goes on to: the handlers from before ours.
struct sigaction g_before[NSIG];
std::terminate_handler g_terminate_before = nullptr;

// The firmware thread's record, and how deep in the handler it is (a fault inside the handler,
// while it walks a broken stack, records the first fault without the walk).
struct ThreadFaults {
  FaultRecord *record = nullptr;
  int depth = 0;
  int signo = 0;
  int code = 0;
  std::uintptr_t address = 0;
  std::uintptr_t pc = 0;
};
thread_local ThreadFaults t_faults;

std::uintptr_t pc_of(void *context) {
  const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// The faulting thread never runs again: the runner's thread has the board from now on.
[[noreturn]] void park_here() {
  sigset_t all;
  sigfillset(&all);
  for (;;) sigsuspend(&all);
}

// Only async-signal-safe calls here. backtrace() has loaded what it needs at install time.
extern "C" void on_fault(int signo, siginfo_t *info, void *context) {
  ThreadFaults &t = t_faults;
  if (t.record == nullptr) {
    // lcdsim's own fault: the handler from before takes it, as if ours had never been there.
    ::sigaction(signo, &g_before[signo], nullptr);
    if (info->si_code <= 0) ::raise(signo);  // sent (raise, abort, kill): sent again
    return;                                  // a fault: the instruction faults again
  }
  if (t.depth++ == 0) {
    t.signo = signo;
    t.code = info->si_code;
    t.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    t.pc = pc_of(context);
    void *frames[FaultRecord::kFrames];
    const int count = ::backtrace(frames, FaultRecord::kFrames);
    t.record->record(t.signo, t.code, t.address, t.pc, frames, count);
  } else if (t.depth == 2) {
    t.record->record(t.signo, t.code, t.address, t.pc, nullptr, 0);
  }
  park_here();
}

const char *signal_name(int signo) {
  switch (signo) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "a signal";
  }
}

std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// The simulator's own code and the C++ runtime: a crash there is told by the firmware's
// function nearest to it.
bool simulator_code(const std::string &mangled) {
  static constexpr std::string_view kOwn[] = {
      "_ZN3sim",        "_ZNK3sim",        "_ZZN3sim",     "_ZZNK3sim",  "_ZN6lcdsim",
      "_ZNK6lcdsim",    "_ZZN6lcdsim",     "_ZZNK6lcdsim", "_ZN6hostio", "_ZNK6hostio",
      "_ZNSt",          "_ZNKSt",          "_ZSt",         "_ZZNSt",     "_ZN9__gnu_cxx",
      "_ZNK9__gnu_cxx", "_ZN10__cxxabiv1", "__cxa",        "_Unwind",    "__gxx"};
  for (std::string_view own : kOwn) {
    if (std::string_view(mangled).substr(0, own.size()) == own) return true;
  }
  return false;
}

std::string site_text(const CodeSite &s, std::uintptr_t addr) {
  if (!s.function.empty()) return s.in_program ? s.function : s.function + " (" + s.object + ")";
  if (!s.known) return hex(addr);
  return (s.in_program ? "" : s.object + "+") + hex(s.offset);
}

// Return addresses point just past their calls: each is looked up one byte before.
void append_callers(std::vector<std::uintptr_t> &chain, void *const *frames, int count) {
  for (int i = 0; i < count; ++i) {
    const auto ra = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (ra != 0) chain.push_back(ra - 1);
  }
}

// " in F" for the innermost of the code addresses (innermost first) that is the firmware's (not
// the simulator's, not a library's), followed by " (at G)" for the first address when that is
// elsewhere and `exact` (it is where the fault was); " at G" when none is the firmware's.
std::string where(const std::vector<std::uintptr_t> &chain, bool exact) {
  if (chain.empty()) return "";
  const CodeSite at = code_site(chain.front());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const CodeSite s = i == 0 ? at : code_site(chain[i]);
    if (!s.in_program || s.function.empty() || simulator_code(s.mangled)) continue;
    std::string text = " in " + s.function;
    if (i > 0 && exact) text += " (at " + site_text(at, chain.front()) + ")";
    return text;
  }
  return exact ? " at " + site_text(at, chain.front()) : "";
}

[[noreturn]] void on_terminate() {
  Handover *h = Handover::current();
  if (t_faults.record != nullptr && h != nullptr) {
    // No signal handler: the walk and the names may allocate.
    void *frames[FaultRecord::kFrames];
    const int count = ::backtrace(frames, FaultRecord::kFrames);
    std::vector<std::uintptr_t> chain;
    append_callers(chain, frames, count);
    h->end(Crashed{Handover::uncaught(std::current_exception(), "") + where(chain, false)});
  }
  if (g_terminate_before != nullptr) g_terminate_before();
  std::abort();
}

void install_handlers() {
  static const bool installed = [] {
    // backtrace's first call loads the unwinder, which may allocate: not in a handler.
    void *warm[2];
    ::backtrace(warm, 2);
    for (int signo : kFaultSignals) {
      struct sigaction action {};
      action.sa_sigaction = on_fault;
      sigemptyset(&action.sa_mask);
      // SA_NODEFER: a fault inside the handler comes back to it rather than killing the process.
      action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
      ::sigaction(signo, &action, &g_before[signo]);
    }
    g_terminate_before = std::set_terminate(on_terminate);
    return true;
  }();
  (void)installed;
}

}  // namespace

void FaultRecord::record(int signo, int code, std::uintptr_t address, std::uintptr_t pc,
                         void *const *frames, int count) {
  code_ = code;
  address_ = address;
  pc_ = pc;
  frame_count_ = count < 0 ? 0 : (count > kFrames ? kFrames : count);
  for (int i = 0; i < frame_count_; ++i) frames_[i] = frames[i];
  signo_.store(signo, std::memory_order_release);
}

std::string FaultRecord::describe() const {
  const int signo = this->signo();
  std::string text = signal_name(signo);
  // A page past the stack's end, or within the reach of one large frame below it.
  constexpr std::uintptr_t kPage = 4096, kReach = 1 << 20;
  const bool sent = code_ <= 0;
  if (signo == SIGABRT) {
    text += " (abort)";
  } else if (sent) {
    text += " (raised)";
  } else if (signo == SIGSEGV && stack_low_ != 0 && address_ < stack_low_ + kPage &&
             address_ + kReach >= stack_low_) {
    text += " (stack overflow)";
  } else if (signo == SIGSEGV || signo == SIGBUS) {
    text += " (bad address " + hex(address_) + ")";
  } else if (signo == SIGFPE) {
    text += code_ == FPE_INTDIV   ? " (integer division by zero)"
            : code_ == FPE_INTOVF ? " (integer overflow)"
                                  : " (arithmetic fault)";
  } else if (signo == SIGILL) {
    text += " (illegal instruction)";
  }
  // The faulting instruction, then its callers: the frames under the handler after the
  // signal's own frame (the one at the pc).
  std::vector<std::uintptr_t> chain;
  int first = 0;
  if (pc_ != 0) {
    chain.push_back(pc_);
    for (int i = 0; i < frame_count_; ++i) {
      if (reinterpret_cast<std::uintptr_t>(frames_[i]) == pc_) first = i + 1;
    }
  }
  append_callers(chain, frames_ + first, frame_count_ - first);
  return text + where(chain, pc_ != 0);
}

FirmwareFaults::FirmwareFaults(FaultRecord &record) : alt_stack_(new char[kAltStackBytes]) {
  install_handlers();
  stack_t own{};
  own.ss_sp = alt_stack_.get();
  own.ss_size = kAltStackBytes;
  ::sigaltstack(&own, &before_);
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    void *low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attr, &low, &size) == 0) {
      record.set_stack_low(reinterpret_cast<std::uintptr_t>(low));
    }
    ::pthread_attr_destroy(&attr);
  }
  t_faults = ThreadFaults{};
  t_faults.record = &record;
}

FirmwareFaults::~FirmwareFaults() {
  t_faults.record = nullptr;
  // Whatever stack was there before comes back (a sanitizer's, which it frees itself).
  ::sigaltstack(&before_, nullptr);
}

}  // namespace sim
