/*
 * Carries out second-family commands, whose key assignments live on the board in two slot tables,
 * macro slots and remap slots, each holding a key code. Key writes first read the whole slot table
 * as a feature block and go on only when every chunk answered, because missing replies read as
 * free slots. A single-key write moves that key between the tables, while a full write clears
 * every occupied slot and then fills slots afresh in the store's list order. SyncSlotTableToStore
 * runs the other way and deletes stored assignments the board does not hold. Light and reset
 * commands use feature reports when wired and padded output reports otherwise.
 */
#include "device/commands/SecondFamilyCommands.h"

#include <cstdio>
#include <set>

#include "device/commands/MacroTiming.h"
#include "device/commands/ShortcutPresets.h"
#include "model/KeyCodes.h"
#include "store/DataStore.h"

namespace device::commands {
namespace {

constexpr int kTypeNone = 0;
constexpr int kTypeDisabled = 1;
constexpr int kTypeRemap = 2;
constexpr int kTypeMacro = 3;
constexpr int kTypePreset = 7;
constexpr int kStepPress = 2;
constexpr int kStepRelease = 3;
// Timing bytes that preset events carry in place of an encoded delay: one for a press, one for a
// release.
constexpr uint8_t kPresetPressTiming = 0x01;
constexpr uint8_t kPresetReleaseTiming = 0x81;

// Macros and presets both take macro slots.
bool PlaysMacro(int type) noexcept {
    return type == kTypeMacro || type == kTypePreset;
}

// The slot (1-based) of a table already holding key, else the first free
// one, else 1.
int ChooseSlot(const FeatureBlock& block, size_t offset, int count, int key) {
    // Slots are compared against the key's low byte. With the table 30 00 41, key 0x41 gets slot 3
    // and key 0x50 gets slot 2. A full table without the key gives slot 1, whose holder is
    // overwritten.
    for (int i = 0; i < count; ++i)
        if (block[offset + static_cast<size_t>(i)] == (key & 0xFF)) return i + 1;
    for (int i = 0; i < count; ++i)
        if (block[offset + static_cast<size_t>(i)] == 0) return i + 1;
    return 1;
}

// Returns 0 when no slot holds the key's low byte; slots are 1-based.
int FindSlot(const FeatureBlock& block, size_t offset, int count, int key) {
    for (int i = 0; i < count; ++i)
        if (block[offset + static_cast<size_t>(i)] == (key & 0xFF)) return i + 1;
    return 0;
}

}  // namespace

bool SecondFamilyCommands::IsWired() {
    OpenedDeviceInfo info;
    return m_manager.ActiveDevice(&info) && info.connectionMode == kConnWired;
}

void SecondFamilyCommands::Failed(KeyWriteResult& result, SlotTable table, int slot, int key) {
    result.failures.push_back({table, slot, key});
}

bool SecondFamilyCommands::ReadSlotTable(FeatureBlock& block, int* answered) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    // The block is zeroed first, so chunks that never answer read as free slots. answered gets the
    // reply count, or 0 on failure, for callers to compare with kFeatureBlockChunks.
    block.fill(0);
    int count = 0;
    bool ok = m_manager.ReadFeatureBlock(SlotTableRequest(), block, &count);
    if (answered) *answered = ok ? count : 0;
    return ok;
}

bool SecondFamilyCommands::WriteRemapSlot(const CommandContext& context, int key, int slot) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    KeyAssignmentRecord record;
    int k = 0, v = 0;
    // Key 0 clears the slot. Otherwise the key and value are written only when the store holds a
    // positive value of a type that is neither none nor a macro type, and only the value's low
    // byte is sent. Anything else writes the slot with zeros.
    if (key != 0 && m_store.GetKeyAssignment(context.profile, context.fnLayer, key, record) && record.macroValue > 0 &&
        record.macroType != kTypeNone && !PlaysMacro(record.macroType)) {
        k = key;
        v = record.macroValue & 0xFF;
    }
    return m_manager.SendFeatureAfterPause(RemapSlotReport(slot, k, v));
}

MacroImage SecondFamilyCommands::BuildImage(const CommandContext& context, int key, int slot, int type, int value) {
    std::vector<MacroEvent> events;
    // Presets become their events with a play count of 1. Recorded macros keep only press and
    // release steps, mapped through the layout with their delays encoded. Type none, other types
    // and macros missing from the store give an empty image with key 0, which clears the slot.
    if (type == kTypePreset) {
        for (const PresetEvent& e : ShortcutPresetEvents(value))
            events.push_back({e.code, e.release ? kPresetReleaseTiming : kPresetPressTiming});
        return BuildMacroImage(slot, key, 1, events);
    }
    MacroRecord macro;
    if (type == kTypeMacro && m_store.GetMacro(value, macro)) {
        std::vector<MacroStepRecord> steps;
        m_store.ListMacroSteps(value, steps);
        for (const MacroStepRecord& step : steps) {
            if (step.type != kStepPress && step.type != kStepRelease) continue;
            // Steps past kMacroImageMaxEvents are dropped.
            if (events.size() >= kMacroImageMaxEvents) break;
            const int code = VkToDeviceCodeByPosition(step.value, context.keyboardLayout);
            events.push_back(
                {static_cast<uint8_t>(code & 0xFF), EncodeMacroTiming(step.type == kStepRelease, step.delayTime)});
        }
        return BuildMacroImage(slot, key, macro.playTimes, events);
    }
    return BuildMacroImage(slot, 0, 0, {});
}

