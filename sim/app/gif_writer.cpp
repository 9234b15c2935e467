#include "gif_writer.h"

#include <algorithm>
#include <utility>

#ifdef LCDSIM_HAVE_GIF
#include <gif_lib.h>
#endif

namespace lcdsim {

namespace {

constexpr sim::Time kNsPerCs = 10'000'000;
// Bytes gathered before each write to the file: giflib hands them over a few at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Centiseconds from the start of the animation to t, rounded: a frame's delay is the difference
// of its ends', so the rounding of one is never added to the next.
std::uint64_t centiseconds(sim::Time t) {
  return (t + kNsPerCs / 2) / kNsPerCs;
}

}  // namespace

#ifdef LCDSIM_HAVE_GIF

bool gif_available() {
  return true;
}

struct GifWriter::Gif {
  GifFileType *file = nullptr;

  // giflib's output: into the writer's block, 0 (giflib's write error) once the file failed.
  static int output(GifFileType *gif, const GifByteType *data, int length) {
    auto *writer = static_cast<GifWriter *>(gif->UserData);
    return writer->out(data, static_cast<std::size_t>(length)) ? length : 0;
  }
};

GifWriter::GifWriter(std::string path, unsigned width, unsigned height)
    : file_(std::move(path)), width_(width), height_(height), gif_(std::make_unique<Gif>()) {
  if (!file_.error().empty()) {
    error_ = file_.error();
    return;
  }
  int code = 0;
  gif_->file = EGifOpen(this, &Gif::output, &code);
  if (gif_->file == nullptr) {
    fail("cannot write " + file_.path() + ": " + GifErrorString(code));
    return;
  }
  GifFileType *gif = gif_->file;
  // Written before the frames' extensions are known, so giflib is told they come: GIF89a.
  EGifSetGifVersion(gif, true);
  static const GifByteType kLoopApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForEver[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
  if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, nullptr) ==
          GIF_ERROR ||
      EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopApp, kLoopApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopForEver, kLoopForEver) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR) {
    fail("cannot write " + file_.path() + ": " + GifErrorString(gif->Error));
  }
}

GifWriter::~GifWriter() {
  // Frees giflib's handle; an unfinished file's temporary goes with file_.
  if (gif_ && gif_->file != nullptr) EGifCloseFile(gif_->file, nullptr);
}

void GifWriter::put_image(const Frame &frame, std::uint32_t delay_cs) {
  if (!error_.empty()) return;
  GifFileType *gif = gif_->file;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(delay_cs);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t extension_bytes = EGifGCBToExtension(&control, extension);
  // A colour table holds a power of two entries, at least 2.
  std::size_t size = 2;
  while (size < frame.palette.size()) size *= 2;
  std::vector<GifColorType> colours(size, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < frame.palette.size(); ++i) {
    colours[i] = GifColorType{frame.palette[i].r, frame.palette[i].g, frame.palette[i].b};
  }
  ColorMapObject *map = GifMakeMapObject(static_cast<int>(size), colours.data());
  if (map == nullptr) {
    fail("cannot write " + file_.path() + ": " + GifErrorString(E_GIF_ERR_NOT_ENOUGH_MEM));
    return;
  }
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_bytes),
                             extension) != GIF_ERROR &&
            EGifPutImageDesc(gif, static_cast<int>(frame.left), static_cast<int>(frame.top),
                             static_cast<int>(frame.width), static_cast<int>(frame.height), false,
                             map) != GIF_ERROR;
  GifFreeMapObject(map);
  // giflib takes the rows as writable, though it only reads them.
  std::vector<GifPixelType> row(frame.width);
  for (unsigned y = 0; ok && y < frame.height; ++y) {
    std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * frame.width),
                frame.width, row.begin());
    ok = EGifPutLine(gif, row.data(), static_cast<int>(frame.width)) != GIF_ERROR;
  }
  if (!ok) {
    fail("cannot write " + file_.path() + ": " + GifErrorString(gif->Error));
    return;
  }
  ++images_;
}

