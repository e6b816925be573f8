/*
 * Runs the first family's device commands: each one reads what it needs from the store, has the
 * report builders turn it into byte images and reports, and writes them through the device manager
 * with a pause before each report. Every method opens a DeviceManager::Sequence with the cancel
 * flag, and the composite writes call the single-table writes, which open their own.
 * WriteKeyAssignmentsFirst uploads macros before the key table, because the table refers to the
 * slots those uploads took. StartColourStream and StreamColours share the stream-started flag,
 * which is the process-wide one unless another is given.
 */
#include "device/commands/FirstFamilyCommands.h"

#include "model/KeyCodes.h"
#include "model/KeyboardDefinition.h"
#include "store/DataStore.h"

namespace device::commands {
namespace {

// Assignment types as stored: 3 is a recorded macro and 7 a shortcut preset, and both take a macro
// slot.
constexpr int kTypeMacro = 3, kTypePreset = 7;
// StreamColours sends a frame only when at least one colour value is 2 or more.
constexpr int kStreamColourThreshold = 2;
// SelectCustomArea refuses device types from 200 up.
constexpr int kCustomAreaTypeLimit = 200;

}  // namespace

// A function-local static gives one flag for the whole process, built on the first call.
std::atomic<bool>& FirstFamilyCommands::ProcessStreamFlag() {
    static std::atomic<bool> started{false};
    return started;
}

// Each report waits 100 ms first. The first failed pause or write ends the upload with false, and
// reports already sent stay on the board.
bool FirstFamilyCommands::UploadUserMacro(int slot, const MacroBlock& block) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    for (const OutputReport& report : UserMacroReports(slot, block)) {
        if (!m_manager.Pause(kUserMacroPauseMs) || !m_manager.WriteReport(report)) return false;
    }
    return true;
}

bool FirstFamilyCommands::UploadShortcutMacro(int slot, int preset) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    if (!m_manager.Pause(kTableWritePauseMs)) return false;
    return m_manager.WriteReport(ShortcutMacroReport(slot, preset));
}

bool FirstFamilyCommands::WriteKeyTable(const KeyTableImage& table) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    for (const OutputReport& report : KeyTableReports(table)) {
        if (!m_manager.Pause(kTableWritePauseMs) || !m_manager.WriteReport(report)) return false;
    }
    return true;
}

// The flag is set even when the write fails, so the next call sends the parameter form. A missing
// record returns before the flag changes.
bool FirstFamilyCommands::SetLightModeFirst(CommandContext& context) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    LightRecord record;
    const int mode = m_store.GetActiveLightMode(context.profile);
    if (!m_store.GetLight(context.profile, mode, record)) return false;
    const bool ok =
        m_manager.WriteReport(context.modeParameters ? LightParamsFormReport(record) : LightModeFormReport(record));
    context.modeParameters = true;
    return ok;
}

bool FirstFamilyCommands::WriteColourTable(const ColourTableImage& table) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    for (const OutputReport& report : ColourTableReports(table)) {
        if (!m_manager.Pause(kColourPauseMs) || !m_manager.WriteReport(report)) return false;
    }
    return true;
}

// exchange sets the flag before the write, so of two callers only one sends the start. A caller
// that finds the flag already set returns true at once.
bool FirstFamilyCommands::StartColourStream() {
    if (m_streamStarted->exchange(true)) return true;
    if (m_manager.WriteReport(StreamStartReport())) return true;
    // Not sent: try again with the next frame.
    m_streamStarted->store(false);
    return false;
}

// With Busy::Skip, Owns is false while another sequence holds the link, and the frame is dropped.
// The six frame reports go out as control reports with a 1 ms pause before each.
bool FirstFamilyCommands::SendStreamFrame(const StreamFrame& frame) {
    DeviceManager::Sequence sequence(m_manager, m_cancel, DeviceManager::Busy::Skip);
    if (!sequence.Owns()) return false;
    for (const OutputReport& report : StreamFrameReports(frame)) {
        if (!m_manager.Pause(kColourPauseMs) || !m_manager.WriteControlReport(report)) return false;
    }
    return true;
}

// The type check and the store reads come before the sequence, so a refused call never waits for
// the link.
bool FirstFamilyCommands::SelectCustomArea(const CommandContext& context, int deviceType) {
    if (deviceType >= kCustomAreaTypeLimit) return false;
    LightRecord record;
    const int mode = m_store.GetActiveLightMode(context.profile);
    if (!m_store.GetLight(context.profile, mode, record)) return false;
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    return m_manager.SendFeatureAfterPause(CustomAreaReport(record, context.optionIndex));
}

// The 100 ms pause runs even after a failed write; the result is true only when both succeed.
bool FirstFamilyCommands::FactoryResetFirst() {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    const bool ok = m_manager.WriteReport(FactoryResetFirstReport());
    return m_manager.Pause(kFactoryResetFirstPauseMs) && ok;
}

