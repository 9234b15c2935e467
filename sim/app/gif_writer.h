// An animated GIF written as the pictures come, through giflib: the file is never held whole,
// and it appears under its name only once complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "board/time.h"
#include "gif_palette.h"

namespace lcdsim {

// Whether this lcdsim was built with giflib (found at build time).
bool gif_available();

// Pictures of RGB565 colours, each shown from its simulated time to the next one's, as the
// frames of a looping GIF. A frame's delay is the time to the next in centiseconds, counted from
// the start so that the rounding never adds up: a frame from t1 to t2 lasts round(t2 / 10 ms) -
// round(t1 / 10 ms), and the delays together are the whole animation's length, rounded. A
// picture equal to the one before it makes no frame: that one lasts longer. Each frame after the
// first holds only the rectangle of pixels that changed, drawn over the frame before it, in that
// rectangle's own Palette (gif_palette.h): exact when it has at most 256 colours, else its
// median cut. A frame longer than a GIF delay holds (655.35 s) goes on in frames of one
// unchanged pixel. A frame is written once the next one (or the end) gives its delay: the writer
// holds one picture, one pending frame and the palette's tables, whatever the length.
class GifWriter {
 public:
  // The GIF's pictures are width x height. The file is path's temporary until finish(); an
  // error() here means it could not be made.
  GifWriter(std::string path, unsigned width, unsigned height);
  ~GifWriter();
  GifWriter(const GifWriter &) = delete;
  GifWriter &operator=(const GifWriter &) = delete;

  // The picture (width x height colours, rows top first) as shown from t on, t not before the
  // time of the one before. After an error nothing is done.
  void add(sim::Time t, const std::uint16_t *picture);
  // The animation ends at end (not before the last picture's time): writes the frame pending and
  // the file's end, and renames the file into place. Returns "" or the error ("cannot write
  // PATH: reason"); the first call does the work.
  std::string finish(sim::Time end);

  // "" or the first failure; once failed, nothing more is written and finish() leaves no file.
  const std::string &error() const { return error_; }
  // Images written to the file so far (the pending frame is not yet among them).
  std::size_t images() const { return images_; }
  const std::string &path() const { return file_.path(); }

  // GIF delays are centiseconds in 16 bits.
  static constexpr std::uint32_t kMaxDelayCs = 65535;

  struct Gif;  // giflib's handle; defined in gif_writer.cpp

 private:
  struct Frame {
    sim::Time t = 0;
    unsigned left = 0, top = 0, width = 0, height = 0;
    std::vector<hostio::Rgb888> palette;
    std::vector<std::uint8_t> pixels;  // width x height entries of palette
  };
  void write_pending(sim::Time until);
  void put_image(const Frame &frame, std::uint32_t delay_cs);
  void fail(const std::string &why);
  bool out(const std::uint8_t *data, std::size_t length);
  bool flush();

  hostio::AtomicFile file_;
  unsigned width_, height_;
  std::unique_ptr<Gif> gif_;
  std::string buffer_;               // bytes on their way to the file, written a block at a time
  std::vector<std::uint16_t> last_;  // the latest picture
  std::vector<std::uint16_t> rect_;  // its rectangle that changed, row by row
  hostio::Rgb888 corner_;            // what the frames so far show at (0, 0)
  Palette palette_;
  Frame pending_;
  bool has_pending_ = false;
  std::size_t images_ = 0;
  bool finished_ = false;
  std::string error_;
};

}  // namespace lcdsim
