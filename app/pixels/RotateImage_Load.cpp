// LoadPicture: picture files into 24-bit working bitmaps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "app/pixels/RotateImage.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/PictureTooLarge.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"

namespace {

enum class TPictureKind { None, Bmp, Jpg, Ico, Metafile };

// Only the last three letters count: the dot before them is not checked.
TPictureKind KindOf(const std::string& fileName) {
  if (fileName.size() < 3) return TPictureKind::None;
  std::string tail = fileName.substr(fileName.size() - 3);
  for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (tail == "BMP") return TPictureKind::Bmp;
  if (tail == "JPG") return TPictureKind::Jpg;
  if (tail == "ICO") return TPictureKind::Ico;
  if (tail == "EMF" || tail == "WMF") return TPictureKind::Metafile;
  return TPictureKind::None;
}

// Sizes the bitmap to the graphic, white, and draws the graphic at (0, 0).
void DrawOnWhite(TBitmap& bitmap, TGraphic& graphic) {
  bitmap.SetSize(graphic.Width(), graphic.Height());
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, graphic.Width(), graphic.Height()});
  canvas->Draw(0, 0, &graphic);
}

// Opens a file the way the JPEG class does: a regular file whose first
// bytes look like a JPEG.
class TJpegFile : public TJPEGImage {
 public:
  using TJPEGImage::OpenPictureFile;
};

// Decodes straight into the bitmap's own rows while reading the file in
// blocks: neither the whole compressed file nor a second copy of the pixels
// is ever held.
// True when the file ended before the picture did.
bool LoadJpeg(TBitmap& bitmap, const std::string& fileName, std::uint64_t maxPixels) {
  std::unique_ptr<TStream> file = TJpegFile().OpenPictureFile(fileName);
  TStream* stream = file.get();
  const TJpegReader read = [stream](std::uint8_t* buffer, std::size_t count) {
    const std::int64_t got = stream->Read(buffer, std::int64_t(count));
    if (got < 0) throw EReadError("Cannot read the picture file");
    return std::size_t(got);
  };
  TJpegDecodeOptions options;
  // The working picture is 24-bit: grey files are decoded as such.
  options.Colour = true;
  // The pixel rule from the frame header, before any scan is read; within
  // it, libjpeg's work area is whatever such a picture needs: a progressive
  // file keeps 16-bit coefficients of up to four components (8 bytes a
  // pixel), plus row padding.
  options.MaxPixels = maxPixels;
  options.MaxBytes = maxPixels * 8 + (std::uint64_t(16) << 20);
  // The scans' work is bound as the imaging library's reader binds it.
  options.MaxBlockVisits = VQResourceBudget().MaxJpegBlockVisits;
  const std::int64_t left = stream->Size() - stream->Position();
  if (left > 0) options.ReaderBytes = std::uint64_t(left);
  return DecodeJpegInto(read, options, [&bitmap, maxPixels](int width, int height, int bitCount) {
           if (std::uint64_t(width) * std::uint64_t(height) > maxPixels)
             throw EPictureTooLarge("JPEG image is larger than the picture budget");
           return NewJpegTarget(bitmap, width, height, bitCount);
         }).DataEnded;
}

// The errno value when the file cannot be opened for reading or its first
// byte cannot be read, else 0: the readers' own streams give no reason.
int LoadPictureReadError(const std::string& fileName) {
  int fd;
  do {
    fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  char first;
  ssize_t got;
  do {
    got = ::read(fd, &first, 1);
  } while (got < 0 && errno == EINTR);
  const int error = got < 0 ? errno : 0;
  ::close(fd);
  return error;
}

}  // namespace

std::unique_ptr<TBitmap> LoadPicture(const std::string& fileName) {
  return LoadPicture(fileName, DefaultPictureBudget / 3);
}

std::unique_ptr<TBitmap> LoadPicture(const std::string& fileName, std::uint64_t maxPixels) {
  return LoadPicture(fileName, maxPixels, nullptr);
}

