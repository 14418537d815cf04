#pragma once
// The class library's exception family. Message is Windows-1252, as the error box shows it.
#include <exception>
#include <new>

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

// The message of the exception being handled, for a `catch (...)` block, so that whatever a
// handler throws reaches the user: an Exception's own, "Out of memory" for std::bad_alloc, what()
// of any other standard exception.
inline AnsiString CurrentExceptionMessage() {
  try {
    throw;
  } catch (const Exception& e) {
    return e.Message;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}
