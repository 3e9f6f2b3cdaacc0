// libjpeg's error manager as the JPEG codec uses it: errors longjmp back to
// the plain-data phase that called libjpeg, warnings are counted quietly.
#pragma once
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct TJpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool eof = false;
  // The compressed data ran out while a scan still needed it.
  bool dataEnded = false;
};

// Makes `e` the handler: error_exit stores the message and jumps to e.jump.
void InitJpegError(TJpegError& e);
// Raises EInvalidGraphic with libjpeg's message.
[[noreturn]] void FailJpeg(const TJpegError& e);
