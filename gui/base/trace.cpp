/*
 * Keeps one sink for the whole process and hands it each event; while it is empty, events are
 * dropped.
 */
#include "gui/base/trace.h"

#include "gui/base/ansistring.h"

namespace gui {
namespace {
TraceSink& Sink() {
  static TraceSink sink;
  return sink;
}
}  // namespace

void SetTraceSink(TraceSink sink) { Sink() = std::move(sink); }
bool TraceEnabled() { return static_cast<bool>(Sink()); }
void TraceEvent(std::string_view event) {
  if (Sink()) Sink()(event);
}

std::string TraceQuote(std::string_view ansi) {
  std::string out = "\"";
  // Escaping byte by byte works after the conversion, because the bytes of a multi-byte UTF-8
  // character are all 0x80 or above.
  for (char c : AnsiToUtf8(ansi)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out + "\"";
}
}  // namespace gui
