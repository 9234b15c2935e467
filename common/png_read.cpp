#include "png_read.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hostio {
namespace {

// libpng reports errors by longjmp. Everything it jumps over is its own code and the callbacks
// below, and the functions that call setjmp hold only trivially destructible locals, so no C++
// object is ever skipped by the jump.
struct ReadState {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t pos;
  char message[160];
  std::size_t allocated;  // what libpng holds now, within kPngMaxLibpngBytes
  bool over_budget;
};

// libpng's allocations, counted against kPngMaxLibpngBytes. Each block carries its size in front.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

png_voidp on_png_malloc(png_structp png, png_alloc_size_t size) {
  auto *state = static_cast<ReadState *>(png_get_mem_ptr(png));
  if (size > kPngMaxLibpngBytes - state->allocated) {
    state->over_budget = true;
    return nullptr;  // libpng then stops with its "out of memory" error
  }
  auto *block = static_cast<unsigned char *>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  state->allocated += size;
  return block + kBlockHeader;
}

void on_png_free(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  auto *state = static_cast<ReadState *>(png_get_mem_ptr(png));
  unsigned char *block = static_cast<unsigned char *>(ptr) - kBlockHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  state->allocated -= size;
  std::free(block);
}

void on_png_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<ReadState *>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

// How libpng words a limit of ours being reached (set below, or the memory budget).
bool is_limit_message(const char *message) {
  // "truncated": a compressed text or profile inflated past the chunk limit (a bomb).
  return std::strstr(message, "too large") != nullptr ||
         std::strstr(message, "exceeds") != nullptr || std::strstr(message, "memory") != nullptr ||
         std::strstr(message, "truncated") != nullptr;
}

// libpng drops an ancillary chunk over a limit with a warning; that is refused, so the message
// says which limit. Other warnings (odd colour profiles, stray chunks) do not stop a picture
// from being usable.
void on_png_warning(png_structp png, png_const_charp message) {
  if (message != nullptr && is_limit_message(message)) png_error(png, message);
}

void on_png_read(png_structp png, png_bytep dest, png_size_t length) {
  auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
  if (length > state->size - state->pos) {
    png_error(png, "file ends early");
  }
  std::memcpy(dest, state->data + state->pos, length);
  state->pos += length;
}

// Reads the header and sets up the transforms that turn every kind of PNG into 8-bit RGBA, but a
// palette picture into one index per byte: libpng's own expansion reads an index past the
// palette as black, and such a file is refused instead.
bool read_info(png_structp png, png_infop info, bool *palette) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_info(png, info);
  *palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (*palette) {
    png_set_packing(png);
  } else {
    png_set_expand(png);  // grey below 8 bits to 8, a transparent colour to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// The rows, then the chunks after them up to the end chunk, which a complete file has.
bool read_rows(png_structp png, png_bytepp rows, ReadState *state, bool *at_end) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  *at_end = true;
  png_read_end(png, nullptr);
  // A file ends with its end chunk: bytes after it are no part of a picture.
  if (state->pos != state->size) {
    std::snprintf(state->message, sizeof state->message, "%zu bytes after its end chunk",
                  state->size - state->pos);
    return false;
  }
  return true;
}

// A palette picture's entries, with their alpha from a transparency chunk (opaque past its end).
// Returns how many there are.
unsigned palette_of(png_structp png, png_infop info, std::uint8_t (*colours)[4]) {
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) == 0 || count < 0) count = 0;
  png_bytep alpha = nullptr;
  int alphas = 0;
  if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) == 0 || alpha == nullptr) alphas = 0;
  count = std::min(count, 256);
  for (int i = 0; i < count; ++i) {
    colours[i][0] = entries[i].red;
    colours[i][1] = entries[i].green;
    colours[i][2] = entries[i].blue;
    colours[i][3] = i < alphas ? alpha[i] : 0xFF;
  }
  return static_cast<unsigned>(count);
}

std::uint32_t big_endian32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string damaged(const std::string &path, const char *message, std::string_view owner) {
  // libpng quotes chunk names and bytes from the file: keep the message one printable line.
  std::string line =
      path + (is_limit_message(message) ? " is beyond " + std::string(owner) + "'s limits ("
                                        : std::string(" is a damaged PNG file ("));
  for (const char *p = message; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    line += c < 0x20 || c >= 0x7F ? '?' : static_cast<char>(c);
  }
  return line + ")";
}

std::string over_budget(const std::string &path, std::string_view owner) {
  return path + " needs more than " + std::to_string(kPngMaxLibpngBytes >> 20) +
         " MiB to decode (" + std::string(owner) + "'s limit)";
}

