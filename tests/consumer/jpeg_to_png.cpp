// Opens a JPEG with the I/O component, halves it and saves it as PNG:
//   jpeg_to_png photo.jpg small.png
#include <cstdio>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: jpeg_to_png photo.jpg small.png\n");
    return 2;
  }
  StartImagingLibrary();  // registers the file formats, before any load
  int status = 0;
  {
    TPictoraIO io(nullptr);
    io.LoadFromFile(argv[1]);  // the format is found from the content
    if (io.Aborting) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      status = 1;
    } else {
      TPictoraProc proc(nullptr);
      proc.Image()->Assign(io.Image());
      TVQBitmap small;
      proc.ResampleTo(&small, proc.Image()->GetWidth() / 2, proc.Image()->GetHeight() / 2, rfLanczos3);
      io.SetAttachedBitmap(&small);  // the component now saves this picture
      io.SaveToFile(argv[2]);        // the extension chooses PNG
      if (io.Aborting) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        status = 1;
      } else {
        std::printf("%s: %d x %d\n", argv[2], small.GetWidth(), small.GetHeight());
      }
      io.SetAttachedBitmap(nullptr);
    }
  }
  EndImagingLibrary();
  return status;
}
