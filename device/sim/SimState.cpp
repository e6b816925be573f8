/*
 * Persists and restores simulated firmware state as JSON, and keeps a process-wide registry tying
 * each SimulatedKeyboard to its SimFirmwareData. AttachFamilyFirmware builds the data and chooses
 * the firmware family. It then applies any saved member under the board's state key, writes the
 * current state straight back and registers the board. BoardToJson and BoardFromJson translate
 * between the data plus the board's slot table and a JSON object, decoding lighting into named
 * fields and trimming or padding user-macro blocks. SimStateRegistry holds the file path and
 * document under one mutex, loading the file lazily once and rewriting it whole on every Update.
 */
#include "device/sim/SimState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "device/DeviceReports.h"
#include "device/sim/SimFirmwareFirst.h"
#include "device/sim/SimFirmwareSecond.h"
#include "device/sim/SimulatedKeyboard.h"
#include "platform/AtomicFile.h"

namespace device::sim {
namespace {

// Slot-table layout shared with the firmware: macro keys start at entry 1 and remap keys at entry
// 14.
constexpr size_t kMacroKeysAt = 1, kRemapKeysAt = 14;
// A user-macro block has a 2-byte header followed by 3-byte events.
constexpr size_t kBlockHeader = 2, kBlockEvent = 3;
constexpr uint8_t kPressBit = 0x80;
constexpr int kMaxSlotNumber = 255;
// 4 << 20 caps the state file at 4 MiB.
constexpr size_t kMaxStateFile = 4u << 20;

SimJson Bytes(const std::vector<uint8_t>& bytes) {
    SimJson array = SimJson::Array();
    for (uint8_t b : bytes) array.Push(SimJson::Number(b));
    return array;
}

// The lighting the board holds, by field (sim-state shows what the
// firmware understood, not the bytes it was sent). The second family's six
// bytes: mode-1, colour index, direction, speed, brightness, option; the
// first family's parameter form: p (direction, colourful, speed), colour,
// brightness.
const char* const kSecondLightFields[] = {"mode", "colour_index", "direction", "speed", "brightness", "option"};

// Anything but exactly six bytes, including an empty vector, becomes JSON null. The mode is shown
// 1-based: a stored byte 3 is written as "mode": 4.
SimJson SecondLightToJson(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != std::size(kSecondLightFields)) return SimJson();
    SimJson fields = SimJson::Object();
    for (size_t i = 0; i < bytes.size(); ++i) fields.Set(kSecondLightFields[i], SimJson::Number(bytes[i]));
    fields.Set("mode", SimJson::Number(bytes[0] + 1));
    return fields;
}

// Any field missing or outside 0-255, or a mode of 0, leaves bytes empty rather than partly
// filled. Otherwise the 1-based mode is turned back into the sent byte, inverting
// SecondLightToJson.
void SecondLightFromJson(const SimJson& json, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!json.IsObject()) return;
    std::vector<uint8_t> read;
    for (const char* field : kSecondLightFields) {
        const int value = json.Get(field).IntOr(0, 255, -1);
        if (value < 0) return;
        read.push_back(static_cast<uint8_t>(value));
    }
    if (read[0] == 0) return;
    --read[0];
    bytes = std::move(read);
}

constexpr uint8_t kParamColourful = 0x40;
constexpr int kParamDirectionShift = 4;

// The first byte packs direction in bits 4-5, the colourful flag in bit 6 and speed in bits 0-3.
// Bytes 1-3 are the colour, written as six hex digits, and byte 4 is brightness.
SimJson FirstParamsToJson(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != 5) return SimJson();
    SimJson fields = SimJson::Object();
    fields.Set("direction", SimJson::Number((bytes[0] >> kParamDirectionShift) & 3));
    fields.Set("colourful", SimJson::Bool((bytes[0] & kParamColourful) != 0));
    fields.Set("speed", SimJson::Number(bytes[0] & 0x0F));
    fields.Set("colour", SimJson::String(ToHex({bytes[1], bytes[2], bytes[3]})));
    fields.Set("brightness", SimJson::Number(bytes[4]));
    return fields;
}

