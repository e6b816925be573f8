/*
 * Owns the HID layer: the catalogue of supported boards, a scan that opens matching vendor-usage
 * interfaces, the opened records plus a separate control interface, the choice of an active handle
 * by type and mode, and report transport. m_mutex guards catalogue, records and handles;
 * m_dropMutex guards removals queued from other threads, so DropInterface never waits on a report
 * in flight; m_sequenceMutex guards sequence ownership. Each transport call enters a Sequence,
 * re-entrant per thread and optionally holding a cross-process board lock, before taking m_mutex,
 * so one thread can run several reports as one sequence. After CloseAll, transport stays refused
 * until SetOpenFlag(true).
 */
#include "device/DeviceManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/HidInterfaceName.h"

namespace device {

void PauseMs(int milliseconds) {
    // A non-positive time does not sleep at all.
    if (milliseconds <= 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::this_thread::sleep_until(deadline);
}

namespace {

// Longest sleep between two looks at a sequence's cancel flag.
constexpr auto kCancelPollSlice = std::chrono::milliseconds(5);

}  // namespace

DeviceManager& DeviceManager::Instance() {
    // Created on first call and kept until the program ends.
    static DeviceManager manager;
    return manager;
}

DeviceManager::DeviceManager(std::shared_ptr<hid::Api> api)
    : m_api(api ? std::move(api) : std::shared_ptr<hid::Api>(hid::CreateHidapiBackend())) {
    std::lock_guard lock(m_mutex);
    EnsureInitLocked();
}

DeviceManager::~DeviceManager() {
    std::lock_guard lock(m_mutex);
    CloseAllLocked();
}

void DeviceManager::SetHidApi(std::shared_ptr<hid::Api> api) {
    std::lock_guard lock(m_mutex);
    // Handles of the old layer are closed before it is replaced, and m_apiReady is reset so the
    // new layer gets its own Init.
    CloseAllLocked();
    m_api = api ? std::move(api) : std::shared_ptr<hid::Api>(hid::CreateHidapiBackend());
    m_apiReady = false;
    EnsureInitLocked();
}

bool DeviceManager::EnsureInitLocked() {
    // A library that failed to start is tried again on every later use.
    if (!m_apiReady) m_apiReady = m_api->Init();
    return m_apiReady;
}

// --- catalogue ---

void DeviceManager::AddSupportedDevice(int vid, int pid, const CString& productName, int deviceType, int connectionMode,
                                       const CString& hidInterface) {
    std::lock_guard lock(m_mutex);
    m_catalogue.push_back({vid, pid, productName, deviceType, connectionMode, hidInterface});
}

void DeviceManager::ClearSupportedDevices() {
    std::lock_guard lock(m_mutex);
    m_catalogue.clear();
}

std::vector<SupportedDevice> DeviceManager::SupportedDevices() const {
    std::lock_guard lock(m_mutex);
    return m_catalogue;
}

bool DeviceManager::IsSupported(int vid, int pid, const CString& productString) const {
    std::lock_guard lock(m_mutex);
    for (const SupportedDevice& line : m_catalogue)
        if (line.vendorId == vid && line.productId == pid &&
            (line.productName.IsEmpty() || line.productName == productString))
            return true;
    return false;
}

const SupportedDevice* DeviceManager::FirstCatalogueLineLocked(int vid, int pid) const {
    // Only the first line with these ids counts: if a board is catalogued twice with the same ids,
    // its type and mode come from the earlier line.
    for (const SupportedDevice& line : m_catalogue)
        if (line.vendorId == vid && line.productId == pid) return &line;
    return nullptr;
}

int DeviceManager::DeviceTypeOf(int vid, int pid) const {
    std::lock_guard lock(m_mutex);
    const SupportedDevice* line = FirstCatalogueLineLocked(vid, pid);
    return line ? line->deviceType : 0;
}

int DeviceManager::ConnectionModeOf(int vid, int pid) const {
    std::lock_guard lock(m_mutex);
    const SupportedDevice* line = FirstCatalogueLineLocked(vid, pid);
    return line ? line->connectionMode : 0;
}

// --- scan ---

void DeviceManager::Rescan() {
    std::lock_guard lock(m_mutex);
    // m_opened is not cleared here; callers close all first, as a refresh does, or records repeat
    // with fresh indexes.
    m_active = nullptr;
    m_activeIndex = -1;
    m_unopened.clear();
    {
        // What went away before this enumeration is not in it.
        std::lock_guard drops(m_dropMutex);
        m_pendingDrops.clear();
    }
    if (!EnsureInitLocked()) return;
    for (const hid::DeviceInfo& info : m_api->Enumerate()) {
        bool supported = false;
        for (const SupportedDevice& line : m_catalogue)
            if (line.vendorId == info.vendorId && line.productId == info.productId &&
                (line.productName.IsEmpty() || line.productName == info.productString)) {
                supported = true;
                break;
            }
        if (!supported) continue;
        // A path that does not fit the record is skipped, never cut short.
        if (info.path.empty() || info.path.size() > kMaxDevicePathLength) continue;
        // Only the vendor-usage interface of a board is kept; other interfaces are opened just to
        // be closed when handle goes out of scope.
        const bool vendorUsage = info.usagePage == kVendorUsagePage && info.usage == kVendorUsage;
        int error = 0;
        std::unique_ptr<hid::Device> handle = m_api->Open(info.path, error);
        if (!handle) {
            // Kept with its reason, so "cannot open" is never shown as "absent".
            if (vendorUsage) {
                const SupportedDevice* line = FirstCatalogueLineLocked(info.vendorId, info.productId);
                m_unopened.push_back({info.vendorId, info.productId, info.path, info.node, info.productString,
                                      line ? line->deviceType : 0, line ? line->connectionMode : 0, error});
            }
            continue;
        }
        if (!vendorUsage) continue;  // closed here
        if (hid::IsControlInterfaceName(info.path)) {
            // The control interface is kept apart from m_opened, so it never becomes the active
            // handle; the last one enumerated wins.
            m_control = std::move(handle);  // a previous control handle is closed
            m_controlPath = info.path;
            continue;
        }
        const SupportedDevice* line = FirstCatalogueLineLocked(info.vendorId, info.productId);
        Opened opened;
        // The index is the position in m_opened at scan time, which FindOpenedDevice returns.
        opened.info.index = static_cast<int>(m_opened.size());
        opened.info.vendorId = info.vendorId;
        opened.info.productId = info.productId;
        opened.info.path = info.path;
        opened.info.productString = info.productString;
        opened.info.releaseNumber = info.releaseNumber;
        opened.info.deviceType = line ? line->deviceType : 0;
        opened.info.connectionMode = line ? line->connectionMode : 0;
        // Online is 1 only for wired records.
        opened.info.online = opened.info.connectionMode == kConnWired ? 1 : 0;
        opened.handle = std::move(handle);
        m_opened.push_back(std::move(opened));
    }
}

void DeviceManager::CloseAllLocked() {
    // Transport refuses until SetOpenFlag(true) is called again.
    m_open = false;
    m_active = nullptr;
    m_activeIndex = -1;
    m_opened.clear();
    m_control.reset();
    m_controlPath.clear();
}

void DeviceManager::CloseAll() {
    std::lock_guard lock(m_mutex);
    CloseAllLocked();
}

void DeviceManager::SetOpenFlag(bool open) {
    std::lock_guard lock(m_mutex);
    m_open = open;
}

bool DeviceManager::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void DeviceManager::SetSelectedDeviceType(int deviceType) {
    std::lock_guard lock(m_mutex);
    // Setting the same type keeps the cached active handle.
    if (deviceType == m_selectedType) return;
    m_selectedType = deviceType;
    m_active = nullptr;
    m_activeIndex = -1;
}

int DeviceManager::SelectedDeviceType() const {
    std::lock_guard lock(m_mutex);
    return m_selectedType;
}

// --- opened list ---

bool DeviceManager::GetOpenedOfSelectedType(std::vector<OpenedDeviceInfo>& out) const {
    std::lock_guard lock(m_mutex);
    out.clear();
    for (const Opened& opened : m_opened)
        if (m_selectedType == 0 || opened.info.deviceType == m_selectedType) out.push_back(opened.info);
    return !out.empty();
}

int DeviceManager::FindOpenedDevice(int vid, int pid, const CString& productName, int connectionMode) const {
    std::lock_guard lock(m_mutex);
    for (const Opened& opened : m_opened) {
        const OpenedDeviceInfo& info = opened.info;
        if (info.vendorId != vid || info.productId != pid || info.connectionMode != connectionMode) continue;
        // The first record with these ids decides; a different product
        // string there means no match.
        if (!productName.IsEmpty() && info.productString != productName) return -1;
        return info.index;
    }
    return -1;
}

int DeviceManager::GetConnectionModeLocked() const {
    bool wired = false, receiver = false, bluetooth = false;
    for (const Opened& opened : m_opened) {
        if (m_selectedType != 0 && opened.info.deviceType != m_selectedType) continue;
        wired |= opened.info.connectionMode == kConnWired;
        receiver |= opened.info.connectionMode == kConnReceiver;
        bluetooth |= opened.info.connectionMode == kConnBluetooth;
    }
    // The reported mode ranks wired, then Bluetooth, then receiver, among records of the selected
    // type.
    if (wired) return kConnWired;
    if (bluetooth) return kConnBluetooth;
    if (receiver) return kConnReceiver;
    return kConnNone;
}

int DeviceManager::GetConnectionMode() const {
    std::lock_guard lock(m_mutex);
    return GetConnectionModeLocked();
}

hid::Device* DeviceManager::ActiveHandleLocked() {
    // Pending drops go first so a removed interface is never returned; the cached handle is reused
    // until a scan, a type change, a drop or CloseAll clears it.
    ApplyPendingDropsLocked();
    if (m_active) return m_active;
    // Wired first, then receiver, then Bluetooth.
    for (int mode : {kConnWired, kConnReceiver, kConnBluetooth}) {
        for (size_t i = 0; i < m_opened.size(); ++i) {
            const Opened& opened = m_opened[i];
            if (m_selectedType != 0 && opened.info.deviceType != m_selectedType) continue;
            if (opened.info.connectionMode != mode || !opened.handle) continue;
            m_active = opened.handle.get();
            m_activeIndex = static_cast<int>(i);
            return m_active;
        }
    }
    return nullptr;
}

bool DeviceManager::ActiveDevice(OpenedDeviceInfo* out) {
    std::lock_guard lock(m_mutex);
    if (!ActiveHandleLocked()) return false;
    // m_activeIndex is set whenever ActiveHandleLocked returns a handle.
    if (out) *out = m_opened[static_cast<size_t>(m_activeIndex)].info;
    return true;
}

bool DeviceManager::HasControlInterface() const {
    std::lock_guard lock(m_mutex);
    // Locks are taken in the same order as in ApplyPendingDropsLocked, m_mutex then m_dropMutex; a
    // control path awaiting its drop already counts as gone.
    std::lock_guard drops(m_dropMutex);
    if (m_control && std::find(m_pendingDrops.begin(), m_pendingDrops.end(), m_controlPath) != m_pendingDrops.end())
        return false;
    return m_control != nullptr;
}

std::vector<UnopenedInterface> DeviceManager::UnopenedInterfaces() const {
    std::lock_guard lock(m_mutex);
    return m_unopened;
}

void DeviceManager::DropInterface(const std::string& interfaceName) {
    {
        std::lock_guard drops(m_dropMutex);
        // Queued under m_dropMutex alone, which is released before m_mutex is tried, so this never
        // waits on m_mutex while holding m_dropMutex.
        m_pendingDrops.push_back(interfaceName);
    }
    // A report in flight keeps its handle until it returns (and the removal
    // may be raised from inside that very report): the drop then happens
    // before the next report instead.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) ApplyPendingDropsLocked();
}

void DeviceManager::ApplyPendingDropsLocked() {
    std::vector<std::string> names;
    {
        std::lock_guard drops(m_dropMutex);
        // The swap empties the queue under its lock, so names queued during processing wait for
        // the next call.
        names.swap(m_pendingDrops);
    }
    for (const std::string& name : names) {
        if (m_control && m_controlPath == name) {
            m_control.reset();
            m_controlPath.clear();
        }
        // Every record with that path is erased, and the cached active handle is cleared because
        // it may point into an erased record.
        const auto gone = std::remove_if(m_opened.begin(), m_opened.end(),
                                         [&](const Opened& opened) { return opened.info.path == name; });
        if (gone == m_opened.end()) continue;
        m_opened.erase(gone, m_opened.end());
        // Chosen again on the next report, among what is left.
        m_active = nullptr;
        m_activeIndex = -1;
    }
}

// --- sequences ---

DeviceManager::Sequence::Sequence(DeviceManager& manager, const std::atomic<bool>* cancel, Busy busy)
    : m_manager(manager), m_owns(manager.EnterSequence(cancel, busy)) {}

DeviceManager::Sequence::~Sequence() {
    // Only a Sequence that entered leaves, so a refused Skip never lowers another thread's depth.
    if (m_owns) m_manager.LeaveSequence();
}

bool DeviceManager::Sequence::Cancelled() const noexcept {
    return m_owns && m_manager.SequenceCancelled();
}

bool DeviceManager::EnterSequence(const std::atomic<bool>* cancel, Busy busy) {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::unique_lock lock(m_sequenceMutex);
        // A nested entry on the owning thread only deepens the count and adopts a cancel flag when
        // none is set; it takes no board lock again.
        if (m_sequenceDepth > 0 && m_sequenceOwner == self) {
            ++m_sequenceDepth;
            if (!m_sequenceCancel) m_sequenceCancel = cancel;
            return true;
        }
        // Skip refuses when another thread owns the sequence; otherwise this waits for the depth
        // to reach 0.
        if (busy == Busy::Skip && m_sequenceDepth > 0) return false;
        m_sequenceFree.wait(lock, [this] { return m_sequenceDepth == 0; });
        m_sequenceOwner = self;
        m_sequenceDepth = 1;
        m_sequenceCancel = cancel;
    }
    // Below, m_sequenceMutex is released before m_mutex is taken, so the two are never held
    // together.
    if (!m_crossProcessLock) return true;
    // The board's lock file keeps other processes' sequences out too.
    uint16_t vendorId = 0, productId = 0;
    bool haveBoard = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_open && ActiveHandleLocked()) {
            const OpenedDeviceInfo& info = m_opened[static_cast<size_t>(m_activeIndex)].info;
            vendorId = info.vendorId;
            productId = info.productId;
            haveBoard = true;
        }
    }
    // With transport closed or no active handle there is no board to lock, and the sequence is
    // entered without one.
    if (!haveBoard) return true;
    std::unique_ptr<hid::SequenceLock> boardLock = hid::LockBoardSequence(vendorId, productId, busy == Busy::Wait);
    if (!boardLock) {
        // A board lock that cannot be had undoes the entry, so a refused sequence leaves the depth
        // as it was.
        LeaveSequence();
        return false;
    }
    std::lock_guard lock(m_sequenceMutex);
    m_boardLock = std::move(boardLock);
    return true;
}

