/*
 * Keeps the mode lines behind one mutex that each method holds for its whole body, so flags set by
 * the scan and cleared by removal events never interleave mid-update. Load rebuilds the lines from
 * the entries with present false and openError 0. ApplyPresence pairs entries and lines by index
 * and stops at the shorter list. Lines returns a copy. Out-of-range indexes read as absent in
 * IsPresent and are ignored by SetPresent.
 */
#include "device/ModeList.h"

namespace device {

void ModeList::Load(const std::vector<KeyboardEntry>& entries) {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    for (const KeyboardEntry& entry : entries)
        m_lines.push_back({entry.vendorId, entry.productId, entry.name, entry.deviceType, entry.modeValue,
                           entry.hidInterface, false, 0});
}

void ModeList::ApplyPresence(std::vector<KeyboardEntry>& entries) const {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < entries.size() && i < m_lines.size(); ++i) entries[i].present = m_lines[i].present ? 1 : 0;
}

void ModeList::AddLine(const ModeLine& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

void ModeList::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

std::vector<ModeLine> ModeList::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool ModeList::IsPresent(size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < m_lines.size() && m_lines[index].present;
}

void ModeList::SetPresent(size_t index, bool present) {
    std::lock_guard lock(m_mutex);
    if (index < m_lines.size()) m_lines[index].present = present;
}

// f runs while the non-recursive mutex is held, so f must not call any other ModeList method or it
// deadlocks.
void ModeList::Modify(const std::function<void(std::vector<ModeLine>&)>& f) {
    std::lock_guard lock(m_mutex);
    f(m_lines);
}

}  // namespace device