void FirstParamsFromJson(const SimJson& json, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!json.IsObject()) return;
    const int direction = json.Get("direction").IntOr(0, 3, -1);
    const int speed = json.Get("speed").IntOr(0, 15, -1);
    const int brightness = json.Get("brightness").IntOr(0, 255, -1);
    std::vector<uint8_t> colour;
    if (direction < 0 || speed < 0 || brightness < 0 || !json.Get("colour").IsString() ||
        !FromHex(json.Get("colour").Text(), colour) || colour.size() != 3)
        return;
    // Only a JSON true counts as colourful, so a missing or non-bool member means false. Example:
    // direction 2, colourful, speed 5 packs to (2 << 4) | 0x40 | 5 = 0x65.
    const bool colourful = json.Get("colourful").GetKind() == SimJson::Kind::Bool && json.Get("colourful").IsTrue();
    bytes = {static_cast<uint8_t>((direction << kParamDirectionShift) | (colourful ? kParamColourful : 0) | speed),
             colour[0], colour[1], colour[2], static_cast<uint8_t>(brightness)};
}

// On a non-array, too many items or any item outside 0-255, bytes keeps its old contents. This
// differs from the light readers, which clear.
void ReadBytes(const SimJson& json, std::vector<uint8_t>& bytes, size_t maxSize) {
    if (!json.IsArray() || json.Items().size() > maxSize) return;
    std::vector<uint8_t> out;
    for (const SimJson& item : json.Items()) {
        const int value = item.IntOr(0, 255, -1);
        if (value < 0) return;
        out.push_back(static_cast<uint8_t>(value));
    }
    bytes = std::move(out);
}

// The hex must decode to exactly exactSize bytes, or bytes is left as it was.
void ReadHex(const SimJson& json, std::vector<uint8_t>& bytes, size_t exactSize) {
    std::vector<uint8_t> out;
    if (!json.IsString() || !FromHex(json.Text(), out) || out.size() != exactSize) return;
    bytes = std::move(out);
}

// The stored length of a user-macro block: its header's length, or up to
// its last non-zero byte when events run past it.
std::vector<uint8_t> TrimBlock(const std::vector<uint8_t>& block) {
    if (block.size() < kBlockHeader) return block;
    // Example: header count 4 gives min(size, 15). If a 64-byte block has its last non-zero byte
    // at index 20, the scan below raises the length to 21.
    size_t length = std::min(block.size(), kBlockEvent * block[1] + 3);
    for (size_t i = block.size(); i > length; --i)
        if (block[i - 1] != 0) {
            length = i;
            break;
        }
    return {block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length)};
}

}  // namespace

void SimFirmwareData::ClearSettings() {
    // A reset restores every setting to its default but carries over the product id and the three
    // counters.
    const int pid = productId, resetCount = resets, rejected = rejectedReports, starts = streamStarts;
    *this = SimFirmwareData{};
    productId = pid;
    resets = resetCount;
    rejectedReports = rejected;
    streamStarts = starts;
}

std::vector<SimBlockEvent> DecodeUserMacroBlock(const std::vector<uint8_t>& block) {
    std::vector<SimBlockEvent> events;
    // Events are read until an all-zero triple or until fewer than three bytes remain. The value
    // takes 15 bits and the top bit of the third byte marks a press. Example: 04 10 81 gives code
    // 4, value 0x110 = 272, pressed.
    for (size_t at = kBlockHeader; at + kBlockEvent <= block.size(); at += kBlockEvent) {
        const uint8_t code = block[at], low = block[at + 1], high = block[at + 2];
        if (code == 0 && low == 0 && high == 0) break;
        events.push_back({code, low | ((high & 0x7F) << 8), (high & kPressBit) != 0});
    }
    return events;
}

std::string SimStateKey(const SimBoardSpec& boardSpec) {
    // Any mode other than receiver or Bluetooth is keyed as wired, so one device keeps separate
    // saved state per connection.
    const char* mode = boardSpec.mode == kConnReceiver    ? "receiver"
                       : boardSpec.mode == kConnBluetooth ? "bluetooth"
                                                          : "wired";
    return boardSpec.deviceInfo + ":" + mode;
}

