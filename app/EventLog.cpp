#include "app/EventLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace eventlog {
namespace {
std::mutex g_lock;
}  // namespace

bool Enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("TASTRA_EVENT_LOG");
        return value && *value && *value != '0';
    }();
    return enabled;
}

void Write(const char* name) {
    if (!Enabled()) return;
    std::lock_guard guard(g_lock);
    std::printf("tastra: event %s\n", name);
    std::fflush(stdout);
}

void Write(const char* name, long value) {
    if (!Enabled()) return;
    std::lock_guard guard(g_lock);
    std::printf("tastra: event %s %ld\n", name, value);
    std::fflush(stdout);
}

}  // namespace eventlog
