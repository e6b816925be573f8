/*
 * Simulates how the second firmware family handles host reports, updating the shared
 * SimFirmwareData and the board's slot table. Wired feature reports go through OnSetFeature, which
 * can write a remap slot, start a macro image that later zero-command reports fill in before
 * FinishMacroUpload decodes it, set lighting through SetLight, apply a music level, or reset
 * settings. Framed output reports reach OnOutputReport only off the cable. There, lighting goes
 * through the same SetLight checks, and a reset needs an arming report followed by an all-zero
 * one. Stored changes end in Changed and refused reports in Reject.
 */
#include "device/sim/SimFirmwareSecond.h"

#include <algorithm>

namespace device::sim {
namespace {

// The board's own numbers (it shares no code with the host's builders).
constexpr uint8_t kRemap = 0xFA, kMacroFirst = 0xF1, kMacroNext = 0x00, kLight = 0xF7, kReset = 0xF0;
constexpr uint8_t kResetArg = 0xAA, kSlotArg = 0x01;
constexpr uint8_t kMusic[4] = {0x23, 0x45, 0x67, 0x89};
constexpr uint8_t kWireless[4] = {0xBB, 0xAA, 0x99, 0x88};
constexpr uint8_t kWirelessLight = 0xAA;
// 28 reports of 6 bytes fill the 168-byte image. Its first four bytes are the header
// FinishMacroUpload reads: a byte checked to be 1, then the slot, key and play times. That leaves
// (168 - 4) / 2 = 82 event pairs.
constexpr int kImageReports = 28, kImageChunk = 6, kImageHeader = 4;
// Slot n's key sits at slotTable[kMacroKeysAt + n - 1] or slotTable[kRemapKeysAt + n - 1], so
// macro keys take entries 1-13 and remap keys take entries 14-23.
constexpr int kMacroSlotCount = 13, kRemapSlotCount = 10;
constexpr size_t kMacroKeysAt = 1, kRemapKeysAt = 14;
// What the firmware accepts in a lighting report (0-based values as sent).
constexpr int kLastModeByte = 19, kLastColourIndex = 15, kLastDirection = 3, kLastSpeed = 4, kLastBrightness = 4;
constexpr int kLastOption = 15;
constexpr int kSingleColourModeByte = 3;  // dir, sp and opt carry the colour
constexpr int kRawSpeedModeByte = 8;      // its speed is sent unreduced over the cable
constexpr int kWired = 0;

}  // namespace

void SimFirmwareSecond::OnSetFeature(SimBoardState& state, const uint8_t* data, size_t length) {
    // The base handler sees every report first, including ones this method goes on to reject.
    SimFirmware::OnSetFeature(state, data, length);
    if (length < kFeatureReportSize || data[0] != kFeatureReportId) return Reject(state);
    const uint8_t command = data[1];
    // Queries pass through here untouched, apart from ending an upload in progress.
    const bool query = command == kCmdFirmwareVersion || command == kCmdReadSlotTable;

    if (m_uploading && command == kMacroNext && !query) {
        // A continuation chunk lands at offset m_uploadReports * 6. The first report filled bytes
        // 0-5, the second fills 6-11, and the 28th fills 162-167 and completes the image.
        std::copy_n(data + 2, kImageChunk, m_image.begin() + m_uploadReports * kImageChunk);
        if (++m_uploadReports == kImageReports) FinishMacroUpload(state);
        return;
    }
    if (m_uploading) {
        // An image cut short by another report (a query, a music level, any
        // command) is dropped.
        m_uploading = false;
        ++m_data->rejectedReports;
        Changed(state);
    }
    if (query) return;
    // Commands come as feature reports over the cable only.
    if (m_mode != kWired) return Reject(state);
    switch (command) {
        case kRemap: {
            const int slot = data[3];
            // Example: data[2..7] = 01 03 K 01 T 01 writes remap slot 3. It is stored at
            // remapSlots[2] as {K, T}, with K also copied to slotTable[16].
            if (data[2] != kSlotArg || data[5] != kSlotArg || data[7] != kSlotArg || slot < 1 || slot > kRemapSlotCount)
                return Reject(state);
            m_data->remapSlots[static_cast<size_t>(slot - 1)] = {data[4], data[6]};
            state.slotTable[kRemapKeysAt + static_cast<size_t>(slot - 1)] = data[4];
            return Changed(state);
        }
        case kMacroFirst:
            // The checked slot lands in m_image[1]. Continuation chunks start at offset 6, so they
            // never overwrite it, and FinishMacroUpload can index with it directly.
            if (data[2] != 1 || data[3] < 1 || data[3] > kMacroSlotCount) return Reject(state);
            // Zeroing first means an event list shorter than the image ends in an all-zero pair,
            // which stops FinishMacroUpload's scan.
            m_image.fill(0);
            std::copy_n(data + 2, kImageChunk, m_image.begin());
            m_uploading = true;
            m_uploadReports = 1;
            return;
        case kLight:
            if (!SetLight(state, data + 2)) return Reject(state);
            return;
        case kReset:
            if (data[2] != kResetArg) return Reject(state);
            // ClearSettings keeps the product id and counters, so the increment below survives the
            // reset.
            m_data->ClearSettings();
            state.slotTable.fill(0);
            ++m_data->resets;
            return Changed(state);
        default:
            // A music report is recognised by its command byte together with the next three bytes,
            // not by the command alone.
            if (std::equal(kMusic, kMusic + 4, data + 1)) {
                m_data->musicMode = data[5];
                m_data->musicLevel = data[7];
                return Changed(state);
            }
            return Reject(state);
    }
}

void SimFirmwareSecond::FinishMacroUpload(SimBoardState& state) {
    m_uploading = false;
    // The slot was range-checked when the first report arrived.
    const int slot = m_image[1];
    SimMacroSlot& target = m_data->macroSlots[static_cast<size_t>(slot - 1)];
    // The slot is cleared first, so events from an earlier upload never linger.
    target = {};
    target.key = m_image[2];
    target.playTimes = m_image[3];
    // Pairs are read from offset 4 until an all-zero pair or the end of the image. A pair with
    // only one zero byte still counts as an event.
    for (size_t at = kImageHeader; at + 1 < m_image.size(); at += 2) {
        if (m_image[at] == 0 && m_image[at + 1] == 0) break;
        target.events.push_back({m_image[at], m_image[at + 1]});
    }
    state.slotTable[kMacroKeysAt + static_cast<size_t>(slot - 1)] = m_image[2];
    Changed(state);
}

bool SimFirmwareSecond::SetLight(SimBoardState& state, const uint8_t* fields) {
    const int modeByte = fields[0], colourIndex = fields[1], direction = fields[2], speed = fields[3];
    const int brightness = fields[4], option = fields[5];
    const bool colourInFields = modeByte == kSingleColourModeByte;
    // Example: mode byte 8 with speed 5 passes on the cable but fails over the receiver or
    // Bluetooth, where the limit stays at 4.
    const int lastSpeed = modeByte == kRawSpeedModeByte && m_mode == kWired ? kLastSpeed + 1 : kLastSpeed;
    if (modeByte > kLastModeByte || colourIndex > kLastColourIndex || brightness > kLastBrightness) return false;
    // In the single-colour mode these three bytes carry colour, so any value is kept.
    if (!colourInFields && (direction > kLastDirection || speed > lastSpeed || option > kLastOption)) return false;
    // All six bytes are stored as sent, still 0-based.
    m_data->lightSecond.assign(fields, fields + 6);
    Changed(state);
    return true;
}

void SimFirmwareSecond::OnOutputReport(SimBoardState& state, int, const uint8_t* data, size_t length) {
    // A board on the cable takes no output reports.
    if (m_mode == kWired) return Reject(state);
    // Report id 0, the four marker bytes, then the command.
    if (length < kOutputReportSize || data[0] != kOutputReportId || !std::equal(kWireless, kWireless + 4, data + 1))
        return Reject(state);
    const uint8_t* body = data + 5;
    const bool allAA = std::all_of(body, body + 6, [](uint8_t b) { return b == 0xAA; });
    const bool allZero = std::all_of(body, body + 6, [](uint8_t b) { return b == 0; });
    // The arming pattern begins with the light command byte, so it has to be tested before
    // lighting. As lighting, its mode byte would fail the range check anyway.
    if (allAA) {
        m_wirelessResetArmed = true;
        return;
    }
    // An all-zero body resets only straight after an arming report. Otherwise it falls through and
    // is rejected, because its first byte is not the light command.
    if (allZero && m_wirelessResetArmed) {
        m_wirelessResetArmed = false;
        m_data->ClearSettings();
        state.slotTable.fill(0);
        ++m_data->resets;
        return Changed(state);
    }
    // Any other framed report, accepted or not, disarms, so the arming report and the zeros must
    // come back to back. Reports that fail the frame check above return earlier and leave the arm
    // in place.
    m_wirelessResetArmed = false;
    if (body[0] != kWirelessLight || !SetLight(state, body + 1)) return Reject(state);
}

}  // namespace device::sim