SimJson BoardToJson(const SimFirmwareData& data, uint16_t firmwareVersion, const std::array<uint8_t, 28>& slotTable) {
    SimJson board = SimJson::Object();
    board.Set("pid", SimJson::Number(data.productId));
    board.Set("firmware_version", SimJson::Number(firmwareVersion));
    SimJson macros = SimJson::Array();
    for (size_t i = 0; i < data.macroSlots.size(); ++i) {
        const SimMacroSlot& slot = data.macroSlots[i];
        SimJson entry = SimJson::Object();
        // Keys come from the slot table rather than the slot structs, because the firmware writes
        // keys there.
        entry.Set("key", SimJson::Number(slotTable[kMacroKeysAt + i]));
        entry.Set("play_times", SimJson::Number(slot.playTimes));
        SimJson events = SimJson::Array();
        for (const auto& [code, timing] : slot.events) {
            SimJson pair = SimJson::Array();
            pair.Push(SimJson::Number(code));
            pair.Push(SimJson::Number(timing));
            events.Push(std::move(pair));
        }
        entry.Set("events", std::move(events));
        macros.Push(std::move(entry));
    }
    board.Set("macro_slots", std::move(macros));
    SimJson remaps = SimJson::Array();
    for (size_t i = 0; i < data.remapSlots.size(); ++i) {
        SimJson entry = SimJson::Object();
        entry.Set("key", SimJson::Number(slotTable[kRemapKeysAt + i]));
        entry.Set("target", SimJson::Number(data.remapSlots[i].target));
        remaps.Push(std::move(entry));
    }
    board.Set("remap_slots", std::move(remaps));
    board.Set("key_table", SimJson::String(ToHex(data.keyTable)));
    SimJson macrosFirst = SimJson::Object();
    for (const auto& [slot, block] : data.userMacros)
        macrosFirst.Set(std::to_string(slot), SimJson::String(ToHex(TrimBlock(block))));
    board.Set("user_macros", std::move(macrosFirst));
    board.Set("colour_table", SimJson::String(ToHex(data.colourTable)));
    SimJson light = SimJson::Object();
    light.Set("second", SecondLightToJson(data.lightSecond));
    light.Set("first_mode", SimJson::Number(data.lightFirstMode));
    light.Set("first_params", FirstParamsToJson(data.lightFirstParams));
    light.Set("custom_area", Bytes(data.customArea));
    board.Set("light", std::move(light));
    board.Set("stream_frame", SimJson::String(ToHex(data.streamFrame)));
    board.Set("stream_starts", SimJson::Number(data.streamStarts));
    SimJson music = SimJson::Object();
    music.Set("mode", SimJson::Number(data.musicMode));
    music.Set("level", SimJson::Number(data.musicLevel));
    board.Set("music", std::move(music));
    board.Set("resets", SimJson::Number(data.resets));
    board.Set("rejected_reports", SimJson::Number(data.rejectedReports));
    return board;
}

