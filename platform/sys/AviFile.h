// The video-file library stand-in: reads the video streams of AVI files
// and hands out their frames as packed DIBs. Reading only; nothing here
// writes or compresses.
//
// Files: RIFF "AVI " with its header list (avih, strl with strh, strf,
// strn), the movi list (chunks found through idx1, whose offsets may count
// from the movi list or from the file's start, or by walking movi, LIST rec
// included, until empty chunks outnumber the others by 4096) and JUNK
// anywhere. Every chunk size, index offset and entry
// count is checked against the file; what runs past it is cut or refused.
//
// Frames (AVIStreamGetFrame): a 40-byte BITMAPINFOHEADER (BI_RGB, rows
// bottom-up, biClrUsed and biSizeImage filled), the full colour table for 1,
// 4 and 8 bits, then the rows padded to 4 bytes. Uncompressed frames keep
// their depth (16 bits as 5-5-5; bit fields other than 5-5-5 and 8-8-8 come
// out as 24 bits), run-length frames come out at 8 or 4 bits, Motion JPEG
// at 24 bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/rtl/core/Types.h"

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using ULONG = std::uint32_t;
using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return DWORD(Byte(a)) | (DWORD(Byte(b)) << 8) | (DWORD(Byte(c)) << 16) | (DWORD(Byte(d)) << 24);
}
constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = HRESULT(0x80044065);
constexpr HRESULT AVIERR_BADFORMAT = HRESULT(0x80044066);
constexpr HRESULT AVIERR_MEMORY = HRESULT(0x80044067);
constexpr HRESULT AVIERR_BADPARAM = HRESULT(0x8004406A);
constexpr HRESULT AVIERR_BADSIZE = HRESULT(0x8004406B);
constexpr HRESULT AVIERR_FILEREAD = HRESULT(0x8004406D);
constexpr HRESULT AVIERR_FILEOPEN = HRESULT(0x8004406F);
constexpr HRESULT AVIERR_READONLY = HRESULT(0x80044072);
constexpr HRESULT AVIERR_NODATA = HRESULT(0x80044073);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = HRESULT(0x80044074);

// Open modes: only reading is supported.
constexpr UINT OF_READ = 0x0000;

// Index flags.
constexpr DWORD AVIIF_LIST = 0x00000001;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

// Opaque handles; each is released by its own call.
struct TAviFile;
struct TAviStream;
struct TAviGetFrame;
using PAVIFILE = TAviFile*;
using PAVISTREAM = TAviStream*;
using PGETFRAME = TAviGetFrame*;

// The stream information record, 140 bytes, field for field as its users
// expect. rcFrame holds four 32-bit values.
struct AVISTREAMINFOA {
  DWORD fccType = 0;
  DWORD fccHandler = 0;
  DWORD dwFlags = 0;
  DWORD dwCaps = 0;
  Word wPriority = 0;
  Word wLanguage = 0;
  DWORD dwScale = 0;
  DWORD dwRate = 0;
  DWORD dwStart = 0;
  DWORD dwLength = 0;
  DWORD dwInitialFrames = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwQuality = 0;
  DWORD dwSampleSize = 0;
  RECT rcFrame;
  DWORD dwEditCount = 0;
  DWORD dwFormatChangeCount = 0;
  char szName[64] = {};
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "the stream information record is 140 bytes");

// Save options: never created here, only freed.
struct AVICOMPRESSOPTIONS;
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

// Counted: each Init needs an Exit. Nothing else depends on them here.
void AVIFileInit();
void AVIFileExit();

// Opens a regular file for reading (mode OF_READ; handler must be nil) and
// reads its headers and index. *ppfile is nil on failure.
HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler);
// The lParam-th stream of type fccType (0: of any type), counted from 0;
// AVIERR_NODATA when there is none. The stream keeps the file alive.
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG_PTR lParam);
// Copies min(lSize, 140) bytes of the stream's record (AVIERR_BUFFERTOOSMALL
// when that is not all of it). A video stream's dwLength counts the frames
// the file holds (the index's entries, else the chunks in movi), never
// more than the header claims when it claims any; szName is the strn
// text, cut to 63 bytes; positions count from 0 whatever dwStart says. The
// other fields are the stream header's.
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize);
inline HRESULT AVIStreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) {
  return AVIStreamInfoA(pavi, psi, lSize);
}

// A frame reader for a video stream; nil when its format cannot be decoded
// (or is too large). lpbiWanted nil, or 1 (best display format), lets the
// library choose; a wanted header is accepted only when it asks for what
// the library gives (same bit count, BI_RGB).
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const void* lpbiWanted);
// Frame lPos as a packed DIB owned by the reader, valid until its next call
// or its close; nil for a position outside [0, dwLength) or a frame that
// cannot be read. An empty chunk repeats the frame before it; run-length
// frames are laid over the frames since the last key frame, and going on
// from the frame read last decodes only the frames between.
void* AVIStreamGetFrame(PGETFRAME pg, LONG lPos);
HRESULT AVIStreamGetFrameClose(PGETFRAME pg);

// Reference counts: each returns the count left.
ULONG AVIStreamRelease(PAVISTREAM pavi);
ULONG AVIFileRelease(PAVIFILE pfile);
// Nothing is ever allocated for save options here.
HRESULT AVISaveOptionsFree(int nStreams, LPAVICOMPRESSOPTIONS* plpOptions);

// What a frame may cost, checked before anything is allocated. Tests and
// fuzzing lower it; 0 restores the default (2^26 pixels).
void AviSetMaxFramePixels(std::uint64_t pixels);