std::string decode(const std::string &path, const std::vector<std::uint8_t> &file, RgbImage *out,
                   std::string_view owner) {
  static constexpr std::size_t kSignature = 8;
  if (file.size() < kSignature || png_sig_cmp(file.data(), 0, kSignature) != 0) {
    return path + " is not a PNG file";
  }
  // The size is checked from the first chunk's bytes, before libpng sees the file, so that an
  // empty or huge picture gets its own message and nothing is allocated for it.
  static constexpr std::size_t kIhdrEnd = kSignature + 8 + 8;
  if (file.size() < kIhdrEnd || std::memcmp(file.data() + kSignature + 4, "IHDR", 4) != 0) {
    return path + " is a damaged PNG file (no image header)";
  }
  const std::uint32_t width = big_endian32(file.data() + kSignature + 8);
  const std::uint32_t height = big_endian32(file.data() + kSignature + 12);
  if (width < 1 || height < 1 || width > kPngMaxSide || height > kPngMaxSide) {
    return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; pictures must be 1 to " + std::to_string(kPngMaxSide) + " pixels on a side";
  }
  if (std::size_t{width} * height > kPngMaxPixels) {
    return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; pictures may have at most " + std::to_string(kPngMaxPixels) +
           " pixels (4096 x 4096)";
  }

  ReadState state{file.data(), file.size(), 0, {0}, 0, false};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, on_png_error,
                                             on_png_warning, &state, on_png_malloc, on_png_free);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return path + ": out of memory";
  }
  png_set_read_fn(png, &state, on_png_read);
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
  png_set_chunk_cache_max(png, 1000);  // text, sPLT and unknown chunks kept

  std::string error;
  bool palette = false;
  bool at_end = false;
  std::vector<std::uint8_t> samples;  // RGBA, or one palette index, per pixel
  std::vector<png_bytep> rows;
  std::uint8_t colours[256][4];  // a palette picture's entries as RGBA
  unsigned palette_size = 0;
  if (!read_info(png, info, &palette)) {
    error = state.over_budget ? over_budget(path, owner) : damaged(path, state.message, owner);
  } else if (const unsigned channels = palette ? 1 : 4;
             png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
             png_get_channels(png, info) != channels || png_get_bit_depth(png, info) != 8 ||
             png_get_rowbytes(png, info) != std::size_t{width} * channels) {
    error = path + ": unexpected pixel layout after decoding";
  } else {
    try {
      samples.resize(std::size_t{width} * height * channels);
      rows.resize(height);
    } catch (const std::bad_alloc &) {
      error = path + ": out of memory";
    }
    if (error.empty()) {
      for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = samples.data() + std::size_t{y} * width * channels;
      }
      if (!read_rows(png, rows.data(), &state, &at_end)) {
        // Running out of bytes after the rows: the end chunk is missing.
        if (at_end && std::strcmp(state.message, "file ends early") == 0) {
          std::snprintf(state.message, sizeof state.message, "no end chunk");
        }
        error = state.over_budget ? over_budget(path, owner) : damaged(path, state.message, owner);
      }
    }
    if (error.empty() && palette) palette_size = palette_of(png, info, colours);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!error.empty()) {
    return error;
  }

  const std::size_t n = std::size_t{width} * height;
  if (palette) {
    // libpng leaves the indices unchecked; one past the palette would show as black.
    const std::uint8_t top = *std::max_element(samples.begin(), samples.end());
    if (top >= palette_size) {
      return path + " is a damaged PNG file (palette index " + std::to_string(top) + " past its " +
             std::to_string(palette_size) + " entries)";
    }
  }
  // Over black: a transparent pixel shows the unlit panel.
  *out = RgbImage(width, height);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t *rgba = palette ? colours[samples[i]] : &samples[i * 4];
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      out->rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[c] * a + 127) / 255);
    }
  }
  return "";
}

// A file descriptor, closed on every path out.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Whole files; from a FIFO, what its writer writes until it closes it, waiting for one without
// blocking: a stop (stop() true) ends the wait.
bool read_file(const std::string &path, std::vector<std::uint8_t> *data, std::string_view owner,
               const std::function<bool()> &stop, std::string *error) {
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // A folder opens like a file but cannot be read as one.
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = "cannot read " + path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    return false;
  }
  // A FIFO reads as ended until a writer has come: it is read once poll says there is
  // something (data, or a writer that came and went).
  const bool waits = !S_ISREG(st.st_mode);
  constexpr int kLookEveryMs = 50;
  std::uint8_t buffer[65536];
  for (;;) {
    if (waits) {
      pollfd p{file.fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kLookEveryMs);
      if (ready < 0 && errno != EINTR) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
      }
      if (ready <= 0) {
        if (stop && stop()) {
          *error = "stopped reading " + path + ": nothing wrote it to its end";
          return false;
        }
        continue;
      }
    }
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      *error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    const auto got = static_cast<std::size_t>(n);
    if (got > kPngMaxFileBytes - data->size()) {
      *error = path + " is larger than " + std::to_string(kPngMaxFileBytes >> 20) + " MiB (" +
               std::string(owner) + "'s limit)";
      return false;
    }
    data->insert(data->end(), buffer, buffer + got);
  }
}

}  // namespace

std::string decode_png(const std::string &path, const std::vector<std::uint8_t> &file,
                       RgbImage *out, std::string_view owner) {
  *out = RgbImage{};
  std::string error = decode(path, file, out, owner);
  if (!error.empty()) *out = RgbImage{};
  return error;
}

std::string read_png(const std::string &path, RgbImage *out, std::string_view owner,
                     const std::function<bool()> &stop) {
  *out = RgbImage{};
  std::vector<std::uint8_t> file;
  std::string error;
  if (!read_file(path, &file, owner, stop, &error)) return error;
  return decode_png(path, file, out, owner);
}

}  // namespace hostio