void DeviceManager::LeaveSequence() {
    std::unique_ptr<hid::SequenceLock> released;
    {
        std::lock_guard lock(m_sequenceMutex);
        // Inner leaves only count down; the outermost one clears the owner and cancel flag, then
        // wakes threads waiting in EnterSequence.
        if (--m_sequenceDepth > 0) return;
        m_sequenceOwner = std::thread::id();
        m_sequenceCancel = nullptr;
        released = std::move(m_boardLock);
        // The lock file is let go before another thread may take it.
        released.reset();
    }
    m_sequenceFree.notify_all();
}

bool DeviceManager::SequenceCancelled() const {
    std::lock_guard lock(m_sequenceMutex);
    // A cancel flag is seen only by the owning thread, and only while a sequence is open.
    return m_sequenceDepth > 0 && m_sequenceOwner == std::this_thread::get_id() && m_sequenceCancel &&
           m_sequenceCancel->load();
}

bool DeviceManager::Pause(int milliseconds) {
    // Example: 12 ms sleeps about 5, 5 and 2 ms, checking the cancel flag before each; a
    // non-positive time only checks it.
    if (milliseconds <= 0) return !SequenceCancelled();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (SequenceCancelled()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_until(std::min(deadline, now + kCancelPollSlice));
    }
}

