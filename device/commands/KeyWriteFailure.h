// What a key write tells its caller about reports that did not arrive:
// which table and slot, so a message can name it.
#pragma once

#include <string>
#include <vector>

namespace device::commands {

enum class SlotTable {
    Macro,     // a macro slot (second family 1-13, first family from 0)
    Remap,     // a remap slot (second family, 1-10)
    KeyTable,  // the first family's key table
};

struct FailedSlot {
    SlotTable table = SlotTable::Macro;
    int slot = 0;
    int key = 0;  // key code written or cleared (0: clearing an empty slot)
};

// "macro slot 3 (key 0x30)", "remap slot 1", "the key table".
[[nodiscard]] std::string DescribeFailedSlot(const FailedSlot& failure);
// The failures as one line: "macro slot 3 (key 0x30), remap slot 1".
[[nodiscard]] std::string DescribeFailedSlots(const std::vector<FailedSlot>& failures);

}  // namespace device::commands
