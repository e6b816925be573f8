// SecondFamilyCommands: the commands and sequences of the second firmware
// family (device types 201-299), reading the store and writing through the
// device manager. Every call blocks for the protocol's pauses and holds the
// link for its whole sequence (DeviceManager::Sequence), so no other report
// slips between its reports; none is retried. A failed report does not stop
// a whole-profile write (a failed macro upload stops that upload only) but
// is named in the result. A cancel flag given at construction ends a
// sequence before its next report.
#pragma once

#include <atomic>
#include <vector>

#include "device/DeviceManager.h"
#include "device/commands/CommandContext.h"
#include "device/commands/KeyWriteFailure.h"
#include "device/commands/SecondFamilyReports.h"

class DataStore;

namespace device::commands {

// What a whole-profile or single-key write did.
struct KeyWriteResult {
    bool sent = false;         // false: no board, not over the cable, or the slot table was incomplete
    int slotTableReplies = 0;  // replies of the slot-table read; below 4 nothing was written
    int macrosWritten = 0;
    int remapsWritten = 0;
    int macrosSkipped = 0;             // assignments past the 13 macro slots
    int remapsSkipped = 0;             // assignments past the 10 remap slots
    std::vector<FailedSlot> failures;  // every slot whose reports did not all arrive
    bool cancelled = false;            // stopped by the cancel flag; later slots were not written
    [[nodiscard]] bool Ok() const noexcept { return sent && failures.empty() && !cancelled; }
};

class SecondFamilyCommands {
public:
    // cancel (may be null): set from another thread to end a running
    // sequence before its next report.
    SecondFamilyCommands(DeviceManager& manager, DataStore& store, const std::atomic<bool>* cancel = nullptr)
        : m_manager(manager), m_store(store), m_cancel(cancel) {}

    // Reads the 28-byte slot table; answered = replies that returned data.
    bool ReadSlotTable(FeatureBlock& block, int* answered = nullptr);
    // Writes the remap slot for key from its stored assignment (k = v = 0
    // clears the slot). False when the report failed.
    bool WriteRemapSlot(const CommandContext& context, int key, int slot);
    // Uploads the macro slot: a preset (type 7), a user macro (type 3) or a
    // cleared slot (anything else). False when a report failed.
    bool UploadMacroSlot(const CommandContext& context, int key, int slot, int type, int value);
    // The macro image UploadMacroSlot sends.
    [[nodiscard]] MacroImage BuildImage(const CommandContext& context, int key, int slot, int type, int value);
    // The active lighting mode of the profile; false when it is missing or
    // nothing could be sent.
    bool SetLightMode(const CommandContext& context);
    // False when a report failed.
    bool FactoryReset();
    // Sent at once (the music capture paces it); skipped (false) while
    // another sequence holds the link, so a level never splits a sequence.
    bool SendMusicLevel(int musicMode, int level);
    // The firmware version; false when the board did not answer.
    bool QueryFirmwareVersion(int& version);
    // The whole profile, or only context.singleKeyCode when singleKey.
    KeyWriteResult WriteKeyAssignments(const CommandContext& context);
    // Deletes the stored assignments of keys the board's slot tables do not
    // hold. Acts only on a table whose four replies all arrived and only on
    // a second-family board; false when it did nothing.
    bool SyncSlotTableToStore(const CommandContext& context, int deviceType);

private:
    [[nodiscard]] bool IsWired();
    // A cleared or written slot whose report failed.
    void Failed(KeyWriteResult& result, SlotTable table, int slot, int key);

    DeviceManager& m_manager;
    DataStore& m_store;
    const std::atomic<bool>* m_cancel;
};

}  // namespace device::commands
