/*
 * The shared firmware behaviour for the two queries. A set-feature report records which query is
 * pending, and later get-feature reads return its reply. Output reports are ignored here.
 */
#include "device/sim/SimFirmware.h"

#include <cstring>

namespace device::sim {

void SimFirmware::OnOutputReport(SimBoardState&, int, const uint8_t*, size_t) {}

// Any set-feature report first clears the pending query, so a non-query report drops an unread
// reply. A slot-table request restarts at chunk 0.
void SimFirmware::OnSetFeature(SimBoardState& state, const uint8_t* data, size_t length) {
    state.pending = SimBoardState::Pending::None;
    if (length < 2 || data[0] != kFeatureReportId) return;
    if (data[1] == kCmdFirmwareVersion) {
        state.pending = SimBoardState::Pending::Version;
    } else if (data[1] == kCmdReadSlotTable) {
        state.pending = SimBoardState::Pending::SlotTable;
        state.nextChunk = 0;
    }
}

// Returns -1 for a buffer shorter than a feature report; otherwise it returns the full report
// size. With nothing pending, the reply is the report id followed by zeros.
int SimFirmware::OnGetFeature(SimBoardState& state, uint8_t* data, size_t length) {
    if (length < kFeatureReportSize) return -1;
    uint8_t reply[kFeatureReportSize] = {kFeatureReportId};
    switch (state.pending) {
        case SimBoardState::Pending::Version:
            // The version is sent high byte first, so 0x0203 is sent as 0x02, 0x03.
            reply[1] = static_cast<uint8_t>(state.firmwareVersion >> 8);
            reply[2] = static_cast<uint8_t>(state.firmwareVersion & 0xFF);
            state.pending = SimBoardState::Pending::None;
            break;
        case SimBoardState::Pending::SlotTable:
            // Read n returns slot-table bytes from n * kFeatureChunkSize. After
            // kFeatureBlockChunks reads, nothing is pending and further reads return zeros.
            std::memcpy(reply + 1, state.slotTable.data() + static_cast<size_t>(state.nextChunk) * kFeatureChunkSize,
                        kFeatureChunkSize);
            if (++state.nextChunk >= kFeatureBlockChunks) state.pending = SimBoardState::Pending::None;
            break;
        case SimBoardState::Pending::None:
            break;
    }
    std::memcpy(data, reply, sizeof reply);
    return static_cast<int>(sizeof reply);
}

}  // namespace device::sim