std::unique_ptr<TBitmap> LoadPicture(const std::string& fileName, TPictureLoadNotes* notes) {
  return LoadPicture(fileName, DefaultPictureBudget / 3, nullptr, notes);
}

std::unique_ptr<TBitmap> LoadPicture(const std::string& fileName, std::uint64_t maxPixels, TPictureRefusal* why,
                                     TPictureLoadNotes* notes, int* readError) {
  TPictureRefusal ignored;
  TPictureRefusal& refusal = why ? *why : ignored;
  refusal = TPictureRefusal::None;
  if (readError) *readError = 0;
  // Every kind ends as 24 bits: that is what the budget must hold.
  maxPixels = std::min(maxPixels, DefaultPictureBudget / 3);
  if (notes) *notes = {};
  bool truncated = false, incomplete = false, cut = false;
  try {
    if (!FileExists(fileName)) {
      // A folder on the way the user may not search hides the file: it is
      // there, but cannot be read.
      struct stat st;
      const bool denied = !fileName.empty() && ::stat(fileName.c_str(), &st) != 0 && errno == EACCES;
      refusal = denied ? TPictureRefusal::Unreadable : TPictureRefusal::Missing;
      if (denied && readError) *readError = EACCES;
      return nullptr;
    }
    const TPictureKind kind = KindOf(fileName);
    if (kind == TPictureKind::None) {
      refusal = TPictureRefusal::UnknownKind;
      return nullptr;
    }
    // A file the user may not read is not a damaged one: the readers below
    // would only say they got no picture.
    if (const int error = LoadPictureReadError(fileName)) {
      refusal = TPictureRefusal::Unreadable;
      if (readError) *readError = error;
      return nullptr;
    }
    refusal = TPictureRefusal::Damaged;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    switch (kind) {
      case TPictureKind::Bmp:
        bitmap->LoadFromFile(fileName, TBmpReadLimits{maxPixels * 3, maxPixels});
        break;
      case TPictureKind::Jpg:
        truncated = LoadJpeg(*bitmap, fileName, maxPixels);
        break;
      case TPictureKind::Ico: {
        TIcon icon;
        icon.LoadFromFile(fileName);
        if (std::uint64_t(icon.Width()) * std::uint64_t(icon.Height()) > maxPixels) {
          refusal = TPictureRefusal::TooLarge;
          return nullptr;
        }
        DrawOnWhite(*bitmap, icon);
        break;
      }
      case TPictureKind::Metafile: {
        TMetafile metafile;
        // Drawing may touch the largest picture taken three times over:
        // the player's own bound at the wizard's limit, less below it.
        metafile.MaxDrawPixels = std::min(TMetafile::DefaultMaxDrawPixels, maxPixels * 3);
        metafile.LoadFromFile(fileName);
        if (std::uint64_t(metafile.Width()) * std::uint64_t(metafile.Height()) > maxPixels) {
          refusal = TPictureRefusal::TooLarge;
          return nullptr;
        }
        DrawOnWhite(*bitmap, metafile);
        incomplete = metafile.DrawCut();
        cut = metafile.DataCut();
        break;
      }
      case TPictureKind::None:
        return nullptr;
    }
    if (bitmap->Empty()) return nullptr;
    bitmap->SetPixelFormat(pf24bit);
    if (notes) {
      notes->Truncated = truncated;
      notes->Incomplete = incomplete;
      notes->Cut = cut;
    }
    refusal = TPictureRefusal::None;
    return bitmap;
  } catch (const EPictureTooLarge&) {
    refusal = TPictureRefusal::TooLarge;
    return nullptr;
  } catch (const EOutOfMemory&) {
    refusal = TPictureRefusal::TooLarge;
    return nullptr;
  } catch (const std::bad_alloc&) {
    refusal = TPictureRefusal::TooLarge;
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}
