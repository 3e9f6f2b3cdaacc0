// Writes the hostile pictures that the load measurements use: small files
// that claim huge pictures or cost a pass per scan.
//   make_hostile FOLDER
// grey13000.jpg      greyscale baseline JPEG claiming 13000 x 13000, with
//                    the data of its first rows only
// rle12000x14000.bmp 8-bit run-length BMP of 12000 x 14000, a few runs
// prog999_8192.jpg   progressive JPEG of 999 scans, 8192 x 8192, flat
// prog999_13000.jpg  the same at 13000 x 13000
// smooth380_3000.jpg one colour at 3000 x 2000 in 380 scans of a few bytes
//                    (each AC coefficient of each component alone, then
//                    refined by a bit): a legitimate file that costs a pass
//                    per scan
// smooth380_6000.jpg the same at 6000 x 4000
// gradient380_3000.jpg a smooth gradient at 3000 x 2000, quality 75, in the
//                    same 380 scans
// pages*.tif, pages*.dcx  many pages sharing the data of one, which a store
//                    of thumbnails keeps small but each decodes whole
//                    (tests/support/HostileFrames.h)
// and the small claims of tests/support/HostileFiles.h (GIF, TIFF, PNG,
// progressive JPEG, WMF), as the fuzz seeds keep them.
// libjpeg is used directly: the project's encoder has no scan scripts, and
// this tool is not part of the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tests/support/HostileChunks.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileFrames.h"

namespace {

// A compressor writing to f with libjpeg's defaults for the size given.
void StartJpeg(jpeg_compress_struct& c, jpeg_error_mgr& err, FILE* f, int width, int height, bool grey) {
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
}

// claimHeight > height: only height rows are coded, and the frame header
// claims claimHeight; the decoder fills the rest, as it does for any file
// that ends early.
bool WriteJpeg(const std::string& name, int width, int height, bool grey, bool progressive999, int claimHeight = 0) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  StartJpeg(c, err, f, width, height, grey);
  jpeg_set_quality(&c, 90, TRUE);
  std::vector<jpeg_scan_info> scans;
  if (progressive999) {
    // DC of all three components in one scan, then each of the 63 AC
    // coefficients of each component alone, first at Al 4 or 5 and refined
    // down to 0 (5 or 6 scans each): 1 + 189 * 5 + 53 = 999.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    int extra = 53;
    for (int comp = 0; comp < 3; ++comp)
      for (int k = 1; k <= 63; ++k) {
        const int al = extra-- > 0 ? 5 : 4;
        scans.push_back({1, {comp, 0, 0, 0}, k, k, 0, al});
        for (int a = al; a > 0; --a) scans.push_back({1, {comp, 0, 0, 0}, k, k, a, a - 1});
      }
    c.scan_info = scans.data();
    c.num_scans = int(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(c.input_components), 128);
  JSAMPROW rows[1] = {row.data()};
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (claimHeight > height) {
    // The frame header's height sits 5 bytes into SOF0 (FF C0).
    std::fflush(f);
    std::vector<std::uint8_t> all;
    std::fseek(f, 0, SEEK_END);
    all.resize(std::size_t(std::ftell(f)));
    std::fclose(f);
    f = std::fopen(name.c_str(), "rb");
    if (!f || std::fread(all.data(), 1, all.size(), f) != all.size()) return false;
    std::fclose(f);
    for (std::size_t i = 0; i + 6 < all.size(); ++i)
      if (all[i] == 0xFF && all[i + 1] == 0xC0) {
        all[i + 5] = std::uint8_t(claimHeight >> 8);
        all[i + 6] = std::uint8_t(claimHeight);
        break;
      }
    // Without the end marker, as a cut file would be.
    if (all.size() >= 2) all.resize(all.size() - 2);
    f = std::fopen(name.c_str(), "wb");
    if (!f || std::fwrite(all.data(), 1, all.size(), f) != all.size()) return false;
    height = claimHeight;
  }
  std::fclose(f);
  std::printf("%s: %d x %d, %zu scans\n", name.c_str(), width, height, scans.empty() ? std::size_t(1) : scans.size());
  return true;
}

// One colour, or a gradient across and down, at 4:2:0 in 380 scans.
bool WriteSmoothJpeg380(const std::string& name, int width, int height, bool gradient, int quality) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  StartJpeg(c, err, f, width, height, false);
  jpeg_set_quality(&c, quality, TRUE);
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2, 0}, 0, 0, 0, 1}, {3, {0, 1, 2, 0}, 0, 0, 1, 0}};
  for (int comp = 0; comp < 3; ++comp)
    for (int k = 1; k <= 63; ++k) {
      scans.push_back({1, {comp, 0, 0, 0}, k, k, 0, 1});
      scans.push_back({1, {comp, 0, 0, 0}, k, k, 1, 0});
    }
  c.scan_info = scans.data();
  c.num_scans = int(scans.size());
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  JSAMPROW rows[1] = {row.data()};
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      JSAMPLE* p = &row[std::size_t(x) * 3];
      p[0] = JSAMPLE(gradient ? x * 255 / (width - 1) : 90);
      p[1] = JSAMPLE(gradient ? y * 255 / (height - 1) : 140);
      p[2] = JSAMPLE(gradient ? 255 - (x + y) * 255 / (width + height - 2) : 200);
    }
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  const long size = std::ftell(f);
  std::fclose(f);
  std::printf("%s: %d x %d, %zu scans, %ld bytes\n", name.c_str(), width, height, scans.size(), size);
  return size > 0;
}

