// LightingPage: the lighting page (container 52): the effect list (71), the
// keyboard picture that previews the effect and takes per-key painting
// (72), and the parameter band below the picture (73) with the editors a
// mode's attribute bits ask for: brightness and speed sliders, a direction
// pair, the colourful box and the red, green and blue sliders with their
// numeric fields, and the mode's caption line.
//
// Every editor writes the mode's row of the current profile first and then
// asks the worker for a lighting write (command 7), which reads the row as
// it is when it starts: a write is queued unless one is already waiting
// that has not started, so the last change always reaches the board. No
// lighting write covers the window with a wait dialog or disables it (that
// would end a slider drag).
//
// Threads: the controls and the page's fields are the UI thread's; Reload
// and the command rows run on the worker and reach the controls through
// PostUi. The mode-parameters flag is shared (atomic).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/pages/KeyboardPage.h"
#include "store/StoreRecords.h"

class AudioCapture;
class AudioLoopback;
class CCheckButton;
class CColorButton;
class CirclePalette;
class MComboBox;
class CRadioButton;
class DListBox;
class KeyboardCtrl;
class KeyboardDefinition;
class MControl;
class MControlFont;
class MSlider;
class MTextEntry;
class ScreenCapture;
class ScreenLight;
class Visualizer;
class FrameWake;

class LightingPage : public KeyboardPage {
public:
    static constexpr unsigned kContainerId = 52;
    static constexpr unsigned kListAreaId = 70;
    static constexpr unsigned kModeListId = 71;
    static constexpr unsigned kPictureId = 72;
    static constexpr unsigned kBandId = 73;
    static constexpr unsigned kBrightnessLabelId = 74;
    static constexpr unsigned kBrightnessId = 75;
    static constexpr unsigned kSpeedLabelId = 76;
    static constexpr unsigned kSpeedId = 77;
    static constexpr unsigned kDirectionLabelId = 78;
    static constexpr unsigned kDirectionA1Id = 79;
    static constexpr unsigned kDirectionA2Id = 80;
    static constexpr unsigned kDirectionB1Id = 81;
    static constexpr unsigned kDirectionB2Id = 82;
    static constexpr unsigned kColourfulId = 104;
    static constexpr unsigned kCaptionId = 105;
    static constexpr unsigned kPaletteLabel1Id = 83;
    static constexpr unsigned kPalette1Id = 84;  // 84 .. 91
    static constexpr unsigned kPaletteLabel2Id = 92;
    static constexpr unsigned kPalette2Id = 93;  // 93 .. 100
    static constexpr unsigned kAreaId = 101;
    static constexpr unsigned kColourButtonId = 103;
    static constexpr unsigned kWheelId = 107;
    static constexpr unsigned kColourLabelId = 260;
    static constexpr unsigned kRedLabelId = 108;
    static constexpr unsigned kRedId = 111;
    static constexpr unsigned kRedEditId = 114;

    // Attribute bits of a mode (its row's config_func).
    static constexpr int kBitBrightness = 0x001;
    static constexpr int kBitSpeed = 0x002;
    static constexpr int kBitDirectionA = 0x004;
    static constexpr int kBitDirectionB = 0x008;
    static constexpr int kBitColourSliders = 0x010;
    static constexpr int kBitColour = 0x020;
    static constexpr int kBitPalette1 = 0x040;
    static constexpr int kBitPalette2 = 0x080;
    static constexpr int kBitCustom = 0x100;
    static constexpr int kBitMusic = 0x200;
    static constexpr int kBitScreen = 0x400;
    // The painted colours of the custom mode.
    static constexpr int kCustomLightId = 128;

    static constexpr unsigned kMusicModeLabelId = 126;
    static constexpr unsigned kMusicModeId = 127;
    static constexpr unsigned kGainLabelId = 128;
    static constexpr unsigned kGainId = 129;
    static constexpr unsigned kIntervalLabelId = 130;
    static constexpr unsigned kIntervalId = 131;
    // The first family's music controls: the visualizer's input gain, bar
    // colours, background brightness and background colours.
    static constexpr unsigned kAmplitudeLabelId = 132;
    static constexpr unsigned kAmplitudeId = 133;
    static constexpr unsigned kBarSchemeLabelId = 134;
    static constexpr unsigned kBarSchemeId = 135;
    static constexpr unsigned kBackBrightnessLabelId = 136;
    static constexpr unsigned kBackBrightnessId = 137;
    static constexpr unsigned kBackSchemeLabelId = 138;
    static constexpr unsigned kBackSchemeId = 139;
    // The option grid: six rows of seven options, each row a 4-bit part of
    // speed, direction or colour index (first option of row r: 149 + 8 r,
    // its label 148 + 8 r).
    static constexpr unsigned kOptionLabelId = 148;
    static constexpr unsigned kOptionId = 149;
    static constexpr int kOptionRows = 6;
    static constexpr int kOptionsPerRow = 7;
    static constexpr int kBitOptionGrid = 0x800;
    // The music settings are one layer, kept under profile 1.
    static constexpr int kMusicLayerProfile = 1;

