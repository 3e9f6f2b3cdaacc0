// Feeds arbitrary files to the history's reader, which reads its own 24-bit
// files row band by row band straight into a bitmap: whatever it reads must
// be exactly what the picture loader makes of the same file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main/uMain_History.h"
#include "app/pixels/RotateImage.h"
#include "tests/fuzz/FuzzTarget.h"

LUMIQA_FUZZ_TARGET(historyfile) {
  static const std::string name = "/tmp/lumiqa-fuzz-historyfile-" + std::to_string(::getpid()) + ".bmp";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::unique_ptr<TBitmap> read = TStepHistory::ReadPicture(name);
  const std::unique_ptr<TBitmap> loaded = read ? LoadPicture(name) : nullptr;
  std::remove(name.c_str());
  if (!read) return 0;
  if (read->Empty() || read->PixelFormat() != pf24bit || !loaded) std::abort();
  if (loaded->Width() != read->Width() || loaded->Height() != read->Height()) std::abort();
  for (int y = 0; y < read->Height(); ++y)
    if (std::memcmp(static_cast<const TBitmap&>(*read).ScanLine(y), static_cast<const TBitmap&>(*loaded).ScanLine(y),
                    std::size_t(read->Width()) * 3) != 0)
      std::abort();
  return 0;
}