bool WriteRleBmp(const std::string& name, int width, int height) {
  hostile::Bytes data;
  // A few runs, then the end of the bitmap: the rest stays colour 0.
  for (int i = 0; i < 200; ++i) {
    data.push_back(255);
    data.push_back(std::uint8_t(i));
  }
  data.push_back(0);
  data.push_back(1);
  const hostile::Bytes b = hostile::Rle8Bmp(width, height, data);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  std::fclose(f);
  std::printf("%s: %d x %d, %zu bytes\n", name.c_str(), width, height, b.size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = WriteJpeg(dir + "grey13000.jpg", 13000, 8, true, false, 13000);
  ok = WriteRleBmp(dir + "rle12000x14000.bmp", 12000, 14000) && ok;
  ok = WriteJpeg(dir + "prog999_8192.jpg", 8192, 8192, false, true) && ok;
  ok = WriteJpeg(dir + "prog999_13000.jpg", 13000, 13000, false, true) && ok;
  ok = WriteSmoothJpeg380(dir + "smooth380_3000.jpg", 3000, 2000, false, 75) && ok;
  ok = WriteSmoothJpeg380(dir + "smooth380_6000.jpg", 6000, 4000, false, 75) && ok;
  ok = WriteSmoothJpeg380(dir + "gradient380_3000.jpg", 3000, 2000, true, 75) && ok;
  const std::pair<const char*, hostile::Bytes> small[] = {
      {"hostile_frame16384.gif", hostile::Gif(16384, 16384, 16384, 16384)},
      {"hostile_frame10000.gif", hostile::Gif(10000, 10000, 10000, 10000)},
      {"hostile_screen65304.gif", hostile::Gif(65304, 0, 1, 4096, 2)},
      {"hostile_strip10000.tif", hostile::Tiff(10000, 10000)},
      {"hostile_stored10000.png", hostile::Png(10000, 10000)},
      {"hostile_prog10000.jpg", hostile::ProgressiveJpeg(10000, 10000)},
      {"hostile_prog13000.jpg", hostile::ProgressiveJpeg(13000, 13000)},
      {"hostile_box.wmf", hostile::Wmf(32000, 32000)},
      {"pages1000_10000.tif", hostile::TiffPagesSharingOneStrip(1000, 10000, 10000)},
      {"pages20_10000.tif", hostile::TiffPagesSharingOneStrip(20, 10000, 10000)},
      {"pages1000_10000_1bit.tif", hostile::TiffPagesSharingOneStrip(1000, 10000, 10000, 1)},
      {"pages65535_800x600.tif", hostile::TiffPagesSharingOneStrip(65535, 800, 600)},
      {"pages300_800x600.tif", hostile::TiffPagesSharingOneStrip(300, 800, 600)},
      {"pages1024_10000_1bit.dcx", hostile::DcxRepeated(hostile::PcxWhite(10000, 10000), 1024)},
  };
  for (const auto& [name, bytes] : small) {
    FILE* f = std::fopen((dir + name).c_str(), "wb");
    ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && ok;
    if (f) std::fclose(f);
  }
  return ok ? 0 : 1;
}
