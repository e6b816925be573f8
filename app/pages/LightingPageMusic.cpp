// LightingPage: music and screen lighting. Nothing here runs while it is
// not seen: the level capture (second family) runs only while the lighting
// tab shows a music mode, the screen sampling only while it shows a screen
// mode, and the worker's frame source (which also draws the visualizer's
// frames for the first family) only while either is shown on a
// first-family board.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/pages/LightingPage.h"
#include "app/pages/LightingPagePicture.h"
#include "device/DeviceReports.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "lighting/AudioCapture.h"
#include "lighting/ScreenLight.h"
#include "lighting/Visualizer.h"
#include "platform/AudioLoopback.h"
#include "platform/ScreenCapture.h"
#include "store/DataStore.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MSlider.h"

namespace {
// The level preview: every key in cyan.
constexpr COLORREF kLevelPreviewColour = 0xFFFF00;
// The default music layer: a colour circle on RGB keyboards, white bars on
// single-colour ones, a gain of 300 over a full black background; named
// by the text id of "Music lighting", as mode rows are.
constexpr int kRgbBarScheme = 17;
constexpr int kPlainBarScheme = 1;
constexpr int kDefaultAmplitude = 300;
constexpr int kDefaultBackBrightness = 100;
constexpr int kMusicLayerNameId = 420;
// A store that has layers but none selected: the first one made.
constexpr int kFirstLayerId = 1;
constexpr int kAmplitudeUnit = 5;
constexpr int kAmplitudeMax = 100;
constexpr int kPercentMax = 100;
constexpr int kScreenCaptionText = 428;
// Visualizer frames one worker tick draws at most when it comes late.
constexpr int kMostFramesATick = 4;
constexpr int kScreenUnavailableText = 429;

// The worker's frame source given a guard: when the worker lets go of its
// last copy of the source (it is replaced, or the window ends, before the
// worker's queue goes) the guard turns the wake off.
struct FrameWakeGuard {
    std::shared_ptr<FrameWake> wake;
    ~FrameWakeGuard();
};

int SliderValue(const MSlider* slider, const ControlEvent& e) {
    if (e.code == CN_POS_CHANGED) return static_cast<int>(e.wParam);
    return slider ? slider->GetProgress() : 0;
}
}  // namespace

// Wakes the worker for a frame at once, from the visualizer's capture
// thread, while the frame source that made it is set.
class FrameWake {
public:
    explicit FrameWake(KeyboardDlg& dlg) : m_dlg(&dlg) {}
    void Wake() {
        std::lock_guard lock(m_mutex);
        if (m_dlg) m_dlg->WakeIdleFrame();
    }
    void Off() {
        std::lock_guard lock(m_mutex);
        m_dlg = nullptr;
    }

private:
    std::mutex m_mutex;
    KeyboardDlg* m_dlg;
};

FrameWakeGuard::~FrameWakeGuard() {
    if (wake) wake->Off();
}

LightingPage::LightingPage(KeyboardDlg& dlg) : KeyboardPage(dlg) {}

LightingPage::~LightingPage() {
    // The window is going: its animation timer must not tick the preview
    // once the dialog's teardown has begun (the kill waits for a tick under
    // way).
    if (m_previewAnimating) m_dlg.GetPaintManager().KillMTimer();
    // The window's worker has ended by now; the capture threads end here,
    // before the page they call goes.
    if (m_level) m_level->Stop();
    if (m_visualizer) m_visualizer->Stop();
    if (m_screen) m_screen->Stop();
}

void LightingPage::UseMedia(std::unique_ptr<AudioLoopback> level, std::unique_ptr<AudioLoopback> spectrum,
                            std::unique_ptr<ScreenCapture> screen) {
    m_levelSource = std::move(level);
    m_spectrumSource = std::move(spectrum);
    m_screenSource = std::move(screen);
}

bool LightingPage::LevelCaptureRunning() const {
    return m_level && m_level->IsRunning();
}

void LightingPage::OnShown(bool shown) {
    m_shown = shown;
    UpdateLive();
    UpdatePreviewAnimation();
}