    explicit LightingPage(KeyboardDlg& dlg);
    ~LightingPage() override;
    [[nodiscard]] int TabItem() const override { return 3; }
    [[nodiscard]] unsigned ContainerId() const override { return kContainerId; }
    [[nodiscard]] int PageFlag() const override { return 4; }
    [[nodiscard]] int TitleTextId() const override { return 53; }
    [[nodiscard]] const char16_t* HeaderIcon() const override { return u"icon\\icon_lightmode.png"; }
    [[nodiscard]] const char16_t* TabImage() const override { return u"icon\\tab_light.png"; }

    void InitUI(MTabLayout& container) override;
    void UISize(const CRect& client) override;
    std::vector<ControlRow> ControlRows() override;
    std::vector<CommandRow> CommandRows() override;
    void Reload() override;
    void ReloadTexts() override;
    void OnShown(bool shown) override;

    // --- UI thread ---
    // Seeds the profile's rows, fills the effect list and shows the active
    // mode.
    void ReloadLighting();
    // The profile changed (lighting rows are per profile): the page shows
    // the new profile's modes and the board gets its active one.
    void OnProfileSwitched();
    // Shows the mode selected in the list; false when its row is missing.
    bool ShowLightMode();
    // Selects the effect list's row of mode and acts as a click on it.
    bool PickMode(int mode);
    [[nodiscard]] int CurrentMode() const { return m_mode; }
    [[nodiscard]] int CurrentBits() const { return m_bits; }
    // The painting colour of the custom mode (24-bit, red low).
    void SetPaintColour(COLORREF colour);
    // Stores the picture's colours as the custom set and queues the upload.
    void SaveCustomColours();
    // Previews custom area n (light id 128 + n); the board's area select is
    // queued to the worker.
    void SelectCustomAreaPreview(int area);
    // Queues command 7 unless one is waiting that has not started.
    void QueueLightWrite();
    // Fills the music controls and the visualizer's settings from the
    // selected music layer, creating the default layer when there is none.
    void LoadMusicLayer();
    [[nodiscard]] const MusicLayerRecord& MusicLayer() const { return m_musicLayer; }
    // The level capture's poll period now (0 while there is no capture).
    [[nodiscard]] int LevelPollMs() const;
    // The visualizer's settings now (defaults while there is none).
    [[nodiscard]] bool VisualizerParams(int& gain, int& barScheme, int& backScheme, int& backBrightness) const;
    KeyboardPicture* Picture(int pageBit) override;

    // Music and screen sources other than the system's (tests); each is
    // made from the platform when it is first needed otherwise.
    void UseMedia(std::unique_ptr<AudioLoopback> level, std::unique_ptr<AudioLoopback> spectrum,
                  std::unique_ptr<ScreenCapture> screen);
    // Whether the level capture, the visualizer, the screen sampling and the
    // worker's frame source run now.
    [[nodiscard]] bool LevelCaptureRunning() const;
    [[nodiscard]] bool FrameSourceSet() const { return m_frameSource; }

    // --- worker ---
    // Creates the rows of a profile that has none.
    void SeedDefaultLights(int profile, const KeyboardDefinition& definition);

private:
    class PictureAdapter;
    void PlaceEditors();
    void ShowEditors(const LightRecord& row);
    void ShowCustomMode(const LightRecord& row);
    void ShowOptionGrid(const LightRecord& row, bool shown);
    // The picture's preview frames for a mode with a speed (none otherwise).
    void ShowSpeedPreview(const LightRecord& row);
    // Asks the window for animation ticks while the preview moves on screen.
    void UpdatePreviewAnimation();
    long OnOption(unsigned id);
    long OnMusicControl(const ControlEvent& e);
    // The visualizer takes the layer's settings.
    void ApplyMusicLayer();
    // The poll period the music-interval list asks for (0: the capture's own).
    [[nodiscard]] int IntervalMs() const;
    void SetColourEditors(COLORREF colour);
    [[nodiscard]] bool ReadRow(LightRecord& row);
    void WriteRow(const LightRecord& row);
    long OnModeList(const ControlEvent& e);
    long OnPicture(const ControlEvent& e);
    long OnEditor(const ControlEvent& e);
    long OnColourText(const ControlEvent& e);
    void OnColourChanged(COLORREF colour);
    void ApplyLightMode(DeviceCommand& command);
    void WriteCustomColours(DeviceCommand& command);
    void SelectCustomArea(DeviceCommand& command);
    [[nodiscard]] COLORREF SliderColour() const;
    // Starts or stops the music and screen sources for what is shown now.
    void UpdateLive();
    // Capture thread: one packet of the level capture.
    void OnAudioData(const int16_t* samples, size_t count, uint32_t blockAlign, uint32_t bitsPerSample,
                     uint32_t channels);
    // Any thread: the music capture's state in words (a capture text id, 0
    // while nothing is known) as the caption of the music mode.
    void NoteCaptureText(int textId);
    // Any thread: the screen's state as the caption of the screen mode (0:
    // it can be read).
    void NoteScreenText(int textId);
    // Worker (idle tick): the keys' colours from a visualizer frame drawn
    // now or from the screen grid, to the picture and streamed to the board.
    void RenderKeyFrame();

