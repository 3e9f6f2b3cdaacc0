/*
 * Hands out a view's image as a TVQBitmap: the view's own if it has one, else a new owned bitmap
 * wrapping its framework bitmap; FollowViewImage refreshes that result after the view changes.
 */
#include "imaging/core/base/vqzutils_viewlink.h"

#include "imaging/core/raster/vqzutils_bitmap.h"

TVQViewImage TakeViewImage(IVQViewLink& View) {
  TVQViewImage taken;
  if (TVQBitmap* own = View.GetImage()) {
    taken.Image = own;
    return taken;
  }
  taken.Framework = View.GetFrameworkBitmap();
  taken.Image = new TVQBitmap();
  taken.Owned = true;
  if (taken.Framework) taken.Image->EncapsulateTBitmap(taken.Framework, true);
  return taken;
}

void FollowViewImage(IVQViewLink& View, TVQViewImage& taken) {
  taken.Framework = View.GetFrameworkBitmap();
  // An owned wrapper is kept and rewrapped around the current framework bitmap; otherwise the
  // view's own image is fetched again.
  if (taken.Owned && taken.Image) {
    if (taken.Framework) taken.Image->EncapsulateTBitmap(taken.Framework, true);
  } else {
    taken.Image = View.GetImage();
    if (taken.Image) taken.Framework = nullptr;
  }
}
