// Names for code addresses of this process, for the message of a crash: the function an address
// lies in, read from the symbol table of the file it was loaded from. The firmware's own functions
// are local symbols of the program (its build makes them so), which the dynamic loader does not
// know: only the file's .symtab has them.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct CodeSite {
  std::string object;        // the file's name without its folder ("libc.so.6"), "" for the program
  std::string function;      // demangled, or "" when no symbol holds the address
  std::string mangled;       // the symbol as the file names it, or ""
  std::uint64_t offset = 0;  // from the function's start, or from the file's load address
  bool in_program = false;   // in the main program rather than a shared library
  bool known = false;        // the address is in a file loaded in this process
};

// Where addr is. Not for a signal handler: it reads files and allocates.
CodeSite code_site(std::uintptr_t addr);

}  // namespace sim
