// SimFirmwareFirst: the first firmware family (device types up to 200) as
// the simulated board runs it: key table, user-macro blocks, colour table
// and lighting written as output reports on the vendor interface, the live
// colour stream on the control interface, the custom-area feature and the
// factory reset.
#pragma once

#include <vector>

#include "device/sim/SimFirmwareFamily.h"

namespace device::sim {

class SimFirmwareFirst final : public SimFirmwareFamily {
public:
    // controlInterface: the interface number the colour stream must use.
    SimFirmwareFirst(std::shared_ptr<SimFirmwareData> data, std::string stateKey, int controlInterface)
        : SimFirmwareFamily(std::move(data), std::move(stateKey)), m_controlInterface(controlInterface) {}

    void OnOutputReport(SimBoardState& state, int interfaceNumber, const uint8_t* data, size_t length) override;
    void OnSetFeature(SimBoardState& state, const uint8_t* data, size_t length) override;

private:
    void OnMacroChunk(SimBoardState& state, const uint8_t* report);
    // Drops an upload another report cut into (counted as refused).
    void AbortUpload(SimBoardState& state);

    int m_controlInterface = -1;
    // A user-macro block in transit: kept aside until its last chunk, so a
    // block cut short never replaces the slot's macro.
    bool m_uploading = false;
    int m_uploadSlot = 0;
    size_t m_uploadNext = 0;  // offset the next chunk must carry
    size_t m_uploadChunksLeft = 0;
    size_t m_uploadLength = 0;  // L, from the block's step count
    std::vector<uint8_t> m_uploadBlock;
};

}  // namespace device::sim
