// What the multi-image I/O component sees of the multi-image view it
// serves: the list of entries (count, selection, insertion and deletion,
// each entry's image, background and display time), the kind and index of
// the last change of that list, and room in the view's image store. The
// multi-image view implements it; the I/O library reaches the view only
// through it, so it never depends on the views above it. What every view
// offers (free notification, change callbacks, the current image, the
// update step) comes through the single-image link the view also is.
#pragma once
#include <string>

#include "imaging/core/base/vqzutils_viewlink.h"
#include "platform/graphics/Colors.h"

class TVQBitmap;

// The last change of a multi-image view's entry list, as read inside its
// change callbacks; vqmcClear: every entry went at once.
enum TVQMChangeKind : int { vqmcNone = 0, vqmcInsert = 1, vqmcDelete = 2, vqmcClear = 3 };

class IVQMViewLink {
 public:
  virtual ~IVQMViewLink() = default;
  // The same view as a single-image link: its component (for free
  // notification), its change-callback registry, its current image (the
  // selected entry's), the image-change hook and the update step.
  virtual IVQViewLink* ViewLink() = 0;

  virtual int GetImageCount() = 0;
  // The selected entry, -1 when none is.
  virtual int GetSelectedImage() = 0;
  // Out-of-range indexes are ignored.
  virtual void SetSelectedImage(int index) = 0;
  // A new empty entry at index (appended when index is at or past the
  // end); the change callbacks run with the last change an insertion at
  // index, before this returns.
  virtual void InsertImage(int index) = 0;
  // Removes the entry; out-of-range indexes are ignored. The change
  // callbacks run with the last change a deletion at index, before this
  // returns.
  virtual void DeleteImage(int index) = 0;
  // Stores a copy of the bitmap as the entry's image; the caller keeps its
  // bitmap and the view does not change it.
  virtual void SetImageBitmap(int index, TVQBitmap* bitmap) = 0;
  virtual void SetImageBackground(int index, TColor color) = 0;
  // Display time in playback, in milliseconds.
  virtual void SetImageDelay(int index, int milliseconds) = 0;
  // Loads the file into the entry through the view's own I/O component;
  // false when the load failed.
  virtual bool LoadImageFromFile(int index, const std::string& fileName) = 0;
  // Valid inside a change callback: what changed the entry list and where.
  virtual TVQMChangeKind GetLastChangeKind() = 0;
  virtual int GetLastChangeIndex() = 0;
  // Grows the image store for count more images of that size and depth.
  virtual void ReserveStoreSpace(int count, int width, int height, int bitCount) = 0;
  // The size the store keeps an image of width x height at (a store of
  // thumbnails keeps a reduced one); unchanged by default.
  virtual void StoredSize(int& /*width*/, int& /*height*/) {}
};