void LightingPage::UpdateLive() {
    const bool second = device::IsSecondFamily(m_dlg.m_deviceType);
    const bool music = m_shown && (m_bits & kBitMusic) != 0;
    // Only the first family is streamed screen colours: the second only
    // shows the mode, and nothing samples the screen for it.
    const bool screen = m_shown && !music && !second && (m_bits & kBitScreen) != 0;

    // Second family: the board draws the effect from the level it is sent.
    const bool level = music && second;
    if (level) {
        if (!m_level) {
            m_level = std::make_unique<AudioCapture>(m_levelSource ? std::move(m_levelSource) : CreateAudioLoopback());
        }
        if (!m_level->IsRunning()) {
            m_lastLevel = -1;
            m_captureText = 0;
            if (const int ms = IntervalMs(); ms > 0) m_level->SetPollPeriod(std::chrono::milliseconds(ms));
            m_level->Start(std::make_unique<AudioCapture::Proxy<LightingPage>>(this, &LightingPage::OnAudioData));
            if (m_picture) m_picture->SetLightModeColor(0, kLevelPreviewColour);
            eventlog::Write("music-capture", 1);
        }
    } else if (m_level && m_level->IsRunning()) {
        m_level->Stop();
        eventlog::Write("music-capture", 0);
    }

    // First family: the program draws the spectrum and streams it. The
    // worker's frame source draws each visualizer frame itself, right before
    // it samples the image, instead of the visualizer's own thread drawing
    // on a cadence of its own: a tone then waits for one tick, not for two
    // that do not line up.
    const bool spectrum = music && !second;
    if (spectrum && !m_visualizer) {
        m_visualizer =
            std::make_unique<Visualizer>(m_spectrumSource ? std::move(m_spectrumSource) : CreateAudioLoopback());
        m_visualizer->Init();
        ApplyMusicLayer();
    }
    if (m_visualizer) {
        // Out of sight the sound server sends nothing either: the worker's
        // next frame opens the capture again.
        if (!spectrum && m_visualizer->IsActive()) m_visualizer->CloseDevice();
        m_visualizer->SetActive(spectrum);
    }

    const KeyboardDefinition definition = m_dlg.Catalogue().Definition();
    if (screen && !m_screen) {
        m_screen = std::make_unique<ScreenLight>(m_screenSource ? std::move(m_screenSource) : CreateScreenCapture());
    }
    if (m_screen) {
        if (screen) m_screen->Start(definition.rowCount, definition.columnCount);
        m_screen->SetActive(screen);
    }

    const bool frames = spectrum || screen;
    if (frames) {
        // The worker reads these while a frame source is set.
        std::lock_guard lock(m_frameMutex);
        m_frameBits = m_bits;
        m_frameLayout = std::make_shared<const KeyboardDefinition>(definition);
        m_frameVisualizer = m_visualizer.get();
        m_frameScreen = m_screen.get();
    }
    if (frames != m_frameSource) {
        m_frameSource = frames;
        if (frames) {
            m_frameWake = std::make_shared<FrameWake>(m_dlg);
            auto guard = std::make_shared<FrameWakeGuard>();
            guard->wake = m_frameWake;
            m_dlg.SetIdleFrame([this, guard] { RenderKeyFrame(); });
        } else {
            m_dlg.SetIdleFrame(nullptr);
            m_frameWake.reset();
        }
        eventlog::Write("frame-source", frames ? 1 : 0);
    }
    // A tone after quiet is drawn and streamed at once, not at the next
    // tick; while sound goes on the frames keep the worker's 16 ms grid.
    if (m_visualizer) {
        if (spectrum && m_frameWake)
            m_visualizer->SetSoundStarts([wake = m_frameWake] { wake->Wake(); });
        else
            m_visualizer->SetSoundStarts(nullptr);
    }
}

int LightingPage::LevelPollMs() const {
    return m_level ? static_cast<int>(m_level->PollPeriod().count()) : 0;
}

bool LightingPage::VisualizerParams(int& gain, int& barScheme, int& backScheme, int& backBrightness) const {
    if (!m_visualizer) return false;
    const Visualizer::Params params = m_visualizer->GetParams();
    gain = params.gain;
    barScheme = params.barScheme;
    backScheme = params.backScheme;
    backBrightness = params.backBrightness;
    return true;
}

int LightingPage::IntervalMs() const {
    return m_interval ? static_cast<int>(m_interval->GetCurData()) : 0;
}