// Merges a saved object into existing state and returns false only for a non-object. A member that
// is missing or malformed leaves its target unchanged, or resets it to the fallback named in its
// IntOr call.
bool BoardFromJson(const SimJson& json, SimFirmwareData& data, uint16_t& firmwareVersion,
                   std::array<uint8_t, 28>& slotTable) {
    if (!json.IsObject()) return false;
    // Without a valid saved version the current one is kept.
    firmwareVersion = static_cast<uint16_t>(json.Get("firmware_version").IntOr(0, 0xFFFF, firmwareVersion));
    const SimJson& macros = json.Get("macro_slots");
    if (macros.IsArray()) {
        // Only as many entries as both the JSON array and the slot array hold are read. Slots past
        // the end of a shorter array stay untouched.
        for (size_t i = 0; i < std::min(macros.Items().size(), data.macroSlots.size()); ++i) {
            const SimJson& entry = macros.Items()[i];
            SimMacroSlot slot;
            slot.key = entry.Get("key").IntOr(0, 255, 0);
            slot.playTimes = entry.Get("play_times").IntOr(0, 255, 0);
            const SimJson& events = entry.Get("events");
            if (events.IsArray())
                for (const SimJson& pair : events.Items()) {
                    // Bad pairs are skipped rather than failing the slot. The cap of 82 events
                    // matches what a second-family macro image can hold.
                    if (!pair.IsArray() || pair.Items().size() != 2 || slot.events.size() >= 82) continue;
                    const int code = pair.Items()[0].IntOr(0, 255, -1), timing = pair.Items()[1].IntOr(0, 255, -1);
                    if (code >= 0 && timing >= 0) slot.events.push_back({code, timing});
                }
            data.macroSlots[i] = slot;
            // The slot table is updated alongside, so BoardToJson and DecodedState read the
            // restored key.
            slotTable[kMacroKeysAt + i] = static_cast<uint8_t>(slot.key);
        }
    }
    const SimJson& remaps = json.Get("remap_slots");
    if (remaps.IsArray()) {
        for (size_t i = 0; i < std::min(remaps.Items().size(), data.remapSlots.size()); ++i) {
            const SimJson& entry = remaps.Items()[i];
            data.remapSlots[i] = {entry.Get("key").IntOr(0, 255, 0), entry.Get("target").IntOr(0, 255, 0)};
            slotTable[kRemapKeysAt + i] = static_cast<uint8_t>(data.remapSlots[i].key);
        }
    }
    ReadHex(json.Get("key_table"), data.keyTable, kSimKeyTableSize);
    ReadHex(json.Get("colour_table"), data.colourTable, kSimColourTableSize);
    ReadHex(json.Get("stream_frame"), data.streamFrame, kSimStreamFrameSize);
    const SimJson& userMacros = json.Get("user_macros");
    if (userMacros.IsObject())
        for (const auto& [slotText, hex] : userMacros.Members()) {
            char* end = nullptr;
            const long slot = std::strtol(slotText.c_str(), &end, 10);
            std::vector<uint8_t> block;
            // A slot name must be all decimal digits within 0-255 ("3x" is skipped), and its hex
            // no longer than a full block.
            if (slotText.empty() || *end != '\0' || slot < 0 || slot > kMaxSlotNumber || !hex.IsString() ||
                !FromHex(hex.Text(), block) || block.size() > kSimUserMacroBlockSize)
                continue;
            // Padding with zeros undoes TrimBlock, so every stored block has the full block size.
            block.resize(kSimUserMacroBlockSize, 0);
            data.userMacros[static_cast<int>(slot)] = std::move(block);
        }
    const SimJson& light = json.Get("light");
    SecondLightFromJson(light.Get("second"), data.lightSecond);
    // -1 stands for no first-family mode when the member is missing or out of range; the music
    // fields below use the same fallback.
    data.lightFirstMode = light.Get("first_mode").IntOr(-1, 255, -1);
    FirstParamsFromJson(light.Get("first_params"), data.lightFirstParams);
    ReadBytes(light.Get("custom_area"), data.customArea, 5);
    data.streamStarts = json.Get("stream_starts").IntOr(0, 1 << 30, 0);
    data.musicMode = json.Get("music").Get("mode").IntOr(-1, 255, -1);
    data.musicLevel = json.Get("music").Get("level").IntOr(-1, 255, -1);
    data.resets = json.Get("resets").IntOr(0, 1 << 30, 0);
    data.rejectedReports = json.Get("rejected_reports").IntOr(0, 1 << 30, 0);
    return true;
}

// --- registry ---

SimStateRegistry& SimStateRegistry::Instance() {
    // A function-local static, so one registry is built on first use and shared by every caller.
    static SimStateRegistry registry;
    return registry;
}

SimStateRegistry::SimStateRegistry() {
    // A non-empty environment variable sets the starting file. Otherwise nothing is persisted
    // until SetFile.
    if (const char* file = std::getenv("TASTRA_SIM_STATE"); file && *file) m_file = file;
}

void SimStateRegistry::SetFile(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_file = path;
    // Clearing m_loaded makes the next access read the new file instead of keeping the old
    // document.
    m_loaded = false;
    m_document = SimJson::Object();
}

std::string SimStateRegistry::File() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

// Callers must hold m_mutex. The file is read at most once per path, and any failure leaves an
// empty object.
void SimStateRegistry::LoadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    m_document = SimJson::Object();
    if (m_file.empty()) return;
    std::string text;
    // Missing, not a regular file, or too large to be ours: start afresh.
    if (!atomicfile::ReadFile(m_file, kMaxStateFile, &text)) return;
    SimJson document;
    // Text that does not parse, or parses to a non-object, is dropped in favour of the empty
    // document.
    if (SimJson::Parse(text, document) && document.IsObject()) m_document = std::move(document);
}

