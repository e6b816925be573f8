/*
 * Sends each event line, under one mutex, first to the test sink if one is set. It then prints and
 * flushes the line only when logging was switched on at the first check.
 */
#include "app/EventLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace eventlog {
namespace {
std::mutex g_lock;
std::function<void(const std::string&)> g_sink;

void Emit(const std::string& line) {
    std::lock_guard guard(g_lock);
    if (g_sink) g_sink(line);
    // The sink gets every line even when printing is off.
    if (!Enabled()) return;
    std::printf("tastra: event %s\n", line.c_str());
    std::fflush(stdout);
}
}  // namespace

void SetSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard guard(g_lock);
    g_sink = std::move(sink);
}

bool Enabled() {
    // The variable is read once; an unset, empty or "0"-leading value keeps printing off for the
    // whole run.
    static const bool enabled = [] {
        const char* value = std::getenv("TASTRA_EVENT_LOG");
        return value && *value && *value != '0';
    }();
    return enabled;
}

void Write(const char* name) {
    Emit(name);
}

void Write(const char* name, long value) {
    Emit(std::string(name) + " " + std::to_string(value));
}

}  // namespace eventlog
