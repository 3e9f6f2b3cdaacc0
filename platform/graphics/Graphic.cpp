/*
 * Supplies the behaviour shared by all graphics: file loading behind a signature check, saving
 * through the safe-save helper, and the modified flag with its change event. Subclasses provide
 * the stream reader and writer and may narrow CanLoad.
 */
#include "platform/graphics/Graphic.h"

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/files/Streams.h"

bool TGraphic::CanLoad(const std::uint8_t*, std::size_t) const { return true; }

std::unique_ptr<TStream> TGraphic::OpenPictureFile(const std::string& fileName) const {
  auto file = std::make_unique<TRegularFileStream>(fileName, fmShareCompat);
  std::uint8_t head[SignatureBytes];
  // A short file yields fewer than SignatureBytes, and a negative count is treated as none, so
  // CanLoad sees only the bytes actually read.
  const std::int64_t got = file->Read(head, std::int64_t(sizeof head));
  if (!CanLoad(head, std::size_t(got < 0 ? 0 : got)))
    throw EInvalidGraphic("File \"" + fileName + "\" is not in the " + ClassName() + " format");
  // Rewinds so the class's reader sees the whole file, signature included.
  file->SetPosition(0);
  return file;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> file = OpenPictureFile(fileName);
  LoadFromStream(*file);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  SafeSaveFile(fileName, [this](TStream& out) { SaveToStream(out); });
}

void TGraphic::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  Changed();
}

void TGraphic::SetModified(bool m) {
  // Setting the flag fires OnChange through Changed; clearing it notifies no one.
  if (m)
    Changed();
  else
    modified_ = false;
}

void TGraphic::Changed() {
  modified_ = true;
  if (OnChange) OnChange(this);
}
