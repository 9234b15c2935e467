// The --out folder describes one run: what an earlier run of lcdsim wrote there goes first, and
// what lcdsim writes there replaces whatever entry has the name, never writing through it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rgb_image.h"

namespace lcdsim {

// Whether name is one lcdsim writes into --out whatever the run: frame-*.png, snap-*.png,
// final*.png or report.json.
bool is_run_output(std::string_view name);

// The files an earlier run's report.json (its text) lists as written: its frames and its
// snapshots, in the order listed. Names that are not plain entries of the folder (with a '/',
// a NUL, "." or "..") are left out, and so is everything of a report that cannot be read.
std::vector<std::string> listed_outputs(std::string_view report);

// Removes from dir every entry whose name is_run_output() or that dir's report.json lists, if it
// is a regular file or a symbolic link (the link, never what it points to); nothing else (other
// files, folders, FIFOs, devices, temporaries) and never an entry that is one of the files keep
// names (an input of this run, such as --expect-png, may live in the folder). Returns "" or
// "lcdsim: cannot remove PATH: reason".
std::string remove_earlier_outputs(const std::string &dir,
                                   const std::vector<std::string> &keep = {});

// Every file a run writes, known before it starts.
struct RunOutputs {
  std::string dir;  // --out DIR; "" for none
  // The names the run writes in dir (final.png, report.json, the snapshots, ...); besides them,
  // frame-NNN.png and expect-T.diff.png, whose numbers and times come with the run.
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> named;  // (option, path): --trace FILE, ...
};

// Why one of the outputs cannot be written, found before the run rather than at its first
// write: a name that is a folder, or one too long for its file system (with room for the
// temporary it is written under first). "" or one line, "lcdsim: cannot write PATH: reason".
std::string check_output_names(const RunOutputs &outputs);

// A file, whatever names it.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId &other) const { return dev == other.dev && ino == other.ino; }
};

// The regular file path leads to (through links), if any.
std::optional<FileId> regular_file_id(const std::string &path);

// The files the outputs that exist now would replace, each with how a message names the output
// ("--trace PATH", or the entry's path): the entry each names, whatever it is (a link there is
// replaced, never followed; a device is written in place, and is no input's file). An input
// whose file (through its links) is one of these would be lost.
std::vector<std::pair<FileId, std::string>> output_files(const RunOutputs &outputs);

// Writes data, or picture as a PNG (hostio::kFastPng: a run writes many), as the file `name` of
// the output folder dir ("": the current folder), atomically. Whatever entry has that name (a link,
// a FIFO, a device) is replaced, never opened. Returns "" or "cannot write PATH: reason".
std::string write_output(const std::string &dir, const std::string &name, std::string_view data);
std::string write_output_png(const std::string &dir, const std::string &name,
                             const hostio::RgbImage &picture);
// The same, encoding into *png (its capacity reused), where the bytes stay for the caller.
std::string write_output_png(const std::string &dir, const std::string &name,
                             const hostio::RgbImage &picture, std::vector<std::uint8_t> *png);

}  // namespace lcdsim