void DeviceManager::SetCrossProcessLock(bool enabled) {
    // Read by the outermost EnterSequence, so it applies from the next new sequence.
    m_crossProcessLock = enabled;
}

// --- transport ---

bool DeviceManager::WriteWithRetryLocked(hid::Device* handle, const uint8_t* data, int retryPauseMs) {
    // Success is at least one byte written; a failed write is tried once more after the pause, and
    // the full report size is always written.
    if (handle->Write(data, kOutputReportSize) >= 1) return true;
    PauseMs(retryPauseMs);
    return handle->Write(data, kOutputReportSize) >= 1;
}

bool DeviceManager::WriteReport(const OutputReport& report) {
    // The sequence comes before m_mutex, matching EnterSequence's order; m_mutex is then held
    // through the write and any retry pause.
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    return WriteWithRetryLocked(handle, report.data(), kPauseBeforeWriteRetryMs);
}

bool DeviceManager::WriteControlReport(const OutputReport& report) {
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    // Drops are applied here because this path does not go through ActiveHandleLocked.
    ApplyPendingDropsLocked();
    if (!m_open || !m_control) return false;
    return WriteWithRetryLocked(m_control.get(), report.data(), kPauseBeforeWriteRetryMs);
}

bool DeviceManager::WriteReportPadded(const OutputData& data) {
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    // The report starts zeroed, so bytes after the data are sent as zero padding behind the report
    // id.
    OutputReport report{};
    report[0] = kOutputReportId;
    std::memcpy(report.data() + 1, data.data(), data.size());
    return WriteWithRetryLocked(handle, report.data(), kPauseBeforePaddedRetryMs);
}