void LightingPage::LoadMusicLayer() {
    DataStore& store = m_dlg.Store();
    MusicLayerRecord layer;
    layer.foreMode = m_dlg.Catalogue().Definition().rgbKeyboard ? kRgbBarScheme : kPlainBarScheme;
    layer.foreAmplitude = kDefaultAmplitude;
    layer.backBright = kDefaultBackBrightness;
    int id = store.GetSelectedMusicLayer(kMusicLayerProfile);
    if (id <= 0) {
        id = store.CountMusicLayers(kMusicLayerProfile) > 0
                 ? kFirstLayerId
                 : store.AddMusicLayer(kMusicLayerProfile, CString::FromUtf8(std::to_string(kMusicLayerNameId)),
                                       layer.foreMode);
        if (id > 0) store.SelectMusicLayer(kMusicLayerProfile, id);
    }
    MusicLayerRecord stored;
    if (id > 0 && store.GetMusicLayer(id, stored)) layer = stored;
    layer.layerId = std::max(id, 0);
    // The file may say anything: what is shown and used is in range.
    layer.foreMode = std::clamp(layer.foreMode, 0, Visualizer::kSchemeCount - 1);
    layer.backMode = std::clamp(layer.backMode, 0, Visualizer::kSchemeCount - 1);
    layer.foreAmplitude = std::clamp(layer.foreAmplitude, 0, kAmplitudeMax * kAmplitudeUnit);
    layer.backBright = std::clamp(layer.backBright, 0, kPercentMax);
    m_musicLayer = layer;

    const bool loading = m_settingEditors;
    m_settingEditors = true;
    if (m_barScheme) m_barScheme->SelectData(layer.foreMode);
    if (m_backScheme) m_backScheme->SelectData(layer.backMode);
    if (m_amplitude) m_amplitude->SetProgress(layer.foreAmplitude / kAmplitudeUnit);
    if (m_backBrightness) m_backBrightness->SetProgress(layer.backBright);
    m_settingEditors = loading;
    ApplyMusicLayer();
    eventlog::Write("music-layer-loaded", layer.layerId);
}

void LightingPage::ApplyMusicLayer() {
    if (m_visualizer)
        m_visualizer->SetMusicLayer(m_musicLayer.foreMode, m_musicLayer.foreAmplitude, m_musicLayer.backMode,
                                    m_musicLayer.backBright);
}

long LightingPage::OnMusicControl(const ControlEvent& e) {
    if (m_settingEditors) return 1;
    switch (e.ctrlId) {
        case kIntervalId:
            // How often the level goes out; not stored.
            if (m_level && IntervalMs() > 0) m_level->SetPollPeriod(std::chrono::milliseconds(IntervalMs()));
            return 1;
        case kAmplitudeId:
            m_musicLayer.foreAmplitude = SliderValue(m_amplitude, e) * kAmplitudeUnit;
            break;
        case kBackBrightnessId:
            m_musicLayer.backBright = SliderValue(m_backBrightness, e);
            break;
        case kBarSchemeId:
            if (m_barScheme) m_musicLayer.foreMode = static_cast<int>(m_barScheme->GetCurData());
            break;
        case kBackSchemeId:
            if (m_backScheme) m_musicLayer.backMode = static_cast<int>(m_backScheme->GetCurData());
            break;
        default:
            return 1;
    }
    if (m_musicLayer.layerId > 0) m_dlg.Store().UpdateMusicLayer(m_musicLayer.layerId, m_musicLayer);
    ApplyMusicLayer();
    return 1;
}

void LightingPage::NoteCaptureText(int textId) {
    if (m_captureText.exchange(textId) == textId) return;
    // No sound server, no output to listen to: the caption says why the
    // keys do not follow the music.
    m_dlg.PostUi([this] {
        const int text = m_captureText.load();
        if (m_caption && (m_bits & kBitMusic) && text != 0) m_caption->SetTitle(KeyboardDlg::Text(text).c_str());
    });
}

void LightingPage::NoteScreenText(int textId) {
    if (m_screenText.exchange(textId) == textId) return;
    // No display, or a desktop that keeps the screen to itself: the caption
    // says why the keys do not follow the screen.
    m_dlg.PostUi([this] {
        if (!m_caption || (m_bits & kBitMusic) || !(m_bits & kBitScreen)) return;
        const int text = m_screenText.load();
        m_caption->SetTitle(KeyboardDlg::Text(text != 0 ? text : kScreenCaptionText).c_str());
    });
}

void LightingPage::OnAudioData(const int16_t* samples, size_t count, uint32_t, uint32_t, uint32_t) {
    NoteCaptureText(CaptureStateTextId(m_level->Status().state));
    const int level = AudioCapture::PacketLevel(samples, count);
    const uint8_t byte = AudioCapture::LevelByte(level, m_gainPercent.load() / 100.0);
    device::commands::SecondFamilyCommands(m_dlg.Manager(), m_dlg.Store()).SendMusicLevel(m_musicMode, byte);
    // The picture follows the level only when it changed.
    if (m_lastLevel.exchange(byte) != byte) {
        const int brightness = byte * 100 / AudioCapture::kMaxLevelByte;
        m_dlg.PostUi([this, brightness] {
            if (m_picture && (m_bits & kBitMusic)) m_picture->SetMusicBrightness(brightness);
        });
    }
}