// A missing play count stays 0, which BuildMacroBlock sends as 1. Every step is passed on, because
// the block's length and count include steps that are neither press nor release. Only the key
// codes are mapped through the layout.
MacroBlock FirstFamilyCommands::BuildBlock(const CommandContext& context, int macroId) {
    int playTimes = 0;
    if (!m_store.GetMacroPlayTimes(macroId, playTimes)) playTimes = 0;
    std::vector<MacroStepRecord> steps;
    m_store.ListMacroSteps(macroId, steps);
    std::vector<BlockStep> list;
    list.reserve(steps.size());
    for (const MacroStepRecord& step : steps)
        list.push_back({step.type, VkToDeviceCodeByPosition(step.value, context.keyboardLayout), step.delayTime});
    return BuildMacroBlock(playTimes, list);
}

// Returns the default result, with sent false, when no device is open. Recorded macros take slots
// 0, 1, 2 and so on in list order, and presets take the slots after them: for A macro, B preset, C
// macro the slots are A 0, C 1, B 2.
FirstKeyWriteResult FirstFamilyCommands::WriteKeyAssignmentsFirst(const CommandContext& context) {
    FirstKeyWriteResult result;
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    if (!m_manager.ActiveDevice()) return result;
    result.sent = true;
    std::vector<KeyAssignmentRecord> list;
    m_store.ListKeyAssignments(context.profile, context.fnLayer, list);
    std::map<int, int> slots;
    int slot = 0;
    bool failed = false;
    for (const KeyAssignmentRecord& record : list) {
        if (record.macroType != kTypeMacro) continue;
        const MacroBlock block = BuildBlock(context, record.macroValue);
        // A failed macro ends the macro phase and skips the presets. The key table is still
        // written, and keys without a slot get zero entries there.
        if (!m_manager.Pause(kTableWritePauseMs) || !UploadUserMacro(slot, block)) {
            result.failures.push_back({SlotTable::Macro, slot, record.keyCode});
            failed = true;
            break;
        }
        slots[record.keyCode] = slot++;
        ++result.macrosUploaded;
    }
    result.macroUploadFailed = failed;
    if (!failed)
        for (const KeyAssignmentRecord& record : list) {
            if (record.macroType != kTypePreset) continue;
            // A failed preset still uses up its slot number, so the presets after it keep the
            // slots they would have had.
            if (!UploadShortcutMacro(slot, record.macroValue)) {
                // The key keeps the firmware default in the table.
                result.failures.push_back({SlotTable::Macro, slot, record.keyCode});
                ++slot;
                continue;
            }
            slots[record.keyCode] = slot++;
            ++result.macrosUploaded;
        }
    // A default-built definition is used when the context has none, so the builders always get a
    // reference.
    static const KeyboardDefinition kNoLayout;
    const KeyboardDefinition& definition = context.definition ? *context.definition : kNoLayout;
    result.keyTableWritten =
        m_manager.Pause(kKeyTableLeadPauseMs) && WriteKeyTable(BuildKeyTable(list, definition, slots));
    // The key table failure carries slot 0 and key 0, and DescribeFailedSlot names it by its table
    // alone.
    if (!result.keyTableWritten) result.failures.push_back({SlotTable::KeyTable, 0, 0});
    result.cancelled = m_manager.SequenceCancelled();
    return result;
}

// Light id 128 holds the per-key colours of the custom mode.
bool FirstFamilyCommands::WriteCustomColoursFirst(const CommandContext& context) {
    DeviceManager::Sequence sequence(m_manager, m_cancel);
    std::vector<KeyLightRecord> lights;
    m_store.ListKeyLights(kCustomColoursLightId, lights);
    static const KeyboardDefinition kNoLayout;
    return WriteColourTable(BuildColourTable(lights, context.definition ? *context.definition : kNoLayout));
}

bool FirstFamilyCommands::StreamColours(const CommandContext& context, const std::map<int, int>& colours) {
    bool lit = false;
    // Once one colour passes, the short-circuit skips the comparisons for the rest.
    for (const auto& entry : colours) lit = lit || entry.second >= kStreamColourThreshold;
    OpenedDeviceInfo info;
    if (!lit || !m_manager.ActiveDevice(&info) || info.connectionMode != kConnWired) return false;
    // A frame is dropped, not queued, while another sequence runs: the next
    // one carries newer colours anyway.
    DeviceManager::Sequence sequence(m_manager, m_cancel, DeviceManager::Busy::Skip);
    // The stream start is sent inside this sequence, before the first frame. A failed start leaves
    // the flag clear for the next frame.
    if (!sequence.Owns() || !StartColourStream()) return false;
    static const KeyboardDefinition kNoLayout;
    return SendStreamFrame(BuildStreamFrame(colours, context.definition ? *context.definition : kNoLayout));
}

}  // namespace device::commands