bool SecondFamilyCommands::UploadMacroSlot(const CommandContext& context, int key, int slot, int type, int value) {
    // The image is built, reading the store, before the sequence is opened. Each report then goes
    // out after a pause, and the upload stops at the first failure.
    const MacroImage image = BuildImage(context, key, slot, type, value);
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    for (const FeatureReport& report : MacroImageReports(image))
        if (!m_manager.SendFeatureAfterPause(report)) return false;
    return true;
}

bool SecondFamilyCommands::SetLightMode(const CommandContext& context) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    LightRecord record;
    const int mode = m_store.GetActiveLightMode(context.profile);
    if (!m_store.GetLight(context.profile, mode, record)) return false;
    OpenedDeviceInfo info;
    if (!m_manager.ActiveDevice(&info)) return false;
    if (info.connectionMode == kConnWired)
        return m_manager.SendFeatureAfterPause(LightModeReport(record, context.optionIndex));
    // When not wired, the same settings go out as a padded output report.
    return m_manager.WriteReportPadded(WirelessLightModeData(record, context.optionIndex));
}

bool SecondFamilyCommands::FactoryReset() {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    OpenedDeviceInfo info;
    if (!m_manager.ActiveDevice(&info)) return false;
    if (info.connectionMode == kConnWired) {
        const bool ok = m_manager.SendFeatureAfterPause(FactoryResetReport());
        return m_manager.Pause(kFactoryResetPauseMs) && ok;
    }
    // A wireless reset is two writes around a pause, true then false. A failed pause returns
    // before the second write, and the result needs both writes to succeed.
    const bool armed = m_manager.WriteReportPadded(WirelessFactoryResetData(true));
    if (!m_manager.Pause(kWirelessFactoryResetPauseMs)) return false;
    return m_manager.WriteReportPadded(WirelessFactoryResetData(false)) && armed;
}

bool SecondFamilyCommands::SendMusicLevel(int musicMode, int level) {
    // With no cancel flag and Busy::Skip, a level is dropped, never queued, while another sequence
    // holds the link.
    DeviceManager::Sequence sequence(m_manager, nullptr, DeviceManager::Busy::Skip);
    if (!sequence.Owns()) return false;
    return m_manager.SendFeature(MusicLevelReport(musicMode, level));
}

bool SecondFamilyCommands::QueryFirmwareVersion(int& version) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    return m_manager.QueryFirmwareVersion(version);
}

