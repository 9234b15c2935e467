// The tool's command line, its refusals, its output files and the source text it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "img2array_lib.h"
#include "png_files.h"
#include "png_read.h"

namespace pictures_test {
namespace {

// Replaces every "{dir}" in `text` with `dir`.
std::string in_dir(std::string text, const std::string &dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir);
  }
  return text;
}

std::vector<std::uint8_t> text_bytes(const std::string &s) {
  return {s.begin(), s.end()};
}

// The bytes of each array in a generated source, read back from its hex text.
std::vector<std::vector<std::uint8_t>> arrays_in(const std::string &source) {
  std::vector<std::vector<std::uint8_t>> arrays;
  for (std::size_t at = source.find("] = {"); at != std::string::npos;
       at = source.find("] = {", at)) {
    const std::size_t end = source.find("};", at);
    std::vector<std::uint8_t> bytes;
    for (std::size_t x = source.find("0x", at); x < end; x = source.find("0x", x + 2)) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(source.substr(x + 2, 2), nullptr, 16)));
    }
    arrays.push_back(bytes);
    at = end;
  }
  return arrays;
}

// 41 bytes: a 1 x 1 header, then a text chunk that claims 0x7fffffff bytes and ends at once.
std::vector<std::uint8_t> big_text_chunk_png() {
  std::vector<std::uint8_t> file = png_from_chunks({{"IHDR", rgb8_header(1, 1)}});
  const std::uint8_t claim[] = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'};
  file.insert(file.end(), std::begin(claim), std::end(claim));
  return file;
}

// A colour profile chunk of 2 MiB, over the 1 MiB chunk limit, before the image data.
std::vector<std::uint8_t> big_profile_png() {
  std::vector<std::uint8_t> profile(2u << 20, 0);
  const char name[] = "icc";
  std::copy(name, name + 4, profile.begin());  // the name and its terminator, then the method
  const Bytef pixel[] = {0, 0, 0, 0};          // filter byte, R, G, B
  std::vector<std::uint8_t> idat(64);
  uLongf size = idat.size();
  compress(idat.data(), &size, pixel, sizeof pixel);
  idat.resize(size);
  return png_from_chunks(
      {{"IHDR", rgb8_header(1, 1)}, {"iCCP", profile}, {"IDAT", idat}, {"IEND", {}}});
}

// A compressed text chunk that inflates to 4 MiB of zeros, past the 1 MiB chunk limit: a small
// decompression bomb (4 KiB).
std::vector<std::uint8_t> text_bomb_png() {
  const std::vector<Bytef> zeros(4u << 20, 0);
  std::vector<std::uint8_t> packed(compressBound(zeros.size()));
  uLongf size = packed.size();
  compress2(packed.data(), &size, zeros.data(), zeros.size(), 9);
  std::vector<std::uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  text.insert(text.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  const Bytef pixel[] = {0, 0, 0, 0};
  std::vector<std::uint8_t> idat(64);
  uLongf idat_size = idat.size();
  compress(idat.data(), &idat_size, pixel, sizeof pixel);
  idat.resize(idat_size);
  return png_from_chunks(
      {{"IHDR", rgb8_header(1, 1)}, {"zTXt", text}, {"IDAT", idat}, {"IEND", {}}});
}

// A folder with a few inputs: good.png (2 x 1), text.png (not a PNG), half.png (a PNG cut
// short), badcrc.png (image data with a broken checksum), empty.png (0 x 5 in its header),
// huge.png (16385 x 1 in its header).
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PngSpec good{2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 0, 255}};
    ASSERT_EQ(write_png(dir_ / "good.png", good), "");
    write_bytes(dir_ / "text.png", text_bytes("just some text\n"));
    const std::vector<std::uint8_t> whole = read_bytes(dir_ / "good.png");
    write_bytes(dir_ / "half.png",
                std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    std::vector<std::uint8_t> bad = whole;
    bad[whole.size() - 12 - 1] ^= 0xFF;  // the last byte of the IDAT checksum, before IEND
    write_bytes(dir_ / "badcrc.png", bad);
    write_bytes(dir_ / "empty.png", png_from_chunks({{"IHDR", rgb8_header(0, 5)}, {"IEND", {}}}));
    write_bytes(dir_ / "huge.png",
                png_from_chunks({{"IHDR", rgb8_header(16385, 1)}, {"IEND", {}}}));
    write_bytes(dir_ / "bigtext.png", big_text_chunk_png());
    write_bytes(dir_ / "manypixels.png",
                png_from_chunks({{"IHDR", rgb8_header(16384, 16384)}, {"IEND", {}}}));
    write_bytes(dir_ / "bigprofile.png", big_profile_png());
    static const std::vector<std::uint8_t> bomb = text_bomb_png();  // made once: 4 MiB to pack
    write_bytes(dir_ / "bomb.png", bomb);
  }

  // Runs the tool in this process from `args` (each "{dir}" replaced by the folder).
  int run(const std::vector<std::string> &args) {
    std::vector<std::string> full;
    for (const std::string &a : args) {
      full.push_back(in_dir(a, dir_.path()));
    }
    out_.str("");
    err_.str("");
    return img2array::run(full, out_, err_);
  }

  TempDir dir_;
  std::ostringstream out_, err_;
};

