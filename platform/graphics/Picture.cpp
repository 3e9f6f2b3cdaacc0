/*
 * Holds at most one graphic and routes loading and saving to it, choosing the graphic class from a
 * file's extension or from a stream's first bytes. A process-wide registry, built on first use,
 * maps lower-case extensions to a description and a factory; LoadFromFile, SupportsExtension and
 * GraphicFilter read it, and the static Register and Unregister calls edit it. Every change of the
 * held graphic goes through Take, which also forwards the graphic's own OnChange to the picture's,
 * so both editing the graphic in place and replacing it notify listeners.
 */
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <cctype>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/PictureTooLarge.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace {

struct TFormat {
  // Stored without a leading dot; Find compares it against a lowered, dot-stripped key.
  std::string Extension;  // lower case
  std::string Description;
  TGraphicFactory Factory;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<TFormat>& Formats() {
  // Built once on the first call; the order of entries is the order in which Find searches and
  // GraphicFilter lists them.
  static std::vector<TFormat> formats = [] {
    auto bmp = [] { return std::unique_ptr<TGraphic>(new TBitmap); };
    auto jpg = [] { return std::unique_ptr<TGraphic>(new TJPEGImage); };
    auto ico = [] { return std::unique_ptr<TGraphic>(new TIcon); };
    auto mf = [] { return std::unique_ptr<TGraphic>(new TMetafile); };
    return std::vector<TFormat>{
        {"bmp", "Bitmaps", bmp},        {"jpg", "JPEG Image File", jpg}, {"jpeg", "JPEG Image File", jpg},
        {"jpe", "JPEG Image File", jpg}, {"jfif", "JPEG Image File", jpg}, {"ico", "Icons", ico},
        {"cur", "Cursors", ico},        {"emf", "Enhanced Metafiles", mf}, {"wmf", "Metafiles", mf},
    };
  }();
  return formats;
}

TFormat* Find(const std::string& extension) {
  std::string ext = Lower(extension);
  // ".JPG" and "jpg" both find the jpg entry.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (TFormat& f : Formats())
    if (f.Extension == ext) return &f;
  return nullptr;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> g) {
  graphic_ = std::move(g);
  if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
  // Changed fires even when the picture goes from empty to empty.
  Changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
  if (!graphic) {
    Take(nullptr);
    return;
  }
  // Assigning the held graphic to itself does nothing and fires no OnChange.
  if (graphic == graphic_.get()) return;
  // The copy is built before Take, so a failing Assign leaves the current graphic in place.
  std::unique_ptr<TGraphic> copy = graphic->NewSameKind();
  copy->Assign(graphic);
  Take(std::move(copy));
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> graphic) { Take(std::move(graphic)); }

TBitmap* TPicture::Bitmap() {
  // Any other held kind is discarded, not converted: a picture holding a JPEG returns a new empty
  // bitmap here.
  if (!dynamic_cast<TBitmap*>(graphic_.get())) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(graphic_.get())) Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::size_t dot = fileName.find_last_of('.');
  std::size_t slash = fileName.find_last_of('/');
  // The extension is what follows the last dot, but only when that dot comes after the last slash:
  // "dir.v2/photo" gives "", and "a/b.JPG" gives "JPG", which Find lowers.
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : fileName.substr(dot + 1);
  TFormat* f = Find(ext);
  if (!f) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g = f->Factory();
  // The new graphic loads before Take, so a failed load keeps the previous graphic and fires no
  // OnChange.
  g->LoadFromFile(fileName);
  Take(std::move(g));
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (!graphic_) throw EInvalidGraphicOperation("The picture is empty");
  graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromStream(TStream& source) {
  // A pipe or a decompressing stream is read into memory to tell its kind:
  // as much as the largest kind takes (a bitmap), each kind checking its own.
  TSeekableSource seekable(source, BmpMostStreamBytes({}));
  if (!seekable.Fits()) throw EPictureTooLarge("Picture stream is too large");
  TStream& stream = seekable.Stream();
  std::uint8_t sig[4] = {0, 0, 0, 0};
  std::int64_t start = stream.Position();
  std::int64_t got = stream.Read(sig, 4);
  // The position is restored after peeking, so the chosen graphic reads from the start, signature
  // included.
  stream.SetPosition(start);
  std::unique_ptr<TGraphic> g;
  if (got >= 2 && sig[0] == 'B' && sig[1] == 'M')
    g = std::make_unique<TBitmap>();
  else if (got >= 2 && sig[0] == 0xFF && sig[1] == 0xD8)
    g = std::make_unique<TJPEGImage>();
  else if (got == 4 && sig[0] == 0 && sig[1] == 0 && (sig[2] == 1 || sig[2] == 2) && sig[3] == 0)
    g = std::make_unique<TIcon>();
  else
    throw EInvalidGraphic("Unknown picture format");
  g->LoadFromStream(stream);
  Take(std::move(g));
}

void TPicture::SaveToStream(TStream& stream) {
  if (!graphic_) throw EInvalidGraphicOperation("The picture is empty");
  graphic_->SaveToStream(stream);
}

void TPicture::Assign(const TPersistent* source) {
  if (!source) {
    Take(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<const TPicture*>(source)) {
    // Assigning a picture to itself is skipped; an empty source picture passes nullptr and so
    // clears this one.
    if (p != this) SetGraphic(p->graphic_.get());
    return;
  }
  if (auto* g = dynamic_cast<const TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  // Sources that are neither pictures nor graphics go to the base class.
  TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const {
  // A graphic destination is filled from here only while this picture holds something; otherwise
  // the base class handles it.
  if (graphic_ && dynamic_cast<TGraphic*>(dest)) {
    dest->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory factory) {
  std::string ext = Lower(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // Replacing in place keeps the entry's position in the filter.
  if (TFormat* f = Find(ext)) {
    f->Description = description;
    f->Factory = std::move(factory);
    return;
  }
  Formats().push_back({ext, description, std::move(factory)});
}

void TPicture::UnregisterFileFormat(const std::string& extension) {
  std::string ext = Lower(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  auto& v = Formats();
  // Removes every entry with that extension; an unregistered one is ignored.
  v.erase(std::remove_if(v.begin(), v.end(), [&](const TFormat& f) { return f.Extension == ext; }), v.end());
}

bool TPicture::SupportsExtension(const std::string& extension) { return Find(extension) != nullptr; }

std::string TPicture::GraphicFilter() {
  std::string all, each;
  for (const TFormat& f : Formats()) {
    std::string mask = "*." + f.Extension;
    all += (all.empty() ? "" : ";") + mask;
    each += "|" + f.Description + " (" + mask + ")|" + mask;
  }
  // Masks join the "All" list with ';'; with an empty registry the result is "All ()|".
  return "All (" + all + ")|" + all + each;
}