bool DeviceManager::SendFeature(const FeatureReport& report) {
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    return handle->SendFeatureReport(report.data(), report.size()) > 0;
}

bool DeviceManager::SendFeatureAfterPause(const FeatureReport& report) {
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    // The pause runs while m_mutex is held, so other threads' calls wait behind it.
    PauseMs(kPauseBeforeFeatureMs);
    return handle->SendFeatureReport(report.data(), report.size()) > 0;
}

bool DeviceManager::ReadFeatureBlock(const FeatureReport& request, FeatureBlock& block, int* answered) {
    if (answered) *answered = 0;
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    // The request's outcome does not stop the read-back.
    (void)handle->SendFeatureReport(request.data(), request.size());
    int count = 0;
    for (int chunk = 0; chunk < kFeatureBlockChunks; ++chunk) {
        PauseMs(kPauseBeforeFeatureMs);
        FeatureReport reply{};
        reply[0] = kFeatureReportId;
        reply[1] = kCmdReadSlotTable;
        reply[2] = kCmdReadSlotTableArg;
        // An unanswered chunk leaves its part of block unchanged; the result is true even when
        // answered ends at 0, so callers check the count.
        if (handle->GetFeatureReport(reply.data(), reply.size()) <= 0) continue;
        // Byte 0 of each reply, the report id, is skipped: chunk 2 fills bytes 2 ×
        // kFeatureChunkSize onward.
        std::memcpy(block.data() + static_cast<size_t>(chunk) * kFeatureChunkSize, reply.data() + 1, kFeatureChunkSize);
        ++count;
    }
    if (answered) *answered = count;
    return true;
}

bool DeviceManager::QueryFirmwareVersion(int& version) {
    Sequence sequence(*this);
    if (sequence.Cancelled()) return false;
    std::lock_guard lock(m_mutex);
    hid::Device* handle = m_open ? ActiveHandleLocked() : nullptr;
    if (!handle) return false;
    PauseMs(kPauseBeforeFeatureMs);
    FeatureReport request{kFeatureReportId, kCmdFirmwareVersion};
    if (handle->SendFeatureReport(request.data(), request.size()) <= 0) return false;
    FeatureReport reply{};
    // The reply is read at most twice; it must hold at least three bytes and echo the report id.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PauseMs(kPauseBeforeFeatureMs);
        reply.fill(0);
        reply[0] = kFeatureReportId;
        int got = handle->GetFeatureReport(reply.data(), reply.size());
        if (got >= 3 && reply[0] == kFeatureReportId) {
            // Big-endian from bytes 1 and 2: 0x01 and 0x23 give 291.
            version = reply[1] * 256 + reply[2];
            return true;
        }
    }
    // No reply from the board: not a version, however the request went.
    return false;
}

}  // namespace device