struct RefusalCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // the whole of standard error
};
void PrintTo(const RefusalCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<RefusalCase> refusal_cases() {
  const std::string usage =
      "usage: img2array [--out FILE.cpp] [--header FILE.h] [--size WxH] NAME=IN.png "
      "[NAME=IN.png ...]";
  const std::string size_range = " is not WxH with each 1 to 240\n";
  return {
      {"NoPictures", {"--out", "{dir}/o.cpp"}, "img2array: no pictures given; " + usage + "\n"},
      {"UnknownOption", {"--frob", "a={dir}/good.png"}, "img2array: unknown option '--frob'\n"},
      {"OutWithoutFile", {"a={dir}/good.png", "--out"}, "img2array: --out needs a file name\n"},
      {"HeaderWithoutFile",
       {"--header", "", "a={dir}/good.png"},
       "img2array: --header needs a file name\n"},
      // A second --out (or --header, --size) would silently win over the first.
      {"OutTwice",
       {"--out", "{dir}/o.cpp", "--out", "{dir}/p.cpp", "a={dir}/good.png"},
       "img2array: --out is given twice\n"},
      {"HeaderTwice",
       {"--header", "{dir}/o.h", "a={dir}/good.png", "--header", "{dir}/o.h"},
       "img2array: --header is given twice\n"},
      {"SizeTwice",
       {"--size", "16x16", "--size", "8x8", "a={dir}/good.png"},
       "img2array: --size is given twice\n"},
      {"SizeWithoutValue", {"a={dir}/good.png", "--size"}, "img2array: --size needs a size, WxH\n"},
      {"SizeZero", {"--size", "0x16", "a={dir}/good.png"}, "img2array: --size '0x16'" + size_range},
      {"SizeOverTheGlass",
       {"--size", "16x241", "a={dir}/good.png"},
       "img2array: --size '16x241'" + size_range},
      {"SizeOneNumber",
       {"--size", "16", "a={dir}/good.png"},
       "img2array: --size '16'" + size_range},
      {"SizeNoHeight",
       {"--size", "16x", "a={dir}/good.png"},
       "img2array: --size '16x'" + size_range},
      {"SizeSigned",
       {"--size", "+8x8", "a={dir}/good.png"},
       "img2array: --size '+8x8'" + size_range},
      {"SizeThreeParts",
       {"--size", "8x8x8", "a={dir}/good.png"},
       "img2array: --size '8x8x8'" + size_range},
      {"SizeHuge",
       {"--size", "99999999999x8", "a={dir}/good.png"},
       "img2array: --size '99999999999x8'" + size_range},
      // Writing over an input would destroy it (the picture is read before the write).
      {"OutIsTheInput",
       {"--out", "{dir}/good.png", "a={dir}/good.png"},
       "img2array: --out names the input picture '{dir}/good.png'\n"},
      {"OutIsTheInputByAnotherName",
       {"--out", "{dir}/./good.png", "a={dir}/text.png", "b={dir}/good.png"},
       "img2array: --out names the input picture '{dir}/good.png'\n"},
      {"HeaderIsTheInput",
       {"--out", "{dir}/o.cpp", "--header", "{dir}//good.png", "a={dir}/good.png"},
       "img2array: --header names the input picture '{dir}/good.png'\n"},
      // Paths and arguments are the user's: a message stays one printable line.
      {"ControlCharactersInAPath",
       {"a={dir}/new\nline\x1b[2J.png"},
       "img2array: cannot open {dir}/new\\nline\\x1b[2J.png: No such file or directory\n"},
      {"ControlCharactersInAnOption",
       {"--o\tut", "a={dir}/good.png"},
       "img2array: unknown option '--o\\tut'\n"},
      {"OutAndHeaderSameFile",
       {"--out", "{dir}/o", "--header", "{dir}/o", "a={dir}/good.png"},
       "img2array: --out and --header name the same file '{dir}/o'\n"},
      {"NoEquals", {"{dir}/good.png"}, "img2array: expected NAME=IN.png, got '{dir}/good.png'\n"},
      {"NoFile", {"a="}, "img2array: expected NAME=IN.png, got 'a='\n"},
      {"EmptyName", {"={dir}/good.png"}, "img2array: picture name '' is not a C identifier\n"},
      {"NameStartsWithDigit",
       {"9lives={dir}/good.png"},
       "img2array: picture name '9lives' is not a C identifier\n"},
      {"NameWithDash",
       {"my-pic={dir}/good.png"},
       "img2array: picture name 'my-pic' is not a C identifier\n"},
      {"NameIsKeyword",
       {"int={dir}/good.png"},
       "img2array: picture name 'int' is not a C identifier\n"},
      {"DuplicateName",
       {"pic={dir}/good.png", "pic={dir}/good.png"},
       "img2array: picture name 'pic' is given twice\n"},
      {"MissingFile",
       {"a={dir}/missing.png"},
       "img2array: cannot open {dir}/missing.png: No such file or directory\n"},
      {"FolderInputAborted", {"a={dir}"}, "img2array: cannot read {dir}: Is a directory\n"},
      {"NotPng", {"a={dir}/text.png"}, "img2array: {dir}/text.png is not a PNG file\n"},
      {"CutShort",
       {"a={dir}/half.png"},
       "img2array: {dir}/half.png is a damaged PNG file (file ends early)\n"},
      {"BrokenChecksum",
       {"a={dir}/badcrc.png"},
       "img2array: {dir}/badcrc.png is a damaged PNG file (IDAT: CRC error)\n"},
      {"ZeroWidth",
       {"a={dir}/empty.png"},
       "img2array: {dir}/empty.png is 0 x 5 pixels; pictures must be 1 to 16384 pixels on a "
       "side\n"},
      {"TooWide",
       {"a={dir}/huge.png"},
       "img2array: {dir}/huge.png is 16385 x 1 pixels; pictures must be 1 to 16384 pixels on a "
       "side\n"},
      // Limits: each is refused before anything of its size is allocated.
      {"ChunkClaimsTwoGigabytes",
       {"a={dir}/bigtext.png"},
       "img2array: {dir}/bigtext.png is beyond img2array's limits (tEXt: chunk data is too "
       "large)\n"},
      {"MorePixelsThanTheLimit",
       {"a={dir}/manypixels.png"},
       "img2array: {dir}/manypixels.png is 16384 x 16384 pixels; pictures may have at most "
       "16777216 pixels (4096 x 4096)\n"},
      {"ChunkOverTheLimit",
       {"a={dir}/bigprofile.png"},
       "img2array: {dir}/bigprofile.png is beyond img2array's limits (iCCP: chunk data is too "
       "large)\n"},
      {"DecompressionBomb",
       {"a={dir}/bomb.png"},
       "img2array: {dir}/bomb.png is beyond img2array's limits (zTXt: truncated)\n"},
      {"LaterInputBad",
       {"--out", "{dir}/o.cpp", "a={dir}/good.png", "b={dir}/text.png"},
       "img2array: {dir}/text.png is not a PNG file\n"},
      {"OutFolderMissing",
       {"--out", "{dir}/no/such/o.cpp", "a={dir}/good.png"},
       "img2array: cannot write {dir}/no/such/o.cpp: No such file or directory\n"},
      {"HeaderFolderMissing",
       {"--out", "{dir}/o.cpp", "--header", "{dir}/no/o.h", "a={dir}/good.png"},
       "img2array: cannot write {dir}/no/o.h: No such file or directory\n"},
      {"OutIsAFolder",
       {"--out", "{dir}", "a={dir}/good.png"},
       "img2array: cannot write {dir}: Is a directory\n"},
  };
}

class RefusalTest : public ToolTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal is one line, exit status 2, and leaves the folder as it was: no output file, no
// temporary file, and an existing output untouched.
TEST_P(RefusalTest, ExplainsInOneLineAndWritesNothing) {
  const RefusalCase &c = GetParam();
  const std::string sentinel = "previous contents\n";
  write_bytes(dir_ / "o.cpp", text_bytes(sentinel));
  const std::vector<std::string> before = dir_.names();

  EXPECT_EQ(run(c.args), 2) << c.name;
  EXPECT_EQ(err_.str(), in_dir(c.message, dir_.path())) << c.name;
  EXPECT_EQ(out_.str(), "") << c.name;
  EXPECT_EQ(dir_.names(), before) << c.name;
  EXPECT_EQ(read_bytes(dir_ / "o.cpp"), text_bytes(sentinel)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusalTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto &info) { return info.param.name; });

// Under a 512 MiB address-space cap the crafted files still get their own messages: before the
// limits, the text chunk made libpng allocate 2 GiB and the 16384 x 16384 header 1 GiB.
TEST_F(ToolTest, CraftedFilesAllocateNothingOfTheirClaimedSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the cap allows";
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t cap = rlim_t{512} << 20;
    const struct rlimit limit = {cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(77);
    hostio::RgbImage image;
    const std::string text = hostio::read_png(dir_ / "bigtext.png", &image, "img2array");
    const std::string pixels = hostio::read_png(dir_ / "manypixels.png", &image, "img2array");
    const bool ok = text.find("tEXt: chunk data is too large") != std::string::npos &&
                    pixels.find("at most 16777216 pixels") != std::string::npos;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot set an address-space limit here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST_F(ToolTest, LargestAllowedSideIsAccepted) {
  PngSpec strip{16384, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<unsigned>(16384, 200)};
  ASSERT_EQ(write_png(dir_ / "strip.png", strip), "");
  EXPECT_EQ(run({"--out", "{dir}/o.cpp", "strip={dir}/strip.png"}), 0) << err_.str();
  const std::vector<std::uint8_t> raw = read_bytes(dir_ / "o.cpp");
  const auto arrays = arrays_in(std::string(raw.begin(), raw.end()));
  ASSERT_EQ(arrays.size(), 1u);
  const unsigned grey = img2array::rgb565(200, 200, 200);
  EXPECT_EQ(arrays[0][8] | arrays[0][9] << 8, grey);
}

TEST_F(ToolTest, WritesSourceAndHeaderForEveryPicture) {
  PngSpec blue{3, 3, PNG_COLOR_TYPE_RGB, 8, {}};
  for (int i = 0; i < 9; ++i) {
    blue.samples.insert(blue.samples.end(), {0, 0, 255});
  }
  ASSERT_EQ(write_png(dir_ / "blue.png", blue), "");
  ASSERT_EQ(run({"--out", "{dir}/pics.cpp", "--header", "{dir}/pics.h", "first={dir}/good.png",
                 "second={dir}/blue.png"}),
            0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "");  // with --out, nothing goes to standard output

  const std::vector<std::uint8_t> raw = read_bytes(dir_ / "pics.cpp");
  const std::string source(raw.begin(), raw.end());
  const auto arrays = arrays_in(source);
  ASSERT_EQ(arrays.size(), 2u);
  // good.png is red | blue: the left half of the square is red, the right half blue.
  const std::vector<std::uint8_t> header = {0x01, 0x10, 0xF0, 0x00, 0xF0, 0x00, 0x01, 0x1B};
  for (const auto &a : arrays) {
    ASSERT_EQ(a.size(), 115208u);
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin(), a.begin() + 8), header);
  }
  const auto word = [](const std::vector<std::uint8_t> &a, int x, int y) {
    const std::size_t k = 8 + 2 * (std::size_t(y) * 240 + x);
    return a[k] | a[k + 1] << 8;
  };
  EXPECT_EQ(word(arrays[0], 0, 0), 0xF800);
  EXPECT_EQ(word(arrays[0], 119, 239), 0xF800);
  EXPECT_EQ(word(arrays[0], 120, 0), 0x001F);
  EXPECT_EQ(word(arrays[1], 239, 239), 0x001F);

  EXPECT_NE(source.find("const unsigned char first[115208] = {"), std::string::npos);
  EXPECT_NE(source.find("const unsigned char second[115208] = {"), std::string::npos);
  EXPECT_NE(source.find("extern const unsigned char first[115208];"), std::string::npos);
  EXPECT_EQ(source.find("Generated by tools/img2array from " + dir_.path() + "/good.png and " +
                        dir_.path() + "/blue.png."),
            3u);
  EXPECT_NE(source.find("Do not edit"), std::string::npos);

  const std::vector<std::uint8_t> h = read_bytes(dir_ / "pics.h");
  const std::string header_text(h.begin(), h.end());
  EXPECT_NE(header_text.find("#pragma once"), std::string::npos);
  EXPECT_NE(header_text.find("extern const unsigned char first[115208];"), std::string::npos);
  EXPECT_NE(header_text.find("extern const unsigned char second[115208];"), std::string::npos);
  EXPECT_EQ(header_text.find("= {"), std::string::npos);  // declarations only

  // The files are ordinary files, as open as the umask allows, and nothing else was left behind.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const char *name : {"pics.cpp", "pics.h"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
  }
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"badcrc.png", "bigprofile.png", "bigtext.png", "blue.png",
                                      "bomb.png", "empty.png", "good.png", "half.png", "huge.png",
                                      "manypixels.png", "pics.cpp", "pics.h", "text.png"}));
}

