#include "device/sim/SimFirmwareFirst.h"

#include <algorithm>

namespace device::sim {
namespace {

constexpr uint8_t kMacro = 0x8E, kKeyTable = 0x8D, kMode = 0x88, kParams = 0x89, kColours = 0x8B;
constexpr uint8_t kStream = 0xF0, kStreamArg1 = 0xF4, kStreamArg2 = 0x01, kFrame = 0xF1;
constexpr uint8_t kReset = 0xFF, kResetArgs[3] = {0xFE, 0xAA, 0xFF};
constexpr uint8_t kCustomArea = 0xFF;
constexpr size_t kHeader = 5;       // 00 cmd len off-lo off-hi
constexpr size_t kMacroHeader = 6;  // 00 8E len off-lo off-hi slot
constexpr size_t kMaxChunk = 60;
constexpr size_t kMacroChunk = 59;
constexpr int kMacroSlotLimit = 255;
constexpr int kLastMode = 20, kLastSpeed = 5, kLastBrightness = 5;
constexpr uint8_t kParamsUnusedBit = 0x80;
constexpr size_t kPresetHeaderBytes = 3;

// Copies a table chunk (00 cmd len off-lo off-hi, then len bytes); false
// when it is not one of the table's chunks: offsets on 60-byte steps, each
// chunk 60 bytes but the last, which holds the rest of the table.
bool CopyChunk(std::vector<uint8_t>& table, const uint8_t* report) {
    const size_t len = report[2];
    const size_t offset = report[3] | (static_cast<size_t>(report[4]) << 8);
    if (offset % kMaxChunk != 0 || offset >= table.size()) return false;
    if (len != std::min(kMaxChunk, table.size() - offset)) return false;
    std::copy_n(report + kHeader, len, table.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

}  // namespace

void SimFirmwareFirst::OnOutputReport(SimBoardState& state, int interfaceNumber, const uint8_t* data, size_t length) {
    if (length < kOutputReportSize || data[0] != kOutputReportId) return Reject(state);
    const bool control = interfaceNumber == m_controlInterface;
    const uint8_t command = data[1];
    if (m_uploading && (control || command != kMacro)) AbortUpload(state);
    if (control) {
        // The control interface carries the colour stream only.
        if (command != kFrame || !CopyChunk(m_data->streamFrame, data)) return Reject(state);
        return Changed(state);
    }
    switch (command) {
        case kMacro:
            return OnMacroChunk(state, data);
        case kKeyTable:
            if (!CopyChunk(m_data->keyTable, data)) return Reject(state);
            return Changed(state);
        case kColours:
            if (!CopyChunk(m_data->colourTable, data)) return Reject(state);
            return Changed(state);
        case kMode:
            if (data[3] < 1 || data[3] > kLastMode) return Reject(state);
            m_data->lightFirstMode = data[3];
            return Changed(state);
        case kParams:
            // p: bit 7 unused, direction in bits 4-5, speed 0-5; brightness 0-5.
            if ((data[3] & kParamsUnusedBit) != 0 || (data[3] & 0x0F) > kLastSpeed || data[7] > kLastBrightness)
                return Reject(state);
            m_data->lightFirstParams.assign(data + 3, data + 8);
            return Changed(state);
        case kStream:
            if (data[2] != kStreamArg1 || data[3] != kStreamArg2) return Reject(state);
            ++m_data->streamStarts;
            return Changed(state);
        case kReset:
            if (!std::equal(kResetArgs, kResetArgs + 3, data + 2)) return Reject(state);
            m_data->ClearSettings();
            ++m_data->resets;
            return Changed(state);
        default:
            return Reject(state);
    }
}

void SimFirmwareFirst::AbortUpload(SimBoardState& state) {
    m_uploading = false;
    m_data->userMacros.erase(m_uploadSlot);
    Reject(state);
}

void SimFirmwareFirst::OnMacroChunk(SimBoardState& state, const uint8_t* report) {
    const size_t len = report[2];
    const size_t offset = report[3] | (static_cast<size_t>(report[4]) << 8);
    const int slot = report[5];
    // Chunk k carries block bytes 59k.. ; its declared length is 59, but
    // the last chunk's (k = L / 60) is L - 60 * (L / 60).
    if (offset % kMacroChunk != 0 || offset >= kSimUserMacroBlockSize || slot > kMacroSlotLimit) {
        if (m_uploading) AbortUpload(state);
        return Reject(state);
    }
    if (offset == 0) {
        if (m_uploading) AbortUpload(state);
        const size_t steps = report[kMacroHeader + 1];
        m_uploadLength = steps * 3 + 3;
        m_uploadChunksLeft = m_uploadLength / kMaxChunk + 1;
        m_uploadBlock.assign(kSimUserMacroBlockSize, 0);
        m_uploadSlot = slot;
        m_uploadNext = 0;
        m_uploading = true;
    } else if (!m_uploading || slot != m_uploadSlot || offset != m_uploadNext) {
        // A continuation without its start, or out of order.
        if (m_uploading) AbortUpload(state);
        return Reject(state);
    }
    const bool last = m_uploadChunksLeft == 1;
    const size_t expected = last ? m_uploadLength - kMaxChunk * (m_uploadLength / kMaxChunk) : kMacroChunk;
    // A shortcut preset comes in one chunk that declares its events only.
    const bool presetForm = offset == 0 && last && len + kPresetHeaderBytes == m_uploadLength;
    if (len != expected && !presetForm) return AbortUpload(state);
    const size_t count = std::min(kMacroChunk, kSimUserMacroBlockSize - offset);
    std::copy_n(report + kMacroHeader, count, m_uploadBlock.begin() + static_cast<std::ptrdiff_t>(offset));
    m_uploadNext = offset + kMacroChunk;
    if (--m_uploadChunksLeft > 0) return;
    m_uploading = false;
    m_data->userMacros[slot] = m_uploadBlock;
    Changed(state);
}

void SimFirmwareFirst::OnSetFeature(SimBoardState& state, const uint8_t* data, size_t length) {
    SimFirmware::OnSetFeature(state, data, length);
    if (m_uploading) AbortUpload(state);  // a query or any feature cuts an upload short
    if (length < kFeatureReportSize || data[0] != kFeatureReportId) return Reject(state);
    if (data[1] == kCmdFirmwareVersion) return;
    if (data[1] != kCustomArea || data[2] != kCustomArea) return Reject(state);
    m_data->customArea.assign(data + 3, data + 8);
    Changed(state);
}

}  // namespace device::sim