void LightingPage::RenderKeyFrame() {
    int bits = 0;
    std::shared_ptr<const KeyboardDefinition> layout;
    Visualizer* visualizer = nullptr;
    ScreenLight* screenLight = nullptr;
    {
        std::lock_guard lock(m_frameMutex);
        bits = m_frameBits;
        layout = m_frameLayout;
        visualizer = m_frameVisualizer;
        screenLight = m_frameScreen;
    }
    if (!layout || layout->rowCount <= 0 || layout->columnCount <= 0) return;
    const bool screen = (bits & kBitScreen) != 0;
    // The worker's own buffers, kept from frame to frame.
    static thread_local std::unique_ptr<Visualizer::Image> image;
    static thread_local Visualizer::KeyMapping mapping;
    static thread_local std::pair<int, int> mappedFor{0, 0};
    static thread_local std::chrono::steady_clock::time_point lastDrawn{};
    static thread_local std::chrono::steady_clock::duration owed{};
    if (!screen) {
        if (!visualizer) return;
        // The sound that came since the last tick, drawn now (only this
        // thread draws frames: the visualizer's own thread is not started).
        // Its look keeps the visualizer's own pace (the hue turns and the
        // bars fall by so much a frame, kFramePauseMs apart): as many frames
        // as that pace owes since the last tick, at least one, the first
        // taking the new sound.
        const auto now = std::chrono::steady_clock::now();
        const auto period = std::chrono::milliseconds(Visualizer::kFramePauseMs);
        owed += lastDrawn == std::chrono::steady_clock::time_point{} ? period : now - lastDrawn;
        lastDrawn = now;
        owed = std::clamp<std::chrono::steady_clock::duration>(owed, -period, period * kMostFramesATick);
        const int due = std::max(1, static_cast<int>(owed / period));
        owed -= due * period;
        for (int i = 0; i < due; ++i) visualizer->Frame();
        NoteCaptureText(CaptureStateTextId(visualizer->Status().state));
        if (!image) image = std::make_unique<Visualizer::Image>();
        visualizer->CopyFrontImage(*image);
        if (mappedFor != std::pair{layout->rowCount, layout->columnCount}) {
            mapping = Visualizer::BuildKeyMapping(layout->rowCount, layout->columnCount);
            mappedFor = {layout->rowCount, layout->columnCount};
        }
    } else if (!screenLight) {
        return;
    } else {
        NoteScreenText(screenLight->Unavailable() ? kScreenUnavailableText : 0);
    }
    std::map<int, int> colours;
    const int rows = std::min(layout->rowCount, KeyboardDefinition::kGridRows);
    const int columns = std::min(layout->columnCount, KeyboardDefinition::kGridColumns);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const uint8_t code = layout->GridAt(i, j);
            if (code == KeyboardDefinition::kNoKey) continue;
            uint32_t colour = 0;
            if (screen) {
                colour = screenLight->Colour(j, i);
            } else if (static_cast<size_t>(i) < mapping.rowBand.size() &&
                       static_cast<size_t>(j) < mapping.columnPosition.size()) {
                const auto at = static_cast<size_t>(mapping.rowBand[static_cast<size_t>(i)] * Visualizer::kImageWidth +
                                                    mapping.columnPosition[static_cast<size_t>(j)]);
                if (at < image->size()) colour = (*image)[at];
            }
            colours[code] = static_cast<int>(colour & 0xFFFFFFu);
        }
    }
    // One table for the picture and the stream, shared rather than copied
    // (a frame is some hundred keys, sixty times a second).
    auto frame = std::make_shared<const std::map<int, int>>(std::move(colours));
    m_dlg.PostUi([this, frame] {
        if (!m_picture || !m_frameSource) return;
        for (const auto& [code, colour] : *frame)
            m_picture->SetKeyColor(static_cast<DWORD>(code), static_cast<COLORREF>(colour));
    });
    device::commands::CommandContext context;
    context.definition = layout.get();
    device::commands::FirstFamilyCommands(m_dlg.Manager(), m_dlg.Store(), nullptr, &m_dlg.CancelFlag())
        .StreamColours(context, *frame);
}