// An icon or sprite: every picture at the --size asked for, its header saying so.
TEST_F(ToolTest, SizeGivesArraysOfThatSize) {
  ASSERT_EQ(run({"--size", "16x8", "--header", "{dir}/icons.h", "--out", "{dir}/icons.cpp",
                 "left={dir}/good.png", "right={dir}/good.png"}),
            0)
      << err_.str();
  const std::vector<std::uint8_t> raw = read_bytes(dir_ / "icons.cpp");
  const std::string source(raw.begin(), raw.end());
  const auto arrays = arrays_in(source);
  ASSERT_EQ(arrays.size(), 2u);
  const std::vector<std::uint8_t> header = {0x01, 0x10, 16, 0x00, 8, 0x00, 0x01, 0x1B};
  for (const auto &a : arrays) {
    ASSERT_EQ(a.size(), 8u + 2 * 16 * 8);
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin(), a.begin() + 8), header);
  }
  // good.png is red | blue, 2 x 1: scaled by 8 it is 16 x 8, nothing cut.
  const auto word = [&arrays](int x, int y) {
    const std::size_t k = 8 + 2 * (std::size_t(y) * 16 + x);
    return arrays[0][k] | arrays[0][k + 1] << 8;
  };
  EXPECT_EQ(word(0, 0), 0xF800);
  EXPECT_EQ(word(7, 7), 0xF800);
  EXPECT_EQ(word(8, 0), 0x001F);
  EXPECT_EQ(word(15, 7), 0x001F);
  EXPECT_NE(source.find("const unsigned char left[264] = {"), std::string::npos);
  const std::vector<std::uint8_t> h = read_bytes(dir_ / "icons.h");
  EXPECT_NE(std::string(h.begin(), h.end()).find("extern const unsigned char right[264];"),
            std::string::npos);
}

