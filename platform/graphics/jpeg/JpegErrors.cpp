#include "platform/graphics/jpeg/JpegErrors.h"

#include <string>

#include <jerror.h>

#include "platform/rtl/core/Exceptions.h"

namespace {

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Warnings (a truncated scan, for one) are not errors: decode what is there,
// silently, as the framework's JPEG class does.
extern "C" void JpegSilent(j_common_ptr) {}

// Warnings are only counted, but the end of the data is noted when a scan
// still needed bits after it: what follows is made up, which the caller may
// want to tell the user. The end alone is no loss: the decoder reads ahead,
// and a file may just lack its end marker.
extern "C" void JpegNote(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) e->eof = true;
  else if (cinfo->err->msg_code == JWRN_HIT_MARKER && e->eof) e->dataEnded = true;
}

}  // namespace

void InitJpegError(TJpegError& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = JpegErrorExit;
  e.pub.output_message = JpegSilent;
  e.pub.emit_message = JpegNote;
  e.message[0] = 0;
  e.eof = false;
  e.dataEnded = false;
}

void FailJpeg(const TJpegError& e) {
  throw EInvalidGraphic(std::string("JPEG error: ") + (e.message[0] ? e.message : "bad data"));
}

// libjpeg's boolean macros would turn the drawing layer's TRUE and FALSE
// constants into numbers in any file batched after this one.
#undef TRUE
#undef FALSE
