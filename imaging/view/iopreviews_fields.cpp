// The save-parameters dialog's working copy: from the block into the pages'
// controls, from the controls back, and into the block on OK and Apply.
#include <algorithm>
#include <cmath>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/view/iopreviews.h"
#include "imaging/view/pictoraview.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/controls/Tabs.h"
#include "platform/ui/controls/TrackBar.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/lists/ComboBox.h"

namespace {

// An edit's integer, the default when it holds none, kept inside [lo, hi]
// (a typed 500 must not reach a writer as a quality).
int IOPrevReadInt(TEdit* edit, int def, int lo, int hi) {
  // Trim first, so " 75 " reads as 75; empty or non-numeric text gives def. The clamp runs after
  // the default, so def is bounded too. Typed "500" with [0, 100] yields 100.
  return std::clamp(StrToIntDef(Trim(edit->Text()), def), lo, hi);
}

// Packs r into bits 0–7, g into 8–15 and b into 16–23: r=0x12, g=0x34, b=0x56 gives 0x563412.
TColor IOPrevColor(const TRGBPixel& p) { return TColor(p.r | (p.g << 8) | (p.b << 16)); }
TRGBPixel IOPrevTriple(TColor c) {
  // ColorToRGB turns colours that are not plain RGB values into RGB before the bytes are taken.
  // The triple is then filled from bits 16–23, 8–15 and 0–7, in the order of TRGBPixel's fields.
  c = ColorToRGB(c);
  return TRGBPixel{Byte((c >> 16) & 0xFF), Byte((c >> 8) & 0xFF), Byte(c & 0xFF)};
}

// Samples and bits of the full TIFF colours list (index 4 is "16M").
void IOPrevTiffColorsToBits(int index, std::int32_t& samples, std::int32_t& bits) {
  // Rows 0–3 are one sample of 1, 4, 8 and 16 bits; row 4 is three 8-bit samples. The clamp maps
  // "no selection" (-1) to row 0 and any index past the end to row 4.
  static constexpr int kBits[] = {1, 4, 8, 16, 8};
  index = std::clamp(index, 0, 4);
  bits = kBits[index];
  samples = index == 4 ? 3 : 1;
}
// Reverse of the table above. One sample of 3 bits gives row 1 and one of 6 bits gives row 2. Any
// multi-sample layout, and any single-sample width not listed (0, or 9–15), falls to row 4
// ("16M").
int IOPrevTiffBitsToColors(int samples, int bits) {
  if (samples == 1) {
    if (bits == 1) return 0;
    if (bits >= 2 && bits <= 4) return 1;
    if (bits >= 5 && bits <= 8) return 2;
    if (bits == 16) return 3;
  }
  return 4;
}

// BMP: "B/W", "16", "256", "65536", "16M", "16M (32bit)".
void IOPrevBmpColorsToBits(int index, std::int32_t& samples, std::int32_t& bits) {
  // Row 3 ("65536") is three 5-bit samples. Rows 4 and 5 store the same 3×8 layout, so the reverse
  // map below cannot tell them apart and never returns 5.
  static constexpr int kBits[] = {1, 4, 8, 5, 8, 8};
  index = std::clamp(index, 0, 5);
  bits = kBits[index];
  samples = index >= 3 ? 3 : 1;
}
// With one sample, 1 bit gives row 0, 4 bits row 1 and every other width row 2. With several
// samples, 5 bits gives row 3 and anything else row 4.
int IOPrevBmpBitsToColors(int samples, int bits) {
  if (samples == 1) return bits == 1 ? 0 : bits == 4 ? 1 : 2;
  return bits == 5 ? 3 : 4;
}
// PCX: "B/W", "16", "256", "16M".
void IOPrevPcxColorsToBits(int index, std::int32_t& samples, std::int32_t& bits) {
  // Only row 3 has three samples; rows 0–2 are single-sample 1, 4 and 8 bits.
  static constexpr int kBits[] = {1, 4, 8, 8};
  index = std::clamp(index, 0, 3);
  bits = kBits[index];
  samples = index == 3 ? 3 : 1;
}
// Every multi-sample layout shows as "16M", whatever its bit count.
int IOPrevPcxBitsToColors(int samples, int bits) {
  if (samples == 1) return bits == 1 ? 0 : bits == 4 ? 1 : 2;
  return 3;
}
// PNG and TGA: "B/W", "256", "16M".
void IOPrevRgbColorsToBits(int index, std::int32_t& samples, std::int32_t& bits) {
  // Row 0 is 1 bit, row 1 one 8-bit sample, row 2 three 8-bit samples; out-of-range rows clamp to
  // 0 or 2.
  index = std::clamp(index, 0, 2);
  bits = index == 0 ? 1 : 8;
  samples = index == 2 ? 3 : 1;
}
// Any single-sample depth other than 1 bit shows as "256".
int IOPrevRgbBitsToColors(int samples, int bits) {
  if (samples == 1) return bits == 1 ? 0 : 1;
  return 2;
}

// Sets a control's value without its handler doing anything.
class TIOPrevQuiet {
 public:
  // Saves the flag and clears it, so every handler that tests eventsEnabled_ returns at once while
  // the guard lives. The destructor restores the saved value, not true, so nested guards leave the
  // flag cleared until the outermost one ends.
  explicit TIOPrevQuiet(bool& flag) : flag_(flag), was_(flag) { flag_ = false; }
  ~TIOPrevQuiet() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// Rows 1–4 equal their values. With the encoder, rows 5–7 hold values 5, 7 and 8; without it, rows
// 5–6 hold values 7 and 8. Every other value (0, 6, above 8) selects row 0.
int TfIOPreviews::TiffCompressionToIndex(int Value, bool Lzw) {
  if (Value >= 1 && Value <= 4) return Value;
  switch (Value) {
    case 5: return Lzw ? 5 : 6;  // without the encoder an LZW setting shows as PackBits
    // Example: value 7 is row 6 with the encoder and row 5 without it.
    case 7: return Lzw ? 6 : 5;
    case 8: return Lzw ? 7 : 6;
    default: return 0;
  }
}

// Inverse of the mapping above, using the same two layouts. Unknown rows, including -1 for no
// selection, give 0. Without the encoder, value 5 shows as row 6 and reads back as 8.
int TfIOPreviews::TiffIndexToCompression(int Index, bool Lzw) {
  if (Index >= 1 && Index <= 4) return Index;
  if (Lzw) {
    switch (Index) {
      case 5: return 5;
      case 6: return 7;
      case 7: return 8;
      default: return 0;
    }
  }
  switch (Index) {
    case 5: return 7;
    case 6: return 8;
    default: return 0;
  }
}

// A null block leaves the working copy as it was. FileType is not copied; ApplyPage sets it from
// the page. BitsPerSample and SamplesPerPixel form one pair shared by every format page, so
// whichever page is shown reinterprets them.
void TfIOPreviews::LoadFields() {
  if (!Params) return;
  const TIOParamsVals& p = *Params;
  TIOParamsValues& w = work_;
  w.JpegQuality = p.JpegQuality;
  w.JpegDctMethod = p.JpegDctMethod;
  w.JpegSmoothing = p.JpegSmoothing;
  w.JpegColorSpace = p.JpegColorSpace;
  w.JpegOptimalHuffman = p.JpegOptimalHuffman;
  w.JpegProgressive = p.JpegProgressive;
  w.TiffCompression = p.TiffCompression;
  w.TiffImageIndex = p.TiffImageIndex;
  w.TiffPhotometric = p.TiffPhotometric;
  w.BitsPerSample = p.BitsPerSample;
  w.SamplesPerPixel = p.SamplesPerPixel;
  w.TiffXPos = p.TiffXPos;
  w.TiffYPos = p.TiffYPos;
  w.TiffDocumentName = p.TiffDocumentName;
  w.TiffImageDescription = p.TiffImageDescription;
  w.TiffPageName = p.TiffPageName;
  w.TiffPageNumber = p.TiffPageNumber;
  w.TiffPageCount = p.TiffPageCount;
  w.TiffLzwDecompress = p.TiffLzwDecompress;
  w.TiffLzwCompress = p.TiffLzwCompress;
  w.GifImageIndex = p.GifImageIndex;
  w.GifHasTransparency = p.GifHasTransparency;
  w.GifTransparentColor = p.GifTransparentColor;
  w.GifInterlaced = p.GifInterlaced;
  w.GifBackground = p.GifBackground;
  w.GifDelayTime = p.GifDelayTime;
  w.GifXPos = p.GifXPos;
  w.GifYPos = p.GifYPos;
  w.BmpCompression = p.BmpCompression;
  w.PcxCompression = p.PcxCompression;
  w.PngBackground = p.PngBackground;
  w.PngFilter = p.PngFilter;
  w.PngInterlaced = p.PngInterlaced;
  w.PngCompression = p.PngCompression;
  w.TgaBackground = p.TgaBackground;
  w.TgaCompressed = p.TgaCompressed;
  w.TgaJobName = p.TgaJobName;
  w.TgaImageId = p.TgaImageId;
  w.J2kRate = p.J2kRate;
  w.J2kColorSpace = p.J2kColorSpace;
}

// Only the active page's controls are filled; the other pages keep whatever they showed before.
// The guard keeps each SetText, SetPosition and SetItemIndex from running a handler, and it
// restores the flag when the function returns.
void TfIOPreviews::FillControls() {
  TIOPrevQuiet quiet(eventsEnabled_);
  TIOParamsValues& w = work_;
  TTabSheet* page = PageControl1->ActivePage();
  // The source's bytes as an uncompressed bitmap would hold them.
  TVQBitmap* source = Pictora1->GetImage();
  // With no source image, width and height are 0 and the caption reads "0 bytes".
  const std::int64_t width = source ? source->GetWidth() : 0, height = source ? source->GetHeight() : 0;
  // Only a 1-bit source counts as 1 bit per pixel; every other pixel format is counted as 24.
  const std::int64_t bits = source && source->GetPixelFormat() == vqBits1 ? 1 : 24;
  // Each row is padded to a multiple of 4 bytes: width 10 at 24 bits is (240+31)/32·4 = 32 bytes,
  // so a height of 5 gives "160 bytes".
  const std::string original = std::to_string(height * ((bits * width + 31) / 32 * 4)) + " bytes";
  // Sets only the "Original size" value; the compressed value is left alone here.
  auto sizes = [&](TSizeLabels& s) { s.Original->SetCaption(original); };

  if (page == TabSheetJPEG1) {
    JpegQualityEdit1->SetText(IntToStr(w.JpegQuality));
    JpegQualityBar1->SetPosition(w.JpegQuality);
    // Clamping keeps a stored value beyond the list's rows from selecting nothing.
    JpegDctCombo->SetItemIndex(std::clamp<int>(w.JpegDctMethod, 0, 2));
    JpegSmoothingEdit->SetText(IntToStr(w.JpegSmoothing));
    JpegPhotometricCombo->SetItemIndex(std::clamp<int>(w.JpegColorSpace, 0, 4));
    JpegHuffmanCheck->SetChecked(w.JpegOptimalHuffman);
    JpegProgressiveCheck->SetChecked(w.JpegProgressive);
    sizes(JpegSizes1);
  } else if (page == TabSheetJPEG2) {
    JpegQualityEdit2->SetText(IntToStr(w.JpegQuality));
    JpegQualityBar2->SetPosition(w.JpegQuality);
    sizes(JpegSizes2);
  } else if (page == TabSheetTIFF1) {
    // The colours row starts from the sample layout and is then overridden by the photometric
    // value below.
    int colors = IOPrevTiffBitsToColors(w.SamplesPerPixel, w.BitsPerSample);
    TiffCompressionCombo1->SetItemIndex(TiffCompressionToIndex(w.TiffCompression, lzwPresent_));
    // Values above 7 become -1, so the photometric list shows no selection.
    const int photometric = w.TiffPhotometric <= 7 ? w.TiffPhotometric : -1;
    // Photometric 5 or more selects "16M". Photometric 0 or 1 selects B/W when the samples are
    // 1-bit and "256" otherwise. Any other value that left the row at B/W is moved to "16M".
    // Example: photometric 2 with one 1-bit sample shows "16M".
    if (photometric >= 5)
      colors = 4;
    else if (photometric == 0 || photometric == 1)
      colors = w.BitsPerSample == 1 ? 0 : 2;
    else if (colors == 0)
      colors = 4;
    TiffColorsCombo1->SetItemIndex(colors);
    TiffPhotometricCombo->SetItemIndex(photometric);
    TiffIndexEdit->SetText(IntToStr(w.TiffImageIndex));
    TiffXPosEdit->SetText(IntToStr(w.TiffXPos));
    TiffYPosEdit->SetText(IntToStr(w.TiffYPos));
    TiffNameEdit->SetText(w.TiffDocumentName);
    TiffDescriptionEdit->SetText(w.TiffImageDescription);
    TiffPageNameEdit->SetText(w.TiffPageName);
    TiffPageNumberEdit->SetText(IntToStr(w.TiffPageNumber));
    TiffPageCountEdit->SetText(IntToStr(w.TiffPageCount));
    sizes(TiffSizes1);
  } else if (page == TabSheetTIFF2) {
    // This page writes the working copy while filling it: compressions 1–4 force one 1-bit sample,
    // and 7 forces three 8-bit samples. The pair seen by the other pages changes before the user
    // touches anything.
    if (w.TiffCompression >= 1 && w.TiffCompression <= 4) {
      w.BitsPerSample = 1;
      w.SamplesPerPixel = 1;
    } else if (w.TiffCompression == 7) {
      w.BitsPerSample = 8;
      w.SamplesPerPixel = 3;
    }
    TiffCompressionCombo2->SetItemIndex(TiffCompressionToIndex(w.TiffCompression, lzwPresent_));
    TiffColorsCombo2->SetItemIndex(IOPrevTiffBitsToColors(w.SamplesPerPixel, w.BitsPerSample));
    sizes(TiffSizes2);
  } else if (page == TabSheetGIF1) {
    GifIndexEdit->SetText(IntToStr(w.GifImageIndex));
    // The GIF list is indexed by bit count minus one, so 8 bits selects row 7. A wider count, such
    // as 16 left by the TIFF page, is clamped to 8.
    GifColorsCombo1->SetItemIndex(std::clamp<int>(w.BitsPerSample, 1, 8) - 1);
    GifTransparentCheck->SetChecked(w.GifHasTransparency);
    GifTransparentColorPanel->SetColor(IOPrevColor(w.GifTransparentColor));
    GifBackgroundPanel->SetColor(IOPrevColor(w.GifBackground));
    GifInterlacedCheck->SetChecked(w.GifInterlaced);
    GifDelayEdit->SetText(IntToStr(w.GifDelayTime));
    GifXPosEdit->SetText(IntToStr(w.GifXPos));
    GifYPosEdit->SetText(IntToStr(w.GifYPos));
    // The transparent-colour label and panel are usable only while transparency is set.
    GifTransparentColorLabel->SetEnabled(w.GifHasTransparency);
    GifTransparentColorPanel->SetEnabled(w.GifHasTransparency);
    sizes(GifSizes1);
  } else if (page == TabSheetGIF2) {
    GifColorsCombo2->SetItemIndex(std::clamp<int>(w.BitsPerSample, 1, 8) - 1);
    sizes(GifSizes2);
  } else if (page == TabSheetBMP1) {
    // Any nonzero BMP compression shows as row 1.
    BmpCompressionCombo->SetItemIndex(w.BmpCompression != 0 ? 1 : 0);
    BmpColorsCombo->SetItemIndex(IOPrevBmpBitsToColors(w.SamplesPerPixel, w.BitsPerSample));
    sizes(BmpSizes);
  } else if (page == TabSheetPCX1) {
    PcxCompressionCombo->SetItemIndex(w.PcxCompression ? 1 : 0);
    PcxColorsCombo->SetItemIndex(IOPrevPcxBitsToColors(w.SamplesPerPixel, w.BitsPerSample));
    sizes(PcxSizes);
  } else if (page == TabSheetPNG1) {
    PngColorsCombo->SetItemIndex(IOPrevRgbBitsToColors(w.SamplesPerPixel, w.BitsPerSample));
    PngBackgroundPanel->SetColor(IOPrevColor(w.PngBackground));
    PngFilterCombo->SetItemIndex(std::clamp<int>(w.PngFilter, 0, 2));
    PngInterlacedCheck->SetChecked(w.PngInterlaced);
    // The row number is the compression level itself, 0 to 9.
    PngCompressionCombo->SetItemIndex(std::clamp<int>(w.PngCompression, 0, 9));
    sizes(PngSizes);
  } else if (page == TabSheetTGA1) {
    TgaColorsCombo->SetItemIndex(IOPrevRgbBitsToColors(w.SamplesPerPixel, w.BitsPerSample));
    TgaBackgroundPanel->SetColor(IOPrevColor(w.TgaBackground));
    TgaCompressionCheck->SetChecked(w.TgaCompressed);
    TgaNameEdit->SetText(w.TgaJobName);
    TgaDescriptionEdit->SetText(w.TgaImageId);
    sizes(TgaSizes);
  } else if (page == TabSheetJ20001) {
    // The rate is a fraction from 0 to 1 shown in thousandths: 0.25 shows as 250.
    const int rate = int(std::lround(std::clamp(w.J2kRate, 0.0, 1.0) * 1000));
    J2kRateEdit->SetText(IntToStr(rate));
    J2kRateBar->SetPosition(rate);
    J2kPhotometricCombo->SetItemIndex(std::clamp<int>(w.J2kColorSpace, 0, 2));
    sizes(J2kSizes);
  }
}

// ---- control handlers ----------------------------------------------------------------

void TfIOPreviews::AfterEdit(bool changed) {
  // The preview is rebuilt only when a setting changed and the lock box is checked. Apply is
  // enabled on every call, even when nothing changed.
  if (changed && LockPreview->Checked()) {
    UpdatePreview();
    Pictora2->Repaint();
  }
  ApplyButton->SetEnabled(true);
}

// Empty text reads as quality 50, and the value is clamped to 0–100. The full page also compares
// smoothing. When neither differs, it returns before Apply is enabled.
void TfIOPreviews::JpegEditChange(bool full) {
  if (!eventsEnabled_) return;
  TEdit* edit = full ? JpegQualityEdit1 : JpegQualityEdit2;
  const int quality = IOPrevReadInt(edit, 50, 0, 100);
  const int smoothing = full ? IOPrevReadInt(JpegSmoothingEdit, 0, 0, 100) : work_.JpegSmoothing;
  if (quality == work_.JpegQuality && smoothing == work_.JpegSmoothing) return;
  {
    TIOPrevQuiet quiet(eventsEnabled_);
    (full ? JpegQualityBar1 : JpegQualityBar2)->SetPosition(quality);
  }
  // The bar handler does the storing, so the value kept is the bar's position.
  JpegBarChange(full);
}

void TfIOPreviews::JpegBarChange(bool full) {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  // On the full page every advanced control is compared too; an unselected list counts as row 0.
  const int quality = (full ? JpegQualityBar1 : JpegQualityBar2)->Position();
  bool changed = quality != w.JpegQuality;
  if (full) {
    const int space = std::max(JpegPhotometricCombo->ItemIndex(), 0);
    const int dct = std::max(JpegDctCombo->ItemIndex(), 0);
    const int smoothing = IOPrevReadInt(JpegSmoothingEdit, 0, 0, 100);
    const bool huffman = JpegHuffmanCheck->Checked(), progressive = JpegProgressiveCheck->Checked();
    changed = changed || space != w.JpegColorSpace || dct != w.JpegDctMethod || smoothing != w.JpegSmoothing ||
              huffman != w.JpegOptimalHuffman || progressive != w.JpegProgressive;
    if (changed) {
      w.JpegColorSpace = Byte(space);
      w.JpegDctMethod = Byte(dct);
      w.JpegSmoothing = smoothing;
      w.JpegOptimalHuffman = huffman;
      w.JpegProgressive = progressive;
    }
  }
  if (changed) {
    w.JpegQuality = quality;
    TIOPrevQuiet quiet(eventsEnabled_);
    TEdit* edit = full ? JpegQualityEdit1 : JpegQualityEdit2;
    // Rewrites the edit only when its text differs, and under the guard so the edit's handler does
    // not run again. A typed "500" becomes "100".
    if (edit->Text() != IntToStr(quality)) edit->SetText(IntToStr(quality));
  }
  AfterEdit(changed);
}

void TfIOPreviews::J2kEditChange() {
  if (!eventsEnabled_) return;
  // Empty text reads as 1000, so the rate becomes 1.0.
  const double rate = IOPrevReadInt(J2kRateEdit, 1000, 0, 1000) / 1000.0;
  // Both sides come from thousandths, which keeps an exact compare usable for telling whether the
  // value moved.
  if (rate == work_.J2kRate) return;
  {
    TIOPrevQuiet quiet(eventsEnabled_);
    J2kRateBar->SetPosition(int(std::trunc(rate * 1000)));
  }
  J2kBarChange();
}

void TfIOPreviews::J2kBarChange() {
  if (!eventsEnabled_) return;
  const double rate = J2kRateBar->Position() / 1000.0;
  const int space = std::max(J2kPhotometricCombo->ItemIndex(), 0);
  // A colour-space change alone is enough to count as changed.
  const bool changed = rate != work_.J2kRate || space != work_.J2kColorSpace;
  if (changed) {
    work_.J2kRate = rate;
    work_.J2kColorSpace = Byte(space);
    TIOPrevQuiet quiet(eventsEnabled_);
    // lround turns the fraction back into the thousandths the edit shows.
    const std::string text = IntToStr(int(std::lround(rate * 1000)));
    if (J2kRateEdit->Text() != text) J2kRateEdit->SetText(text);
  }
  AfterEdit(changed);
}

// First keeps the photometric and colours lists consistent with each other under the guard. Then
// it reads the whole page into the working copy.
void TfIOPreviews::TiffFullChange(TObject* Sender) {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  {
    TIOPrevQuiet quiet(eventsEnabled_);
    const int photometric = TiffPhotometricCombo->ItemIndex();
    const int colors = TiffColorsCombo1->ItemIndex();
    // Choosing photometric 0 or 1 moves any non-B/W colours to "256". Choosing 2 or 5 and above
    // gives "16M", and choosing 3 gives "256".
    if (Sender == TiffPhotometricCombo) {
      if ((photometric == 0 || photometric == 1) && colors != 0)
        TiffColorsCombo1->SetItemIndex(2);
      else if (photometric == 2 || photometric >= 5)
        TiffColorsCombo1->SetItemIndex(4);
      else if (photometric == 3)
        TiffColorsCombo1->SetItemIndex(2);
    } else if (Sender == TiffColorsCombo1) {
      // Choosing B/W with photometric above 1 sets photometric 1. Choosing "16", or "256" under
      // photometric 2 or above 3, sets photometric 3.
      if (colors == 0 && photometric > 1)
        TiffPhotometricCombo->SetItemIndex(1);
      else if (colors == 1)
        TiffPhotometricCombo->SetItemIndex(3);
      else if (colors == 2 && (photometric == 2 || photometric > 3))
        TiffPhotometricCombo->SetItemIndex(3);
    }
  }
  const int compression = TiffIndexToCompression(TiffCompressionCombo1->ItemIndex(), lzwPresent_);
  const int photometric = std::max(TiffPhotometricCombo->ItemIndex(), 0);
  std::int32_t samples = 0, bits = 0;
  IOPrevTiffColorsToBits(TiffColorsCombo1->ItemIndex(), samples, bits);
  // Photometric 5 overrides the colours row with four 8-bit samples, a layout the colours list has
  // no row for.
  if (photometric == 5) {
    samples = 4;
    bits = 8;
  }
  // Only compression, photometric and sample layout decide whether the preview is rebuilt. The
  // fields below are stored on every call but never count as a change.
  const bool changed = compression != w.TiffCompression || photometric != w.TiffPhotometric ||
                       samples != w.SamplesPerPixel || bits != w.BitsPerSample;
  if (changed) {
    w.TiffCompression = Byte(compression);
    w.TiffPhotometric = Byte(photometric);
    w.SamplesPerPixel = samples;
    w.BitsPerSample = bits;
  }
  // The index is kept to 0–1000, positions to 0–2^30, and page number and count to 0–65535.
  w.TiffImageIndex = IOPrevReadInt(TiffIndexEdit, 0, 0, 1000);
  w.TiffXPos = IOPrevReadInt(TiffXPosEdit, 0, 0, 1 << 30);
  w.TiffYPos = IOPrevReadInt(TiffYPosEdit, 0, 0, 1 << 30);
  w.TiffDocumentName = TiffNameEdit->Text();
  w.TiffImageDescription = TiffDescriptionEdit->Text();
  w.TiffPageName = TiffPageNameEdit->Text();
  w.TiffPageNumber = IOPrevReadInt(TiffPageNumberEdit, 0, 0, 65535);
  w.TiffPageCount = IOPrevReadInt(TiffPageCountEdit, 0, 0, 65535);
  AfterEdit(changed);
}

void TfIOPreviews::TiffShortChange(TObject* Sender) {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  // Starts from the working copy's photometric and layout, so fields this page has no control for
  // keep their values.
  int compression = TiffIndexToCompression(TiffCompressionCombo2->ItemIndex(), lzwPresent_);
  int photometric = w.TiffPhotometric;
  std::int32_t samples = w.SamplesPerPixel, bits = w.BitsPerSample;
  {
    TIOPrevQuiet quiet(eventsEnabled_);
    // Compressions 1–4 force B/W with photometric 1, and 7 forces "16M" with photometric 6. Any
    // other compression leaves colours as they are.
    if (Sender == TiffCompressionCombo2) {
      if (compression >= 1 && compression <= 4) {
        TiffColorsCombo2->SetItemIndex(0);
        samples = bits = 1;
        photometric = 1;
      } else if (compression == 7) {
        TiffColorsCombo2->SetItemIndex(4);
        samples = 3;
        bits = 8;
        photometric = 6;
      }
    } else {
      IOPrevTiffColorsToBits(TiffColorsCombo2->ItemIndex(), samples, bits);
      // A colours change that the chosen compression cannot carry drops compression to 0. Example:
      // "256" (8 bits) under compression 3, or anything but three 8-bit samples under 7.
      const bool reset = (bits > 1 && compression >= 1 && compression <= 4) ||
                         (compression == 7 && !(bits == 8 && samples == 3));
      if (reset) {
        compression = 0;
        TiffCompressionCombo2->SetItemIndex(0);
      }
      // One 16-bit sample sets photometric 1.
      if (bits == 16 && samples == 1) photometric = 1;
    }
  }
  const bool changed = compression != w.TiffCompression || photometric != w.TiffPhotometric ||
                       samples != w.SamplesPerPixel || bits != w.BitsPerSample;
  if (changed) {
    w.TiffCompression = Byte(compression);
    w.TiffPhotometric = Byte(photometric);
    w.SamplesPerPixel = samples;
    w.BitsPerSample = bits;
  }
  AfterEdit(changed);
}

void TfIOPreviews::GifFullChange() {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  // Bit count is row plus one, always with one sample.
  const int bits = std::max(GifColorsCombo1->ItemIndex(), 0) + 1;
  const bool interlaced = GifInterlacedCheck->Checked();
  // Only depth and interlacing count as changes. Index, positions, delay and the transparency flag
  // are stored regardless, and toggling transparency alone does not rebuild the preview.
  const bool changed = bits != w.BitsPerSample || interlaced != w.GifInterlaced;
  if (changed) {
    w.BitsPerSample = bits;
    w.SamplesPerPixel = 1;
    w.GifInterlaced = interlaced;
  }
  w.GifImageIndex = IOPrevReadInt(GifIndexEdit, 0, 0, 1000);
  // Positions and the delay are 16-bit fields of the file.
  w.GifXPos = IOPrevReadInt(GifXPosEdit, 0, 0, 65535);
  w.GifYPos = IOPrevReadInt(GifYPosEdit, 0, 0, 65535);
  w.GifDelayTime = IOPrevReadInt(GifDelayEdit, 0, 0, 65535);
  w.GifHasTransparency = GifTransparentCheck->Checked();
  GifTransparentColorLabel->SetEnabled(w.GifHasTransparency);
  GifTransparentColorPanel->SetEnabled(w.GifHasTransparency);
  AfterEdit(changed);
}

void TfIOPreviews::GifShortChange() {
  if (!eventsEnabled_) return;
  // Same depth rule as the full page, with no other settings on this page.
  const int bits = std::max(GifColorsCombo2->ItemIndex(), 0) + 1;
  const bool changed = bits != work_.BitsPerSample;
  if (changed) {
    work_.BitsPerSample = bits;
    work_.SamplesPerPixel = 1;
  }
  AfterEdit(changed);
}

// One handler serves both pages; pcx picks which combos are read and which compression field is
// written.
void TfIOPreviews::BmpPcxChange(bool pcx) {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  std::int32_t samples = 0, bits = 0;
  bool changed;
  if (pcx) {
    IOPrevPcxColorsToBits(PcxColorsCombo->ItemIndex(), samples, bits);
    const bool rle = PcxCompressionCombo->ItemIndex() > 0;
    changed = rle != w.PcxCompression;
    w.PcxCompression = rle;
  } else {
    IOPrevBmpColorsToBits(BmpColorsCombo->ItemIndex(), samples, bits);
    // BMP compression is stored as 0 or 1 only, from the list's row.
    const Byte rle = BmpCompressionCombo->ItemIndex() > 0 ? 1 : 0;
    changed = rle != w.BmpCompression;
    w.BmpCompression = rle;
  }
  // The layout is written even when unchanged; the result only decides the preview rebuild.
  changed = changed || samples != w.SamplesPerPixel || bits != w.BitsPerSample;
  w.SamplesPerPixel = samples;
  w.BitsPerSample = bits;
  AfterEdit(changed);
}

void TfIOPreviews::PngChange() {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  std::int32_t samples = 0, bits = 0;
  IOPrevRgbColorsToBits(PngColorsCombo->ItemIndex(), samples, bits);
  const bool interlaced = PngInterlacedCheck->Checked();
  const int filter = std::max(PngFilterCombo->ItemIndex(), 0);
  // The list row is the compression level.
  const int compression = std::max(PngCompressionCombo->ItemIndex(), 0);
  const bool changed = samples != w.SamplesPerPixel || bits != w.BitsPerSample || interlaced != w.PngInterlaced ||
                       filter != w.PngFilter || compression != w.PngCompression;
  w.SamplesPerPixel = samples;
  w.BitsPerSample = bits;
  w.PngInterlaced = interlaced;
  w.PngFilter = Byte(filter);
  w.PngCompression = compression;
  AfterEdit(changed);
}

void TfIOPreviews::TgaChange() {
  if (!eventsEnabled_) return;
  TIOParamsValues& w = work_;
  std::int32_t samples = 0, bits = 0;
  IOPrevRgbColorsToBits(TgaColorsCombo->ItemIndex(), samples, bits);
  const bool compressed = TgaCompressionCheck->Checked();
  const bool changed = samples != w.SamplesPerPixel || bits != w.BitsPerSample || compressed != w.TgaCompressed;
  w.SamplesPerPixel = samples;
  w.BitsPerSample = bits;
  w.TgaCompressed = compressed;
  // Name and description are stored on every call but are not counted as changes.
  w.TgaJobName = TgaNameEdit->Text();
  w.TgaImageId = TgaDescriptionEdit->Text();
  AfterEdit(changed);
}

void TfIOPreviews::ColorPanelClick(TPanel* panel) {
  if (!eventsEnabled_) return;
  // Colours are offered from the palette that the result view's own parameters hold, that is, the
  // palette the last preview produced.
  TIOParamsVals* result = Pictora2->GetIO()->Parameters();
  TColor chosen = panel->Color();
  bool picked = false;
  auto fromPalette = [&](int entries) {
    // At most as many entries as that palette holds: 16 wanted from a 10-entry map offers 10. An
    // empty map, or no picker set, picks nothing and shows no dialog.
    entries = std::min(entries, result->ColorMapCount());
    if (entries <= 0) return false;
    return PickPaletteColor && PickPaletteColor(result->ColorMap(), entries, paletteCancel_, chosen);
  };
  if (panel == GifTransparentColorPanel || panel == GifBackgroundPanel) {
    // The GIF panels build a preview first when no palette exists yet. If the map is still empty,
    // no dialog appears; these panels never fall back to the free colour dialog.
    if (result->ColorMapCount() == 0) UpdatePreview();
    picked = fromPalette(1 << std::clamp<int>(work_.BitsPerSample, 1, 8));
  } else if (result->ColorMapCount() > 0) {
    // Entry count is 2 to the total bit depth, capped at 256: PNG with three 8-bit samples offers
    // up to 256.
    picked = fromPalette(1 << std::clamp<int>(work_.BitsPerSample * work_.SamplesPerPixel, 1, 8));
  } else {
    picked = PickColor && PickColor(chosen);
  }
  // A cancelled pick changes nothing. A kept pick stores the colour and enables Apply, but does
  // not rebuild the preview.
  if (!picked) return;
  panel->SetColor(chosen);
  const TRGBPixel triple = IOPrevTriple(chosen);
  if (panel == GifTransparentColorPanel)
    work_.GifTransparentColor = triple;
  else if (panel == GifBackgroundPanel)
    work_.GifBackground = triple;
  else if (panel == PngBackgroundPanel)
    work_.PngBackground = triple;
  else if (panel == TgaBackgroundPanel)
    work_.TgaBackground = triple;
  ApplyButton->SetEnabled(true);
}

// ---- OK and Apply ---------------------------------------------------------------------

void TfIOPreviews::ApplyPage() {
  // Writes only the fields of the active page's format, then sets FileType to that format; other
  // formats' settings in the block are untouched. A null block makes this a no-op.
  if (!Params) return;
  TIOParamsVals& p = *Params;
  const TIOParamsValues& w = work_;
  TTabSheet* page = PageControl1->ActivePage();
  if (page == TabSheetJPEG1 || page == TabSheetJPEG2) {
    p.JpegQuality = w.JpegQuality;
    p.JpegDctMethod = w.JpegDctMethod;
    p.JpegSmoothing = w.JpegSmoothing;
    p.JpegColorSpace = w.JpegColorSpace;
    p.JpegOptimalHuffman = w.JpegOptimalHuffman;
    p.JpegProgressive = w.JpegProgressive;
    p.FileType = ioJPEG;
  } else if (page == TabSheetTIFF1 || page == TabSheetTIFF2) {
    p.TiffCompression = w.TiffCompression;
    p.TiffImageIndex = w.TiffImageIndex;
    p.TiffPhotometric = w.TiffPhotometric;
    p.TiffXPos = w.TiffXPos;
    p.TiffYPos = w.TiffYPos;
    p.TiffDocumentName = w.TiffDocumentName;
    p.TiffImageDescription = w.TiffImageDescription;
    p.TiffPageName = w.TiffPageName;
    p.TiffPageNumber = w.TiffPageNumber;
    p.TiffPageCount = w.TiffPageCount;
    p.SamplesPerPixel = w.SamplesPerPixel;
    p.BitsPerSample = w.BitsPerSample;
    p.FileType = ioTIFF;
  } else if (page == TabSheetGIF1 || page == TabSheetGIF2) {
    p.GifImageIndex = w.GifImageIndex;
    p.GifXPos = w.GifXPos;
    p.GifYPos = w.GifYPos;
    p.GifDelayTime = w.GifDelayTime;
    p.GifHasTransparency = w.GifHasTransparency;
    p.GifTransparentColor = w.GifTransparentColor;
    p.GifInterlaced = w.GifInterlaced;
    p.GifBackground = w.GifBackground;
    // GIF writes the bit count but leaves SamplesPerPixel in the block as it was.
    p.BitsPerSample = w.BitsPerSample;
    p.FileType = ioGIF;
  } else if (page == TabSheetBMP1) {
    p.BmpCompression = w.BmpCompression;
    p.SamplesPerPixel = w.SamplesPerPixel;
    p.BitsPerSample = w.BitsPerSample;
    p.FileType = ioBMP;
  } else if (page == TabSheetPCX1) {
    p.PcxCompression = w.PcxCompression;
    p.SamplesPerPixel = w.SamplesPerPixel;
    p.BitsPerSample = w.BitsPerSample;
    p.FileType = ioPCX;
  } else if (page == TabSheetPNG1) {
    p.SamplesPerPixel = w.SamplesPerPixel;
    p.BitsPerSample = w.BitsPerSample;
    p.PngBackground = w.PngBackground;
    p.PngInterlaced = w.PngInterlaced;
    p.PngFilter = w.PngFilter;
    p.PngCompression = w.PngCompression;
    p.FileType = ioPNG;
  } else if (page == TabSheetTGA1) {
    p.SamplesPerPixel = w.SamplesPerPixel;
    p.BitsPerSample = w.BitsPerSample;
    p.TgaBackground = w.TgaBackground;
    p.TgaCompressed = w.TgaCompressed;
    p.TgaJobName = w.TgaJobName;
    p.TgaImageId = w.TgaImageId;
    p.FileType = ioTGA;
  } else if (page == TabSheetJ20001) {
    p.J2kColorSpace = w.J2kColorSpace;
    // JPEG 2000 derives the layout: 8 bits always, with one sample for colour space 0 and three
    // for any other.
    p.BitsPerSample = 8;
    p.SamplesPerPixel = w.J2kColorSpace == 0 ? 1 : 3;
    p.J2kRate = w.J2kRate;
    p.FileType = ioJ2K;
  }
}
