// The logo block against a real Group 3 decoder and encoder (libtiff): the
// block decodes to the envelope that was drawn, and libtiff's own coding of
// that picture, EOLs aligned the same way, is the block up to its RTC.
#include "frame/logo.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace zv::frame {
namespace {

constexpr int kWidth = 1728;
constexpr int kLines = 105;  // of the page
constexpr int kTop = 40;     // first line of the envelope
constexpr int kEnvLines = 26;
constexpr int kLeft = 804;  // first pixel of the envelope
constexpr int kEnvWidth = 120;
constexpr int kFlapLines = 15;  // the flap closes on this line of the envelope

using Raster = std::vector<std::vector<std::uint8_t>>;  // one byte per pixel, 1 = black

void SetG3Fields(TIFF* tif, int lines) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, lines);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, lines);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
}

// Decodes the block as the one strip of a Group 3 TIFF.
Raster Decode(const std::string& file) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  SetG3Fields(tif, kLines);
  EXPECT_EQ(TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(kMailLogo), kMailLogoSize),
            static_cast<tmsize_t>(kMailLogoSize));
  TIFFClose(tif);

  Raster raster;
  tif = TIFFOpen(file.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  std::vector<std::uint8_t> line(kWidth / 8);
  for (int row = 0; row < kLines; ++row) {
    EXPECT_EQ(TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(row), 0), 1) << "line " << row;
    std::vector<std::uint8_t> pixels(kWidth);
    for (int x = 0; x < kWidth; ++x) pixels[x] = (line[x / 8] >> (7 - x % 8)) & 1;
    raster.push_back(pixels);
  }
  TIFFClose(tif);
  return raster;
}

// libtiff's coding of a raster, without RTC.
std::vector<std::uint8_t> Encode(const std::string& file, const Raster& raster) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  SetG3Fields(tif, static_cast<int>(raster.size()));
  TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC);
  std::vector<std::uint8_t> line(kWidth / 8);
  for (std::size_t row = 0; row < raster.size(); ++row) {
    std::fill(line.begin(), line.end(), 0);
    for (int x = 0; x < kWidth; ++x)
      if (raster[row][x]) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    EXPECT_EQ(TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(row), 0), 1);
  }
  TIFFClose(tif);
  tif = TIFFOpen(file.c_str(), "r");
  EXPECT_NE(tif, nullptr);
  tmsize_t size = TIFFRawStripSize(tif, 0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  EXPECT_EQ(TIFFReadRawStrip(tif, 0, bytes.data(), size), size);
  TIFFClose(tif);
  return bytes;
}

int Blacks(const std::vector<std::uint8_t>& line) {
  int n = 0;
  for (std::uint8_t p : line) n += p;
  return n;
}

TEST(MailLogo, DecodesToTheEnvelope) {
  zvtest::ScratchDir dir;
  Raster raster = Decode(dir.host + "/logo.tif");
  ASSERT_EQ(raster.size(), static_cast<std::size_t>(kLines));
  int white_lines = 0;
  for (int row = 0; row < kLines; ++row) {
    const auto& line = raster[row];
    int env = row - kTop;
    int blacks = Blacks(line);
    if (blacks == 0) ++white_lines;
    if (env < 0 || env >= kEnvLines) {
      EXPECT_EQ(blacks, 0) << "line " << row << " outside the envelope";
      continue;
    }
    // Every black pixel lies on the envelope, whose edges are black, and
    // the picture is symmetric.
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
      if (line[x]) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, kLeft) << "line " << row;
    EXPECT_EQ(last, kLeft + kEnvWidth - 1) << "line " << row;
    for (int x = kLeft; x < kLeft + kEnvWidth; ++x)
      EXPECT_EQ(line[x], line[2 * kLeft + kEnvWidth - 1 - x]) << "line " << row << " pixel " << x;
    if (env == 0 || env == kEnvLines - 1) {
      EXPECT_EQ(blacks, kEnvWidth) << "edge line " << row;
    } else if (env < kFlapLines) {
      EXPECT_EQ(blacks, 2 * 2 + 2 * 4) << "flap line " << row;  // two sides, two strokes
    } else if (env == kFlapLines) {
      EXPECT_EQ(blacks, 2 * 2 + 4) << "line " << row << " where the flap closes";
    } else {
      EXPECT_EQ(blacks, 2 * 2) << "side line " << row;
    }
  }
  EXPECT_EQ(white_lines, kLines - kEnvLines);
  // The flap's strokes move towards the middle line by line.
  auto stroke_start = [&](int env) {
    for (int x = kLeft + 2; x < kLeft + kEnvWidth; ++x)
      if (raster[kTop + env][x]) return x;
    return -1;
  };
  for (int env = 2; env <= kFlapLines; ++env)
    EXPECT_GT(stroke_start(env), stroke_start(env - 1)) << "envelope line " << env;
}

TEST(MailLogo, IsLibtiffsCodingOfThePictureWithRtc) {
  zvtest::ScratchDir dir;
  Raster raster = Decode(dir.host + "/logo.tif");
  std::vector<std::uint8_t> coded = Encode(dir.host + "/again.tif", raster);
  ASSERT_LT(coded.size(), kMailLogoSize);
  // The byte with the last line's last bits is the same too: fill and the
  // leading zeros of an EOL are zero bits either way.
  EXPECT_EQ(std::memcmp(coded.data(), kMailLogo, coded.size()), 0);
  // Then the RTC: zero fill up to an EOL that ends on a byte boundary, five
  // more EOLs, and zero bits to the end of the last byte.
  std::string bits;
  for (std::size_t i = coded.size(); i < kMailLogoSize; ++i)
    for (int b = 7; b >= 0; --b) bits += ((kMailLogo[i] >> b) & 1) ? '1' : '0';
  std::string want = std::string(bits.size() - 64 - 1, '0') + "1";
  for (int i = 0; i < 5; ++i) want += "000000000001";
  want += "0000";
  EXPECT_EQ(bits, want);
  EXPECT_GE(bits.size() - 64, 8u);  // a whole byte at least for the first EOL's end
}

}  // namespace
}  // namespace zv::frame
