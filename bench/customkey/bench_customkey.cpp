// A key remapped with the function picker on the custom key page, from the
// press on the picker item to the wait dialog closing, against the
// protocol's mandatory pauses of the write (16 ms before each feature report
// sent or read but the slot-table request, 100 ms before a second-family
// one-key change). Counter "overhead_ms": the time beyond those pauses per
// pick; the target is 50 ms or less. The window is headless, the board a simulated K87 (second family).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/KeyboardDlg.h"
#include "app/pages/CustomKeyPage.h"
#include "device/commands/SecondFamilyReports.h"
#include "device/sim/SimBoardTable.h"
#include "device/sim/SimulatedHid.h"
#include "store/DataStore.h"
#include "ui/backend/Platform.h"
#include "ui/control/KeyFuncControl.h"
#include "ui/core/Manager.h"

namespace {

constexpr double kPauseMs = 16.0;

// The simulated boards, counting the reports sent.
class CountingHid final : public hid::Api {
public:
    explicit CountingHid(std::shared_ptr<device::sim::SimulatedHid> inner) : m_inner(std::move(inner)) {}
    bool Init() override { return m_inner->Init(); }
    std::vector<hid::DeviceInfo> Enumerate() override { return m_inner->Enumerate(); }
    std::unique_ptr<hid::Device> Open(const std::string& path, int& error) override {
        auto device = m_inner->Open(path, error);
        if (!device) return nullptr;
        return std::make_unique<Counted>(reports, std::move(device));
    }
    std::atomic<int> reports{0};

private:
    class Counted final : public hid::Device {
    public:
        Counted(std::atomic<int>& count, std::unique_ptr<hid::Device> inner)
            : m_count(count), m_inner(std::move(inner)) {}
        int Write(const uint8_t* data, size_t length) override {
            ++m_count;
            return m_inner->Write(data, length);
        }
        int SendFeatureReport(const uint8_t* data, size_t length) override {
            ++m_count;
            return m_inner->SendFeatureReport(data, length);
        }
        int GetFeatureReport(uint8_t* data, size_t length) override {
            ++m_count;
            return m_inner->GetFeatureReport(data, length);
        }

    private:
        std::atomic<int>& m_count;
        std::unique_ptr<hid::Device> m_inner;
    };
    std::shared_ptr<device::sim::SimulatedHid> m_inner;
};

void BM_PickToWaitClosed(benchmark::State& state) {
    char pattern[] = "/tmp/bench-customkey-XXXXXX";
    const std::string base = mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* sub : {"/data", "/config", "/runtime"}) mkdir((base + sub).c_str(), 0700);
    setenv("TASTRA_UI_HEADLESS", "1", 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    if (!Platform::Init()) {
        state.SkipWithError("no UI back end");
        return;
    }
    Manager::InitGdiplus();
    auto sim = std::make_shared<device::sim::SimulatedHid>();
    for (const auto& board : device::sim::SimBoardTable())
        if (board.deviceInfo == "k87" && board.mode == 0) sim->Plug(board);
    auto hid = std::make_shared<CountingHid>(sim);
    device::DeviceManager manager(hid);
    manager.SetCrossProcessLock(false);
    DataStore store;
    ControllerServices services;
    services.manager = &manager;
    services.store = &store;
    services.monitor = sim;
    services.dataFolder = CString::FromUtf8(base + "/data/");
    auto dlg = std::make_unique<KeyboardDlg>(std::move(services));
    if (!dlg->Create(nullptr, u"Tastra", 0x96000000, 0, CRect(0, 0, 1280, 720))) {
        state.SkipWithError("no window");
        return;
    }
    dlg->ShowWindow(SW_SHOW);
    // Until the page has loaded the profiles of the board.
    auto* page = dynamic_cast<CustomKeyPage*>(dlg->PageOfTab(1));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end &&
           (!page || page->List() == nullptr || store.GetActiveProfile() <= 0 || !dlg->IsWindowEnabled() ||
            !dlg->QueuedCommands().empty()))
        Platform::PumpMessages();
    KeyFuncControl* picker = page ? page->Picker() : nullptr;
    if (!picker) {
        state.SkipWithError("no picker");
        return;
    }
    // Two items in turn, so every pick changes the key.
    const CRect items[] = {picker->GetItemRect(picker->FindItem(0x05)), picker->GetItemRect(picker->FindItem(0x06))};
    double overheadMs = 0;
    int picks = 0;
    for (auto _ : state) {
        const CRect rc = items[picks % 2];
        dlg->m_selKey = 0x04;
        hid->reports = 0;
        const auto start = std::chrono::steady_clock::now();
        // Returns once the write's wait dialog has closed.
        picker->OnControlLButtonDown(0, CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        overheadMs += ms - kPauseMs * (hid->reports - 1) - device::commands::kSingleKeyPauseMs;
        ++picks;
    }
    state.counters["overhead_ms"] = picks > 0 ? overheadMs / picks : 0;
    dlg.reset();
}
BENCHMARK(BM_PickToWaitClosed)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