std::string GifWriter::finish(sim::Time end) {
  if (finished_) return error_;
  finished_ = true;
  if (has_pending_) write_pending(end);
  if (!error_.empty()) return error_;
  GifFileType *gif = gif_->file;
  gif_->file = nullptr;
  int code = 0;
  if (EGifCloseFile(gif, &code) == GIF_ERROR) {
    fail("cannot write " + file_.path() + ": " + GifErrorString(code));
  }
  if (error_.empty() && flush()) {
    const std::string committed = file_.commit();
    if (!committed.empty()) fail(committed);
  }
  return error_;
}

#else  // no giflib

bool gif_available() {
  return false;
}

struct GifWriter::Gif {};

GifWriter::GifWriter(std::string path, unsigned width, unsigned height)
    : file_(std::move(path)), width_(width), height_(height) {
  fail("this lcdsim was built without giflib: --record is not available");
}

GifWriter::~GifWriter() = default;

void GifWriter::put_image(const Frame &, std::uint32_t) {}

std::string GifWriter::finish(sim::Time) {
  finished_ = true;
  return error_;
}

#endif

void GifWriter::fail(const std::string &why) {
  if (error_.empty()) error_ = why;
}

bool GifWriter::out(const std::uint8_t *data, std::size_t length) {
  if (!error_.empty()) return false;
  buffer_.append(reinterpret_cast<const char *>(data), length);
  return buffer_.size() < kBlockBytes || flush();
}

bool GifWriter::flush() {
  if (!error_.empty()) return false;
  const bool written = file_.write(buffer_);
  buffer_.clear();
  if (!written) fail(file_.error());
  return written;
}

void GifWriter::add(sim::Time t, const std::uint16_t *picture) {
  if (!error_.empty() || finished_) return;
  const std::size_t n = std::size_t{width_} * height_;
  // The rectangle that changed: all of the first picture.
  unsigned x0 = 0, y0 = 0, x1 = width_, y1 = height_;
  if (!last_.empty()) {
    x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    for (unsigned y = 0; y < height_; ++y) {
      const std::uint16_t *row = picture + std::size_t{y} * width_;
      const std::uint16_t *before = last_.data() + std::size_t{y} * width_;
      if (std::equal(row, row + width_, before)) continue;
      unsigned left = 0, right = width_;
      while (row[left] == before[left]) ++left;
      while (row[right - 1] == before[right - 1]) --right;
      x0 = std::min(x0, left);
      x1 = std::max(x1, right);
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
    if (x0 >= x1) return;  // the same picture: the frame before lasts on
  }
  last_.assign(picture, picture + n);
  if (has_pending_) write_pending(std::max(t, pending_.t));
  if (!error_.empty()) return;
  pending_.t = t;
  pending_.left = x0;
  pending_.top = y0;
  pending_.width = x1 - x0;
  pending_.height = y1 - y0;
  rect_.clear();
  for (unsigned y = y0; y < y1; ++y) {
    const std::uint16_t *row = picture + std::size_t{y} * width_;
    rect_.insert(rect_.end(), row + x0, row + x1);
  }
  palette_.choose(rect_.data(), rect_.size());
  pending_.palette = palette_.entries();
  pending_.pixels.resize(rect_.size());
  for (std::size_t i = 0; i < rect_.size(); ++i) pending_.pixels[i] = palette_.index(rect_[i]);
  if (x0 == 0 && y0 == 0) corner_ = pending_.palette[pending_.pixels[0]];
  has_pending_ = true;
}

void GifWriter::write_pending(sim::Time until) {
  has_pending_ = false;
  std::uint64_t delay = centiseconds(std::max(until, pending_.t)) - centiseconds(pending_.t);
  std::uint64_t part = std::min<std::uint64_t>(delay, kMaxDelayCs);
  put_image(pending_, static_cast<std::uint32_t>(part));
  // Longer than a delay holds: one pixel drawn again as it is, for the rest.
  Frame same;
  same.width = same.height = 1;
  same.palette = {corner_};
  same.pixels = {0};
  for (delay -= part; delay > 0 && error_.empty(); delay -= part) {
    part = std::min<std::uint64_t>(delay, kMaxDelayCs);
    put_image(same, static_cast<std::uint32_t>(part));
  }
}

}  // namespace lcdsim
