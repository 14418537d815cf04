#pragma once
// The class library's exception family. Message is Windows-1252, as the error box shows it.
#include <exception>

#include "gui/base/ansistring.h"

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  AnsiString Message;
};

#define VINDARA_EXCEPTION(Name, Base) \
  class Name : public Base {          \
   public:                            \
    using Base::Base;                 \
  };

VINDARA_EXCEPTION(EFilerError, Exception)
VINDARA_EXCEPTION(EReadError, EFilerError)
VINDARA_EXCEPTION(EClassNotFound, EFilerError)
VINDARA_EXCEPTION(EParserError, Exception)
VINDARA_EXCEPTION(EInvalidGraphic, Exception)
VINDARA_EXCEPTION(EInvalidOperation, Exception)
VINDARA_EXCEPTION(EOutOfResources, Exception)
VINDARA_EXCEPTION(EOutOfMemory, Exception)
VINDARA_EXCEPTION(EJPEG, Exception)
VINDARA_EXCEPTION(EStartupError, Exception)

#undef VINDARA_EXCEPTION
