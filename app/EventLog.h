// The program's event lines for scripts and end-to-end tests: with
// TASTRA_EVENT_LOG set, each state change the window goes through (its first
// frame, the connection state, a wait dialog opened or closed, the close
// prompt, the quit) is written to the standard output as one line
// "tastra: event NAME [VALUE]". Without it nothing is written.
#pragma once

#include <functional>
#include <string>

namespace eventlog {

[[nodiscard]] bool Enabled();
// Tests receive every line here (also without TASTRA_EVENT_LOG), on the
// thread that writes it; an empty function removes the sink.
void SetSink(std::function<void(const std::string& line)> sink);
void Write(const char* name);
void Write(const char* name, long value);

}  // namespace eventlog
