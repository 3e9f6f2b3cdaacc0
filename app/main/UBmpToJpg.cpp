/*
 * Saves a bitmap as a JPEG or a 24-bit BMP and turns whatever a failed save raised into a reason
 * the user can read. Each save first refuses a missing or empty picture, then runs inside Guarded.
 * Guarded catches any exception and returns false, and writes the reason when error is not null.
 */
#include "app/main/UBmpToJpg.h"

#include <algorithm>
#include <cerrno>

#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/files/Streams.h"

// Groups errno values by what the user can do about them; 0 or any code not listed gives the
// general message.
std::string SaveFailureReason(int errorCode) {
  switch (errorCode) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "磁盘空间不足。";
    case EACCES:
    case EPERM:
    case EROFS: return "没有写入该位置的权限。";
    case EISDIR: return "目标不是普通文件。";
    case ENOENT:
    case ENOTDIR: return "目标文件夹不存在。";
    case ENAMETOOLONG:
    case EINVAL: return "文件名无效。";
    case EIO: return "磁盘读写错误。";
    default: return "无法写入文件。";
  }
}

std::string SaveFailureReason(const std::exception& e) {
  // Only ESaveError carries an error code; either kind of out-of-memory gets its own message, and
  // anything else gets the general one.
  if (const auto* save = dynamic_cast<const ESaveError*>(&e)) return SaveFailureReason(save->ErrorCode());
  if (dynamic_cast<const EOutOfMemory*>(&e) || dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足。";
  return SaveFailureReason(0);
}

namespace {

// Runs one save; false with the reason when it raises.
template <typename Save>
bool Guarded(std::string* error, Save save) {
  try {
    save();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = SaveFailureReason(e);
  } catch (...) {
    if (error) *error = SaveFailureReason(0);
  }
  return false;
}

}  // namespace

bool SaveAsJpeg(TBitmap* picture, const std::string& fileName, int quality, std::string* error) {
  if (!picture || picture->Empty()) {
    if (error) *error = "没有可保存的图片。";
    return false;
  }
  return Guarded(error, [&] {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    // Quality is clamped to 1..100, so 0 becomes 1 and 120 becomes 100.
    jpeg.CompressionQuality = std::clamp(quality, 1, 100);
    // The file takes the bytes as the bands are compressed: at the highest
    // quality a photo's file runs to a third of its pixels: never held whole.
    SafeSaveFile(fileName, [&jpeg](TStream& out) { jpeg.CompressTo(out); });
  });
}

bool SavePictureAsBmp(TBitmap* picture, const std::string& fileName, std::string* error) {
  if (!picture || picture->Empty()) {
    if (error) *error = "没有可保存的图片。";
    return false;
  }
  return Guarded(error, [&] {
    // Changes the caller's bitmap to 24 bits per pixel before writing, and it stays that way after
    // the save.
    picture->SetPixelFormat(pf24bit);
    picture->SaveToFile(fileName);
  });
}