// The largest pictures, one after another: each is released before the next is read, so the
// peak is that of one picture however many there are (the C library kept a freed picture's
// buffers and the peak grew by tens of MiB with the second). Measured on the program itself.
TEST_F(ToolTest, ManyLargePicturesPeakAsOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory on purpose";
#else
  // 4096 x 4096 of one colour: a small file that decodes to the largest picture.
  std::vector<std::uint8_t> row(1 + 4096 * 3);
  for (std::size_t i = 1; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i % 3 * 90);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<std::uint8_t> idat(1 << 20);
  z.next_out = idat.data();
  z.avail_out = static_cast<uInt>(idat.size());
  for (int y = 0; y < 4096; ++y) {
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    ASSERT_EQ(deflate(&z, y == 4095 ? Z_FINISH : Z_NO_FLUSH), y == 4095 ? Z_STREAM_END : Z_OK);
    ASSERT_GT(z.avail_out, 0u);
  }
  idat.resize(z.total_out);
  deflateEnd(&z);
  write_bytes(dir_ / "large.png",
              png_from_chunks({{"IHDR", rgb8_header(4096, 4096)}, {"IDAT", idat}, {"IEND", {}}}));

  const auto peak_kib = [this](int pictures) -> long {
    std::vector<std::string> args = {IMG2ARRAY_PATH, "--out", dir_ / "o.cpp"};
    for (int i = 0; i < pictures; ++i) {
      args.push_back("p" + std::to_string(i) + "=" + (dir_ / "large.png"));
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return -1;
    }
    return usage.ru_maxrss;
  };
  const long one = peak_kib(1);
  const long three = peak_kib(3);
  ASSERT_GT(one, 0);
  ASSERT_GT(three, 0);
  EXPECT_LT(three, one + 4 * 1024) << "one picture: " << one << " KiB, three: " << three << " KiB";
  EXPECT_LT(one, long{hostio::kPngMaxMemoryMiB} * 1024);
#endif
}

