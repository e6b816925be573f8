// ModeList: the keyboard/mode lines of the catalogue as the device link
// uses them (ids, interface pattern) with the present flag of each.
//
// It is the one record of which catalogue lines are present: a scan on the
// worker thread sets the flags and a removal event (monitor thread) clears
// them, so the list has its own lock. The catalogue's KeyboardEntry copies
// get their present flag from here (ApplyPresence).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "model/KeyboardEntry.h"
#include "ui/base/CString.h"

namespace device {

struct ModeLine {
    int vendorId = 0;
    int productId = 0;
    CString productName;  // empty matches any product string
    int deviceType = 0;
    int modeValue = 0;     // connection mode
    CString hidInterface;  // pattern in device interface names; empty matches all
    bool present = false;
    int openError = 0;  // errno when the last scan found the line but could not open it
};

class ModeList {
public:
    // Replaces the lines with the catalogue's mode list (all absent).
    void Load(const std::vector<KeyboardEntry>& entries);
    // Copies the present flags onto the catalogue's entries (same order).
    void ApplyPresence(std::vector<KeyboardEntry>& entries) const;
    void AddLine(const ModeLine& line);
    void Clear();
    [[nodiscard]] std::vector<ModeLine> Lines() const;
    [[nodiscard]] bool IsPresent(size_t index) const;
    void SetPresent(size_t index, bool present);
    // Runs f on the lines with the list locked.
    void Modify(const std::function<void(std::vector<ModeLine>&)>& f);

private:
    mutable std::mutex m_mutex;
    std::vector<ModeLine> m_lines;
};

}  // namespace device
