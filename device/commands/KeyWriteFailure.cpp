/*
 * Turns failed-slot records into the text a message shows, either one failure at a time or all of
 * them as a comma-separated line.
 */
#include "device/commands/KeyWriteFailure.h"

#include <cstdio>

namespace device::commands {

std::string DescribeFailedSlot(const FailedSlot& failure) {
    if (failure.table == SlotTable::KeyTable) return "the key table";
    char text[64];
    const char* table = failure.table == SlotTable::Macro ? "macro" : "remap";
    // Only the key's low byte is shown, so 0x130 prints as 0x30; key 0 drops the key part.
    if (failure.key != 0)
        std::snprintf(text, sizeof text, "%s slot %d (key 0x%02X)", table, failure.slot,
                      static_cast<unsigned>(failure.key) & 0xFFu);
    else
        std::snprintf(text, sizeof text, "%s slot %d", table, failure.slot);
    return text;
}

// An empty list gives an empty string.
std::string DescribeFailedSlots(const std::vector<FailedSlot>& failures) {
    std::string line;
    for (const FailedSlot& failure : failures) {
        if (!line.empty()) line += ", ";
        line += DescribeFailedSlot(failure);
    }
    return line;
}

}  // namespace device::commands