KeyWriteResult SecondFamilyCommands::WriteKeyAssignments(const CommandContext& context) {
    KeyWriteResult result;
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    // When not wired, returns the default result with sent false.
    if (!IsWired()) return result;
    FeatureBlock block{};
    // A table with missing replies reads as free slots: writing from it
    // would overwrite slots that hold keys, and the next reload would then
    // delete those keys' stored assignments. Nothing is written then.
    if (!ReadSlotTable(block, &result.slotTableReplies) || result.slotTableReplies != kFeatureBlockChunks) {
        result.cancelled = m_manager.SequenceCancelled();
        return result;
    }
    result.sent = true;

    if (context.singleKey) {
        // A failed pause is reported as a cancel.
        if (!m_manager.Pause(kSingleKeyPauseMs)) {
            result.cancelled = true;
            return result;
        }
        const int key = context.singleKeyCode;
        KeyAssignmentRecord record;
        // A key with no stored record counts as none, so it is removed from any slot it holds.
        if (!m_store.GetKeyAssignment(context.profile, context.fnLayer, key, record)) record.macroType = kTypeNone;
        // A key that moves between the tables leaves its slot in the other
        // one first, or the board would hold it twice (a remap and a macro).
        if (PlaysMacro(record.macroType)) {
            // A macro key first leaves its remap slot. It then takes the macro slot that already
            // holds it, or the first free one, or slot 1.
            if (int j = FindSlot(block, kSlotTableRemapOffset, kRemapSlots, key); j > 0)
                if (!WriteRemapSlot(context, 0, j)) Failed(result, SlotTable::Remap, j, key);
            const int slot = ChooseSlot(block, kSlotTableMacroOffset, kMacroSlots, key);
            if (UploadMacroSlot(context, key, slot, record.macroType, record.macroValue))
                ++result.macrosWritten;
            else
                Failed(result, SlotTable::Macro, slot, key);
        } else if (record.macroType == kTypeDisabled || record.macroType == kTypeRemap) {
            // A remap or disabled key has its macro slot emptied with a type-none image before it
            // takes a remap slot.
            if (int i = FindSlot(block, kSlotTableMacroOffset, kMacroSlots, key); i > 0)
                if (!UploadMacroSlot(context, key, i, kTypeNone, 0)) Failed(result, SlotTable::Macro, i, key);
            const int slot = ChooseSlot(block, kSlotTableRemapOffset, kRemapSlots, key);
            if (WriteRemapSlot(context, key, slot))
                ++result.remapsWritten;
            else
                Failed(result, SlotTable::Remap, slot, key);
        } else {
            // Any other type rewrites only the slots that already hold the key, using the stored
            // record. For type none, both slots come out empty.
            if (int i = FindSlot(block, kSlotTableMacroOffset, kMacroSlots, key); i > 0)
                if (!UploadMacroSlot(context, key, i, record.macroType, record.macroValue))
                    Failed(result, SlotTable::Macro, i, key);
            if (int j = FindSlot(block, kSlotTableRemapOffset, kRemapSlots, key); j > 0)
                if (!WriteRemapSlot(context, key, j)) Failed(result, SlotTable::Remap, j, key);
        }
        result.cancelled = m_manager.SequenceCancelled();
        return result;
    }

    // Clear what the board holds, then number the slots afresh. Slot 13 is
    // cleared too, since the write below may fill it. A cancelled sequence
    // stops at the pause before its next slot.
    for (int slot = 1; slot <= kMacroSlots; ++slot) {
        // The code of slot n sits at offset n - 1 within its region of the block.
        const int code = block[kSlotTableMacroOffset + static_cast<size_t>(slot - 1)];
        if (code == 0) continue;
        if (!m_manager.Pause(kPauseBeforeFeatureMs)) break;
        if (!UploadMacroSlot(context, code, slot, kTypeNone, 0)) Failed(result, SlotTable::Macro, slot, code);
    }
    for (int slot = 1; slot <= kRemapSlots; ++slot) {
        const int code = block[kSlotTableRemapOffset + static_cast<size_t>(slot - 1)];
        if (code == 0) continue;
        if (!m_manager.Pause(kPauseBeforeFeatureMs)) break;
        // Remap slots are cleared by writing key 0.
        if (!WriteRemapSlot(context, 0, slot)) Failed(result, SlotTable::Remap, slot, code);
    }
    std::vector<KeyAssignmentRecord> list;
    m_store.ListKeyAssignments(context.profile, context.fnLayer, list);
    int macroSlot = 1, remapSlot = 1;
    // Slots are given in list order, starting from 1 in each table. Assignments past kMacroSlots
    // or kRemapSlots are counted as skipped, and the loop goes on so that every overflow is
    // counted.
    for (const KeyAssignmentRecord& record : list) {
        if (record.macroType == kTypeNone) continue;
        if (PlaysMacro(record.macroType)) {
            if (macroSlot > kMacroSlots) {
                ++result.macrosSkipped;
                continue;
            }
            if (!m_manager.Pause(kPauseBeforeFeatureMs)) break;
            const int slot = macroSlot++;
            if (UploadMacroSlot(context, record.keyCode, slot, record.macroType, record.macroValue))
                ++result.macrosWritten;
            else
                Failed(result, SlotTable::Macro, slot, record.keyCode);
        } else {
            // Disabled, remap and any other type that is not none take remap slots.
            if (remapSlot > kRemapSlots) {
                ++result.remapsSkipped;
                continue;
            }
            if (!m_manager.Pause(kPauseBeforeFeatureMs)) break;
            const int slot = remapSlot++;
            if (WriteRemapSlot(context, record.keyCode, slot))
                ++result.remapsWritten;
            else
                Failed(result, SlotTable::Remap, slot, record.keyCode);
        }
    }
    result.cancelled = m_manager.SequenceCancelled();
    // A cancelled write leaves slots half done; the failures list only the
    // reports that were tried.
    return result;
}

bool SecondFamilyCommands::SyncSlotTableToStore(const CommandContext& context, int deviceType) {
    // Device types outside the second family return false before the link is taken.
    if (!IsSecondFamily(deviceType)) return false;
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    FeatureBlock block{};
    int answered = 0;
    // A partial read leaves zeros that would read as free slots and delete
    // the user's assignments: act only on a complete table.
    if (!ReadSlotTable(block, &answered) || answered != kFeatureBlockChunks) return false;
    std::set<int> held;
    // Every nonzero byte from the start of the macro region to the end of the remap region counts
    // as held.
    for (size_t i = kSlotTableMacroOffset; i < kSlotTableRemapOffset + kRemapSlots; ++i)
        if (block[i] != 0) held.insert(block[i]);
    std::vector<KeyAssignmentRecord> list;
    m_store.ListKeyAssignments(context.profile, context.fnLayer, list);
    // Each stored assignment whose key code no slot holds is deleted from the store, with the key
    // code formatted as an integer into the statement. The function returns true once the table
    // was read in full, whatever the deletes did.
    for (const KeyAssignmentRecord& record : list) {
        if (held.count(record.keyCode) != 0) continue;
        char sql[160];
        std::snprintf(sql, sizeof sql,
                      "DELETE FROM t_key_macro_data WHERE profile = %d and fn_layer = %d and key_code = %d",
                      context.profile, context.fnLayer, record.keyCode);
        m_store.Execute(sql);
    }
    return true;
}

}  // namespace device::commands
