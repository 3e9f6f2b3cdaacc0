/*
 * Assign hands the copy to the source's AssignTo, so either class can implement it. The base
 * AssignTo always raises EConvertError.
 */
#include "platform/rtl/core/Object.h"

#include "platform/rtl/core/Exceptions.h"

void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + (dest ? dest->ClassName() : std::string("nil")));
}

[[noreturn]] void Abort() { throw EAbort(); }