TEST_F(ToolTest, WithoutOutSourceGoesToStandardOutput) {
  ASSERT_EQ(run({"pic={dir}/good.png"}), 0) << err_.str();
  const auto arrays = arrays_in(out_.str());
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0].size(), 115208u);
}

TEST_F(ToolTest, ReplacesAnExistingOutput) {
  write_bytes(dir_ / "o.cpp", text_bytes("old\n"));
  ASSERT_EQ(run({"--out", "{dir}/o.cpp", "pic={dir}/good.png"}), 0) << err_.str();
  const std::vector<std::uint8_t> raw = read_bytes(dir_ / "o.cpp");
  const auto arrays = arrays_in(std::string(raw.begin(), raw.end()));
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0].size(), 115208u);
}

TEST_F(ToolTest, HelpPrintsUsage) {
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(out_.str().rfind("usage: img2array ", 0), 0u);
  EXPECT_EQ(err_.str(), "");
}

// The text layout: 16 bytes a line in upper-case hex, each line indented by two spaces, the last
// line short when the size is not a multiple of 16.
TEST(Source, SixteenBytesPerLine) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 20; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i * 13));
  }
  const std::string text = img2array::render_source({{"pic", "pic.png", bytes}});
  const std::string body =
      "const unsigned char pic[20] = {\n"
      "  0x00, 0x0D, 0x1A, 0x27, 0x34, 0x41, 0x4E, 0x5B, 0x68, 0x75, 0x82, 0x8F, 0x9C, 0xA9, "
      "0xB6, 0xC3,\n"
      "  0xD0, 0xDD, 0xEA, 0xF7,\n"
      "};\n";
  EXPECT_NE(text.find(body), std::string::npos) << text;
  EXPECT_EQ(arrays_in(text), std::vector<std::vector<std::uint8_t>>{bytes});
}

struct IdentifierCase {
  std::string name;
  std::string text;
  bool ok;
};
void PrintTo(const IdentifierCase &c, std::ostream *os) {
  *os << c.name;
}

class IdentifierTest : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierTest, AcceptsOnlyCIdentifiers) {
  EXPECT_EQ(img2array::is_identifier(GetParam().text), GetParam().ok)
      << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Names, IdentifierTest,
                         ::testing::ValuesIn(std::vector<IdentifierCase>{
                             {"Plain", "gImage_12", true},
                             {"Underscore", "_x", true},
                             {"OneLetter", "Z", true},
                             {"Empty", "", false},
                             {"LeadingDigit", "1a", false},
                             {"Space", "a b", false},
                             {"Dot", "a.b", false},
                             {"NonAscii", "caf\xc3\xa9", false},
                             {"CKeyword", "_Bool", false},
                             {"CppKeyword", "class", false},
                             {"AlternativeToken", "and", false},
                             {"KeywordPrefix", "integer", true},
                         }),
                         [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace pictures_test