    MControl* m_listArea = nullptr;
    DListBox* m_list = nullptr;
    KeyboardCtrl* m_picture = nullptr;
    MControl* m_band = nullptr;
    MControlFont* m_brightnessLabel = nullptr;
    MSlider* m_brightness = nullptr;
    MControlFont* m_speedLabel = nullptr;
    MSlider* m_speed = nullptr;
    MControlFont* m_directionLabel = nullptr;
    CRadioButton* m_directions[4] = {};
    MControlFont* m_colourLabel = nullptr;
    CCheckButton* m_colourful = nullptr;
    MControlFont* m_caption = nullptr;
    MControlFont* m_paletteLabels[2] = {};
    CColorButton* m_palettes[2][8] = {};
    MComboBox* m_area = nullptr;
    CColorButton* m_colourButton = nullptr;
    CirclePalette* m_wheel = nullptr;
    MControlFont* m_channelLabels[3] = {};
    MSlider* m_channels[3] = {};
    MTextEntry* m_channelEdits[3] = {};

    CRect m_client;
    std::unique_ptr<PictureAdapter> m_adapter;
    int m_mode = 0;
    int m_bits = 0;
    int m_profileShown = 0;
    bool m_settingEditors = false;  // editors being loaded: their notifications are not edits
    // First family: 0 = the next lighting write starts with the mode form.
    std::atomic<bool> m_modeParameters{true};
    // Counts the rows stored by the UI thread; a light write reads it before
    // the row, so the number it reports says which edits it carried.
    std::atomic<long> m_rowGeneration{0};

    // Music and screen lighting.
    MControlFont* m_musicModeLabel = nullptr;
    MComboBox* m_musicModes = nullptr;
    MControlFont* m_gainLabel = nullptr;
    MSlider* m_gain = nullptr;
    MControlFont* m_intervalLabel = nullptr;
    MComboBox* m_interval = nullptr;
    MControlFont* m_amplitudeLabel = nullptr;
    MSlider* m_amplitude = nullptr;
    MControlFont* m_barSchemeLabel = nullptr;
    MComboBox* m_barScheme = nullptr;
    MControlFont* m_backBrightnessLabel = nullptr;
    MSlider* m_backBrightness = nullptr;
    MControlFont* m_backSchemeLabel = nullptr;
    MComboBox* m_backScheme = nullptr;
    MusicLayerRecord m_musicLayer;
    MControlFont* m_optionLabels[kOptionRows] = {};
    CColorButton* m_options[kOptionRows][kOptionsPerRow] = {};
    bool m_shown = false;  // the lighting tab is current
    bool m_previewAnimating = false;
    bool m_frameSource = false;
    // Wakes the worker for a frame at once (sound after quiet) while the
    // frame source is set.
    std::shared_ptr<FrameWake> m_frameWake;
    std::unique_ptr<AudioLoopback> m_levelSource;
    std::unique_ptr<AudioLoopback> m_spectrumSource;
    std::unique_ptr<ScreenCapture> m_screenSource;
    std::unique_ptr<AudioCapture> m_level;
    std::unique_ptr<Visualizer> m_visualizer;
    std::unique_ptr<ScreenLight> m_screen;
    std::atomic<int> m_musicMode{0};
    std::atomic<int> m_gainPercent{100};  // music gain x 100
    std::atomic<int> m_lastLevel{-1};
    std::atomic<int> m_captureText{0};
    // The screen's state as a caption text id (0 while it can be read).
    std::atomic<int> m_screenText{0};
    // What the frame source reads (set on the UI thread before it starts).
    std::mutex m_frameMutex;
    int m_frameBits = 0;
    std::shared_ptr<const KeyboardDefinition> m_frameLayout;
    Visualizer* m_frameVisualizer = nullptr;
    ScreenLight* m_frameScreen = nullptr;
};