void SimStateRegistry::SaveLocked() {
    if (m_file.empty()) return;
    (void)atomicfile::WriteFile(m_file, m_document.Write(2) + "\n", atomicfile::kSharedMode);
}

SimJson SimStateRegistry::LoadedMember(const std::string& key) {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    return m_document.Get(key);
}

// Write-through: each update loads the file if needed, changes one member and saves at once.
void SimStateRegistry::Update(const std::string& key, const SimJson& member) {
    std::lock_guard lock(m_mutex);
    LoadLocked();
    m_document.Set(key, member);
    SaveLocked();
}

// Returns the document as it stands; it does not load the file first.
SimJson SimStateRegistry::Document() const {
    std::lock_guard lock(m_mutex);
    return m_document;
}

void SimStateRegistry::Register(const SimulatedKeyboard* board, std::shared_ptr<SimFirmwareData> data) {
    std::lock_guard lock(m_mutex);
    // Keyed by raw pointer; registering the same board again replaces its data.
    m_boards[board] = std::move(data);
}

std::shared_ptr<SimFirmwareData> SimStateRegistry::Find(const SimulatedKeyboard* board) const {
    std::lock_guard lock(m_mutex);
    auto found = m_boards.find(board);
    // An unregistered board yields null.
    return found == m_boards.end() ? nullptr : found->second;
}

void SimStateRegistry::Forget(const SimulatedKeyboard* board) {
    std::lock_guard lock(m_mutex);
    m_boards.erase(board);
}

void AttachFamilyFirmware(const std::shared_ptr<SimulatedKeyboard>& board) {
    const SimBoardSpec& boardSpec = board->Description();
    auto data = std::make_shared<SimFirmwareData>();
    data->productId = boardSpec.productId;
    const std::string key = SimStateKey(boardSpec);
    SimStateRegistry& registry = SimStateRegistry::Instance();
    const bool persistent = !registry.File().empty();
    // Saved state is consulted only when a file is configured.
    const SimJson saved = persistent ? registry.LoadedMember(key) : SimJson();
    if (IsSecondFamily(boardSpec.deviceType)) {
        board->SetFirmware(std::make_unique<SimFirmwareSecond>(data, key, boardSpec.mode));
    } else {
        // With two vendor interfaces the second is the control interface.
        int control = -2, vendorCount = 0;
        for (const SimInterfaceSpec& iface : boardSpec.interfaces)
            if (iface.usagePage == kVendorUsagePage && ++vendorCount == 2) control = iface.number;
        board->SetFirmware(std::make_unique<SimFirmwareFirst>(data, key, control));
    }
    // Applied under the board's state lock, so the firmware, which holds the same data pointer,
    // sees the restored values all at once.
    board->WithState([&](SimBoardState& state) {
        if (saved.IsObject()) BoardFromJson(saved, *data, state.firmwareVersion, state.slotTable);
        // The product id always comes from the board spec, whatever the saved member held.
        data->productId = boardSpec.productId;
        // Writing back at once gives even a fresh board an entry in the document.
        registry.Update(key, BoardToJson(*data, state.firmwareVersion, state.slotTable));
    });
    // Registered last, so Find returns null until the board is fully set up.
    registry.Register(board.get(), data);
}

// Returns a default-constructed copy for an unregistered board.
SimFirmwareData DecodedState(SimulatedKeyboard& board) {
    SimFirmwareData copy;
    auto data = SimStateRegistry::Instance().Find(&board);
    if (!data) return copy;
    board.WithState([&](SimBoardState& state) {
        copy = *data;
        // Slot keys are refreshed from the slot table, since firmware writes keys there and may
        // not touch the structs.
        for (size_t i = 0; i < copy.macroSlots.size(); ++i) copy.macroSlots[i].key = state.slotTable[kMacroKeysAt + i];
        for (size_t i = 0; i < copy.remapSlots.size(); ++i) copy.remapSlots[i].key = state.slotTable[kRemapKeysAt + i];
    });
    return copy;
}

}  // namespace device::sim
