// GIF files as the tests look at them: read whole with giflib's DGifSlurp, each frame drawn over
// the ones before it as a viewer draws them.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace testsupport {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle the frame holds
  int delay_cs = 0;
  int disposal = 0;
  int colour_table = 0;        // entries of the colour table it uses
  hostio::RgbImage rect;       // its own pixels
  hostio::RgbImage shown;      // the picture once it is drawn
  std::uint64_t start_cs = 0;  // the delays of the frames before it
};

struct DecodedGif {
  std::string error;    // empty when read
  std::string version;  // the header: "GIF89a"
  int width = 0, height = 0;
  bool loops_for_ever = false;  // a NETSCAPE2.0 block with loop count 0
  std::vector<GifFrame> frames;

  std::uint64_t total_cs() const {
    return frames.empty() ? 0 : frames.back().start_cs + frames.back().delay_cs;
  }
  // The frame shown at cs centiseconds from the start (the last one from its start on).
  const GifFrame *at(std::uint64_t cs) const {
    const GifFrame *found = nullptr;
    for (const GifFrame &f : frames) {
      if (f.start_cs <= cs) found = &f;
    }
    return found;
  }
};

inline bool loop_block(const SavedImage &image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock &app = image.ExtensionBlocks[i];
    const ExtensionBlock &sub = image.ExtensionBlocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.Function == CONTINUE_EXT_FUNC_CODE &&
        sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0) {
      return true;
    }
  }
  return false;
}

inline DecodedGif read_gif(const std::string &path) {
  DecodedGif out;
  int code = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) {
    out.error = std::string("cannot open: ") + GifErrorString(code);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    out.error = std::string("cannot read: ") + GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return out;
  }
  // The header as written (giflib's DGifGetGifVersion says what it has seen, not that).
  char header[7] = {};
  if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(header, 1, 6, f) != 6) header[0] = '\0';
    std::fclose(f);
  }
  out.version = header;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.loops_for_ever = gif->ImageCount > 0 && loop_block(gif->SavedImages[0]);
  hostio::RgbImage shown(static_cast<unsigned>(out.width), static_cast<unsigned>(out.height));
  std::uint64_t start = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    const GifImageDesc &d = image.ImageDesc;
    GifFrame f;
    f.left = d.Left;
    f.top = d.Top;
    f.width = d.Width;
    f.height = d.Height;
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      f.delay_cs = control.DelayTime;
      f.disposal = control.DisposalMode;
    }
    const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    f.colour_table = map != nullptr ? map->ColorCount : 0;
    f.rect = hostio::RgbImage(static_cast<unsigned>(d.Width), static_cast<unsigned>(d.Height));
    for (int y = 0; y < d.Height && map != nullptr; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int entry = image.RasterBits[y * d.Width + x];
        const GifColorType c = map->Colors[entry < map->ColorCount ? entry : 0];
        const hostio::Rgb888 rgb{c.Red, c.Green, c.Blue};
        f.rect.set(static_cast<unsigned>(x), static_cast<unsigned>(y), rgb);
        if (d.Left + x < out.width && d.Top + y < out.height) {
          shown.set(static_cast<unsigned>(d.Left + x), static_cast<unsigned>(d.Top + y), rgb);
        }
      }
    }
    f.shown = shown;
    f.start_cs = start;
    start += static_cast<std::uint64_t>(f.delay_cs);
    out.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &code);
  return out;
}

// The w x h part of picture whose top-left pixel is (x, y).
inline hostio::RgbImage crop(const hostio::RgbImage &picture, int x, int y, int w, int h) {
  hostio::RgbImage out(static_cast<unsigned>(w), static_cast<unsigned>(h));
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      out.set(static_cast<unsigned>(xx), static_cast<unsigned>(yy),
              picture.at(static_cast<unsigned>(x + xx), static_cast<unsigned>(y + yy)));
    }
  }
  return out;
}

}  // namespace testsupport
