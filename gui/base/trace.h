#pragma once
// The event trace that the scenario runner prints. Off unless a sink is set, so the real program
// pays one branch per event.
#include <functional>
#include <string>
#include <string_view>

namespace gui {
using TraceSink = std::function<void(std::string_view event)>;
void SetTraceSink(TraceSink sink);
bool TraceEnabled();
void TraceEvent(std::string_view event);
// A text for a trace line: UTF-8 in double quotes, CR as \r, LF as \n, quote as \".
std::string TraceQuote(std::string_view ansi);
}  // namespace gui
