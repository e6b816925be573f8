// LightingPage: the controls, the mode list and the editors (UI thread).
// The worker's side (reload, the lighting and colour writes) is in
// LightingPageDevice.cpp.
#include "app/pages/LightingPage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/pages/LightingPagePicture.h"
#include "device/DeviceReports.h"
#include "lighting/Visualizer.h"
#include "store/DataStore.h"
#include "ui/control/CCheckButton.h"
#include "ui/control/CColorButton.h"
#include "ui/control/CRadioButton.h"
#include "ui/control/CirclePalette.h"
#include "ui/control/DListBox.h"
#include "ui/control/KeyboardCtrl.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MSlider.h"
#include "ui/control/MTabLayout.h"
#include "ui/control/MTextEntry.h"

namespace {

constexpr int kBrightnessText = 401;
constexpr int kSpeedText = 402;
constexpr int kDirectionText = 403;
constexpr int kDirectionTips[4] = {404, 405, 406, 407};
constexpr int kColourText = 408;
constexpr int kColourfulText = 409;
constexpr int kChannelTexts[3] = {410, 411, 412};
constexpr int kCustomCaptionText = 87;
constexpr int kGainText = 423;
constexpr int kMusicModeText = 425;
// The effects a second-family board draws from the level: rhythm, pulse,
// ripple, spectrum (texts 470 ..), by their mode number 0 ..
constexpr int kMusicModeTexts[4] = {470, 471, 472, 473};
constexpr int kPaletteText = 413;
constexpr int kAreaText = 86;
constexpr int kAreaCount = 3;
// The presets of a palette row; the first is the colourful look.
constexpr COLORREF kPresetColours[8] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0xFFFFFF};
// The speed preview: frames of one sweep, the least a key is lit, and the
// width of the lit band as a part of the keyboard. The band is narrow so a
// step changes (and repaints) only the keys it passes over.
constexpr int kPreviewFrames = 48;
constexpr int kPreviewDimmest = 40;
constexpr double kPreviewBand = 0.25;
// The preview steps at most once every 4 ticks of the window's 10 ms
// animation timer (the picture's divisor for speed 1): a quicker speed
// sweeps in fewer, larger steps over the same time, so the picture
// repaints 25 times a second, not up to 100.
constexpr int kPreviewStepTicks = 4;
constexpr int kPreviewStepSpeed = 1;
constexpr double kPi = 3.14159265358979323846;
// The music gain slider: 50 is a gain of 1.
constexpr int kGainUnit = 50;
constexpr int kGainMax = 150;
constexpr int kMusicCaptionText = 427;
constexpr int kScreenCaptionText = 428;
constexpr int kIntervalText = 426;
constexpr int kAmplitudeText = 423;
constexpr int kBarSchemeText = 421;
constexpr int kBackBrightnessText = 424;
constexpr int kBackSchemeText = 422;
// The colour schemes of the visualizer, by number (texts 430 ..).
constexpr int kSchemeFirstText = 430;
// The labels of the option grid's rows.
constexpr int kOptionTexts[LightingPage::kOptionRows] = {460, 461, 462, 463, 464, 465};
// How often the level is read and sent (ms); 33 is the capture's own.
constexpr int kIntervals[] = {16, 33, 50, 100};
constexpr int kDefaultInterval = 33;
// The amplitude slider shows the layer's input gain / 5.
constexpr int kAmplitudeUnit = 5;
constexpr int kAmplitudeMax = 100;
constexpr int kBackBrightnessMax = 100;
constexpr const char16_t* kDirectionImages[4] = {u"btn_direction_left.png", u"btn_direction_right.png",
                                                 u"btn_direction_top.png", u"btn_direction_bottom.png"};
constexpr int kChannelMax = 255;
// The mode that plays its own light show: seeded without speed, direction
// and colour index.
constexpr int kLightShowMode = 9;

int Byte(COLORREF colour, int index) {
    return static_cast<int>((colour >> (8 * index)) & 0xFFu);
}

COLORREF FromBytes(int red, int green, int blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}

// The slider's value by notification: CN_POS_CHANGED carries it, a release
// (CN_CLICKED) is read from the slider.
int SliderValue(const MSlider* slider, const ControlEvent& e) {
    if (e.code == CN_POS_CHANGED) return static_cast<int>(e.wParam);
    return slider ? slider->GetProgress() : 0;
}

// The language text id a row's name holds (decimal text); 0 when it is not
// one.
int TextId(const CString& name) {
    int id = 0;
    for (const char c : name.ToUtf8()) {
        if (c < '0' || c > '9' || id > 100000) return 0;
        id = id * 10 + (c - '0');
    }
    return id;
}

void Show(MControl* control, bool visible) {
    if (control) control->SetVisible(visible ? 1 : 0);
}

}  // namespace

KeyboardPicture* LightingPage::Picture(int pageBit) {
    return pageBit == PageFlag() ? m_adapter.get() : nullptr;
}

void LightingPage::InitUI(MTabLayout& container) {
    auto make = [&](const char16_t* cls, unsigned id, bool area) {
        return dlgparts::Make(m_dlg, &container, cls, id, CRect(), CString(), area);
    };
    auto text = [&](unsigned id, int textId) {
        return dlgparts::MakeText(m_dlg, &container, id, CRect(), dlgparts::Text(textId));
    };
    auto slider = [&](unsigned id) {
        auto* s = dynamic_cast<MSlider*>(make(u"MSlider", id, false));
        if (s) {
            s->SetImage(u"img_slider_back.png", 2);
            s->SetThumbImage(u"img_thumb.png");
        }
        return s;
    };
    m_listArea = make(u"CArea", kListAreaId, true);
    m_list = dynamic_cast<DListBox*>(make(u"DListBox", kModeListId, false));
    // The effect's mark: frame 0 for a row, frame 1 for the selected one.
    if (m_list) m_list->SetImage(u"icon\\icon_circle.png", 2);
    m_picture = dynamic_cast<KeyboardCtrl*>(make(u"KeyboardCtrl", kPictureId, false));
    if (m_picture) {
        m_picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
        // The preview takes the window's animation ticks (which run only
        // while it moves on screen).
        m_picture->SetRunTimer(1);
        m_adapter = std::make_unique<PictureAdapter>(*m_picture);
    }
    m_band = make(u"CArea", kBandId, true);
    m_brightnessLabel = text(kBrightnessLabelId, kBrightnessText);
    m_brightness = slider(kBrightnessId);
    m_speedLabel = text(kSpeedLabelId, kSpeedText);
    m_speed = slider(kSpeedId);
    m_directionLabel = text(kDirectionLabelId, kDirectionText);
    for (unsigned i = 0; i < 4; ++i) {
        auto* r = dynamic_cast<CRadioButton*>(make(u"CRadioButton", kDirectionA1Id + i, false));
        if (r) {
            r->SetImage(kDirectionImages[i], 8);
            r->SetGroupName(i < 2 ? u"light-direction-a" : u"light-direction-b");
            r->SetTooltip(dlgparts::Text(kDirectionTips[i]).c_str());
        }
        m_directions[i] = r;
    }
    m_colourLabel = text(kColourLabelId, kColourText);
    m_colourful = dynamic_cast<CCheckButton*>(dlgparts::Make(m_dlg, &container, u"CCheckButton", kColourfulId, CRect(),
                                                             dlgparts::Text(kColourfulText), false));
    if (m_colourful) m_colourful->SetImage(u"btn_checkbox.png", 8);
    m_caption = text(kCaptionId, kCustomCaptionText);
    for (unsigned g = 0; g < 2; ++g) {
        m_paletteLabels[g] = text(g == 0 ? kPaletteLabel1Id : kPaletteLabel2Id, kPaletteText);
        for (unsigned i = 0; i < 8; ++i) {
            auto* b =
                dynamic_cast<CColorButton*>(make(u"CColorButton", (g == 0 ? kPalette1Id : kPalette2Id) + i, false));
            if (!b) continue;
            b->SetGroupName(g == 0 ? u"light-palette-1" : u"light-palette-2");
            if (i == 0)
                b->SetImage(u"btn_colorful.png", 1);
            else
                b->SetColor(kPresetColours[i]);
            m_palettes[g][i] = b;
        }
    }
    m_area = dynamic_cast<MComboBox*>(make(u"MComboBox", kAreaId, false));
    if (m_area) {
        m_area->SetImage(u"img_combobox.png", 4);
        for (int i = 1; i <= kAreaCount; ++i)
            m_area->AddItem(m_dlg.FormatText(kAreaText, CString::FromUtf8(std::to_string(i))).c_str(), i - 1);
        m_area->SetCurSel(0);
    }
    m_colourButton = dynamic_cast<CColorButton*>(make(u"CColorButton", kColourButtonId, false));
    if (m_colourButton) m_colourButton->SetGroupName(u"light-colour");
    m_wheel = dynamic_cast<CirclePalette*>(make(u"CirclePalette", kWheelId, false));
    if (m_wheel) m_wheel->SetImage(u"img_circlepalette.png", 1);
    m_musicModeLabel = text(kMusicModeLabelId, kMusicModeText);
    m_musicModes = dynamic_cast<MComboBox*>(make(u"MComboBox", kMusicModeId, false));
    if (m_musicModes) {
        m_musicModes->SetImage(u"img_combobox.png", 4);
        for (int i = 0; i < 4; ++i)
            m_musicModes->AddItem(dlgparts::Text(kMusicModeTexts[static_cast<size_t>(i)]).c_str(), i);
        m_musicModes->SetCurSel(0);
    }
    m_gainLabel = text(kGainLabelId, kGainText);
    m_gain = slider(kGainId);
    if (m_gain) {
        m_gain->SetMaxProgress(kGainMax);
        m_gain->SetProgress(kGainUnit);
    }
    auto combo = [&](unsigned id) {
        auto* c = dynamic_cast<MComboBox*>(make(u"MComboBox", id, false));
        if (c) c->SetImage(u"img_combobox.png", 4);
        return c;
    };
    m_intervalLabel = text(kIntervalLabelId, kIntervalText);
    m_interval = combo(kIntervalId);
    if (m_interval) {
        for (const int ms : kIntervals) m_interval->AddItem(CString::FromUtf8(std::to_string(ms) + " ms").c_str(), ms);
        m_interval->SelectData(kDefaultInterval);
    }
    m_amplitudeLabel = text(kAmplitudeLabelId, kAmplitudeText);
    m_amplitude = slider(kAmplitudeId);
    if (m_amplitude) m_amplitude->SetMaxProgress(kAmplitudeMax);
    m_backBrightnessLabel = text(kBackBrightnessLabelId, kBackBrightnessText);
    m_backBrightness = slider(kBackBrightnessId);
    if (m_backBrightness) m_backBrightness->SetMaxProgress(kBackBrightnessMax);
    m_barSchemeLabel = text(kBarSchemeLabelId, kBarSchemeText);
    m_barScheme = combo(kBarSchemeId);
    m_backSchemeLabel = text(kBackSchemeLabelId, kBackSchemeText);
    m_backScheme = combo(kBackSchemeId);
    for (MComboBox* schemes : {m_barScheme, m_backScheme}) {
        if (!schemes) continue;
        for (int i = 0; i < Visualizer::kSchemeCount; ++i)
            schemes->AddItem(dlgparts::Text(kSchemeFirstText + i).c_str(), i);
        schemes->SetCurSel(0);
    }
    for (unsigned r = 0; r < kOptionRows; ++r) {
        m_optionLabels[r] = text(kOptionLabelId + 8 * r, kOptionTexts[r]);
        for (unsigned i = 0; i < kOptionsPerRow; ++i) {
            auto* b = dynamic_cast<CColorButton*>(make(u"CColorButton", kOptionId + 8 * r + i, false));
            if (!b) continue;
            // One group per row; the option's value as a step from dim to
            // bright, so the row reads as a scale.
            const std::u16string group = u"light-option-" + std::u16string(1, static_cast<char16_t>(u'1' + r));
            b->SetGroupName(group.c_str());
            const auto grey = static_cast<COLORREF>(0x30 + i * 0x20);
            b->SetColor(grey | (grey << 8) | (grey << 16));
            m_options[r][i] = b;
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        m_channelLabels[i] = text(kRedLabelId + i, kChannelTexts[i]);
        m_channels[i] = slider(kRedId + i);
        if (m_channels[i]) m_channels[i]->SetMaxProgress(kChannelMax);
        // The toolkit's edit field when it has one, else its text entry.
        auto* edit = dynamic_cast<MTextEntry*>(make(u"MEdit", kRedEditId + i, false));
        if (!edit) edit = dynamic_cast<MTextEntry*>(make(u"MTextEntry", kRedEditId + i, false));
        if (edit) {
            edit->SetImage(u"img_edit.png", 4);
            edit->SetMaxLength(4);
        }
        m_channelEdits[i] = edit;
    }
    // Nothing of the band shows before a mode does.
    ShowEditors(LightRecord{});
}

void LightingPage::UISize(const CRect& client) {
    m_client = client;
    const int w = client.Width();
    const int h = client.Height();
    if (m_listArea) m_listArea->SetRect(CRect(80, 50, 320, h - 1));
    if (m_list) m_list->SetRect(CRect(80, 50, 320, h - 1));
    if (m_band) m_band->SetRect(CRect(330, h - 280, w - 10, h - 1));
    PlaceEditors();
}

void LightingPage::PlaceEditors() {
    if (m_client.IsRectEmpty()) return;
    const int h = m_client.Height();
    // Two columns in the band: the effect's own parameters on the left, the
    // colour on the right; labels 160 wide, sliders 240.
    const int top = h - 260;
    const int left = 350;
    const int right = 780;
    auto row = [&](int x, int index, MControl* label, MControl* control) {
        const int y = top + index * 40;
        // The colour column is narrower: it shares the band with the wheel.
        const int labelWidth = x == right ? 80 : 160;
        const int sliderWidth = x == right ? 200 : 240;
        if (label) label->SetRect(CRect(x, y, x + labelWidth, y + 30));
        if (control) control->SetRect(CRect(x + labelWidth, y + 5, x + labelWidth + sliderWidth, y + 25));
    };
    row(left, 0, m_brightnessLabel, m_brightness);
    row(left, 1, m_speedLabel, m_speed);
    row(left, 2, m_directionLabel, nullptr);
    // The music gain takes the brightness's place (music modes have none).
    row(left, 0, m_gainLabel, m_gain);
    row(left, 1, m_musicModeLabel, nullptr);
    if (m_musicModes) m_musicModes->SetRect(CRect(left + 160, top + 40, left + 360, top + 78));
    row(left, 2, m_intervalLabel, nullptr);
    if (m_interval) m_interval->SetRect(CRect(left + 160, top + 80, left + 360, top + 118));
    // The first family's music controls, in the same column.
    row(left, 0, m_amplitudeLabel, m_amplitude);
    row(left, 1, m_backBrightnessLabel, m_backBrightness);
    row(left, 2, m_barSchemeLabel, nullptr);
    if (m_barScheme) m_barScheme->SetRect(CRect(left + 160, top + 80, left + 400, top + 118));
    row(left, 3, m_backSchemeLabel, nullptr);
    if (m_backScheme) m_backScheme->SetRect(CRect(left + 160, top + 120, left + 400, top + 158));
    // The option grid in the colour column (a mode with the grid has no
    // colour editors).
    for (int r = 0; r < kOptionRows; ++r) {
        const auto index = static_cast<size_t>(r);
        const int y = top + r * 36;
        if (m_optionLabels[index]) m_optionLabels[index]->SetRect(CRect(right, y, right + 120, y + 30));
        for (int i = 0; i < kOptionsPerRow; ++i) {
            const int x = right + 120 + i * 36;
            if (m_options[index][static_cast<size_t>(i)])
                m_options[index][static_cast<size_t>(i)]->SetRect(CRect(x, y, x + 30, y + 30));
        }
    }
    for (int i = 0; i < 4; ++i) {
        const int x = left + 160 + (i % 2) * 50;
        if (m_directions[i]) m_directions[i]->SetRect(CRect(x, top + 80, x + 30, top + 110));
    }
    if (m_colourLabel) m_colourLabel->SetRect(CRect(right, top, right + 80, top + 30));
    if (m_colourButton) m_colourButton->SetRect(CRect(right + 80, top, right + 110, top + 30));
    if (m_colourful) m_colourful->SetRect(CRect(right + 130, top, right + 290, top + 30));
    if (m_wheel) m_wheel->SetRect(CRect(right + 350, top, right + 490, top + 140));
    // The palette rows under the effect's parameters, and the custom
    // areas in the same place (the custom mode has no palette).
    for (int g = 0; g < 2; ++g) {
        const int y = top + 120 + g * 40;
        const auto group = static_cast<size_t>(g);
        if (m_paletteLabels[group]) m_paletteLabels[group]->SetRect(CRect(left, y, left + 160, y + 30));
        for (int i = 0; i < 8; ++i) {
            const int x = left + 160 + i * 36;
            if (m_palettes[group][static_cast<size_t>(i)])
                m_palettes[group][static_cast<size_t>(i)]->SetRect(CRect(x, y, x + 30, y + 30));
        }
    }
    if (m_area) m_area->SetRect(CRect(left, top + 120, left + 200, top + 158));
    for (int i = 0; i < 3; ++i) {
        const auto index = static_cast<size_t>(i);
        row(right, i + 1, m_channelLabels[index], m_channels[index]);
        const int y = top + (i + 1) * 40;
        if (m_channelEdits[index]) m_channelEdits[index]->SetRect(CRect(right + 290, y, right + 340, y + 30));
    }
    if (m_caption) m_caption->SetRect(CRect(left, top + 210, m_client.Width() - 30, top + 240));
}

void LightingPage::ReloadTexts() {
    auto title = [](MControlFont* control, int textId) {
        if (control) control->SetTitle(dlgparts::Text(textId).c_str());
    };
    title(m_brightnessLabel, kBrightnessText);
    title(m_speedLabel, kSpeedText);
    title(m_directionLabel, kDirectionText);
    title(m_colourLabel, kColourText);
    title(m_gainLabel, kGainText);
    title(m_musicModeLabel, kMusicModeText);
    title(m_intervalLabel, kIntervalText);
    title(m_amplitudeLabel, kAmplitudeText);
    title(m_barSchemeLabel, kBarSchemeText);
    title(m_backBrightnessLabel, kBackBrightnessText);
    title(m_backSchemeLabel, kBackSchemeText);
    for (MComboBox* schemes : {m_barScheme, m_backScheme})
        if (schemes)
            for (int i = 0; i < Visualizer::kSchemeCount; ++i)
                schemes->SetItemText(i, dlgparts::Text(kSchemeFirstText + i));
    for (size_t r = 0; r < kOptionRows; ++r) title(m_optionLabels[r], kOptionTexts[r]);
    if (m_musicModes)
        for (int i = 0; i < 4; ++i)
            m_musicModes->SetItemText(i, dlgparts::Text(kMusicModeTexts[static_cast<size_t>(i)]));
    for (size_t g = 0; g < 2; ++g) title(m_paletteLabels[g], kPaletteText);
    if (m_area)
        for (int i = 0; i < kAreaCount; ++i)
            m_area->SetItemText(i, m_dlg.FormatText(kAreaText, CString::FromUtf8(std::to_string(i + 1))));
    if (m_colourful) m_colourful->SetTitle(dlgparts::Text(kColourfulText).c_str());
    for (size_t i = 0; i < 3; ++i) title(m_channelLabels[i], kChannelTexts[i]);
    for (size_t i = 0; i < 4; ++i)
        if (m_directions[i]) m_directions[i]->SetTooltip(dlgparts::Text(kDirectionTips[i]).c_str());
    // The mode names are language texts too.
    if (m_list) {
        std::vector<LightRecord> rows;
        m_dlg.Store().ListLights(m_dlg.m_profile, rows);
        for (const LightRecord& row : rows) {
            const int index = m_list->FindItemData(row.mode);
            if (index >= 0) m_list->ModifyItemString(index, dlgparts::Text(TextId(row.name)).c_str());
        }
    }
    LightRecord row;
    if (ReadRow(row)) ShowEditors(row);
}

// --- rows, seeding, reload ---

void LightingPage::SeedDefaultLights(int profile, const KeyboardDefinition& definition) {
    DataStore& store = m_dlg.Store();
    if (profile <= 0 || store.CountLights(profile) > 0) return;
    LightRecord seed;
    seed.profile = profile;
    seed.brightness = definition.defaultBrightness;
    seed.speed = definition.defaultSpeed;
    seed.direction = device::IsSecondFamily(definition.deviceType) ? 2 : 0;
    seed.colorful = 1;
    seed.colorIndex = 0;
    seed.colorValue = 255;
    // All the rows or none: a profile is never left with half its modes.
    DataStore::Transaction transaction(store);
    for (const LightModeInfo& info : definition.lightModes) {
        LightRecord row = seed;
        row.name = info.name;
        row.mode = info.mode;
        row.configFunc = info.attribute;
        if (info.mode == kLightShowMode) row.speed = row.direction = row.colorIndex = 0;
        if (store.AddLight(row) <= 0) return;
    }
    store.SetActiveLight(profile, definition.defaultMode);
    transaction.Commit();
}

void LightingPage::ReloadLighting() {
    const KeyboardDefinition definition = m_dlg.Catalogue().Definition();
    const int profile = m_dlg.m_profile;
    SeedDefaultLights(profile, definition);
    m_profileShown = profile;
    if (!m_list) return;
    m_list->DeleteAllItems();
    std::vector<LightRecord> rows;
    m_dlg.Store().ListLights(profile, rows);
    for (const LightRecord& row : rows) m_list->AddString(dlgparts::Text(TextId(row.name)).c_str(), row.mode, 0);
    m_list->SetCurData(m_dlg.Store().GetActiveLightMode(profile));
    ShowLightMode();
}

void LightingPage::OnProfileSwitched() {
    ReloadLighting();
    // Another profile may have another mode: the first family gets the mode
    // form again.
    m_modeParameters = false;
    QueueLightWrite();
}

bool LightingPage::ReadRow(LightRecord& row) {
    return m_mode != 0 && m_dlg.Store().GetLight(m_dlg.m_profile, m_mode, row);
}

void LightingPage::WriteRow(const LightRecord& row) {
    m_dlg.Store().UpdateLight(m_dlg.m_profile, m_mode, row);
    m_rowGeneration.fetch_add(1);
}

bool LightingPage::ShowLightMode() {
    if (!m_list) return false;
    const int mode = static_cast<int>(m_list->GetCurData());
    LightRecord row;
    // A mode without its row changes nothing on the page.
    if (mode == 0 || !m_dlg.Store().GetLight(m_dlg.m_profile, mode, row)) return false;
    m_mode = mode;
    m_bits = row.configFunc;
    m_dlg.Store().SetActiveLight(m_dlg.m_profile, mode);
    if (m_picture) {
        m_picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeLight);
        m_picture->EnableFrameSelect(0);
    }
    ShowSpeedPreview(row);
    ShowEditors(row);
    if (m_bits & kBitCustom) ShowCustomMode(row);
    if ((m_bits & (kBitMusic | kBitScreen)) && m_picture) m_picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeMusic);
    UpdateLive();
    UpdatePreviewAnimation();
    eventlog::Write("light-mode-shown", mode);
    return true;
}

void LightingPage::ShowEditors(const LightRecord& row) {
    const int bits = row.configFunc;
    m_settingEditors = true;
    const bool second = device::IsSecondFamily(m_dlg.m_deviceType);
    Show(m_brightnessLabel, bits & kBitBrightness);
    Show(m_brightness, bits & kBitBrightness);
    const KeyboardDefinition definition = m_dlg.Catalogue().Definition();
    if (m_brightness) {
        m_brightness->SetMaxProgress(std::max(definition.brightnessMax, 1));
        m_brightness->SetProgress(row.brightness);
    }
    Show(m_speedLabel, bits & kBitSpeed);
    Show(m_speed, bits & kBitSpeed);
    if (m_speed) {
        m_speed->SetMaxProgress(std::max(definition.speedMax, 1));
        m_speed->SetProgress(row.speed);
    }
    const bool pairA = (bits & kBitDirectionA) != 0;
    const bool pairB = (bits & kBitDirectionB) != 0;
    Show(m_directionLabel, pairA || pairB);
    // The first option is the one whose stored value the family gives it.
    const int firstValue = second ? 1 : 0;
    for (size_t i = 0; i < 4; ++i) {
        const bool shown = i < 2 ? pairA : pairB;
        Show(m_directions[i], shown);
        if (m_directions[i] && shown)
            m_directions[i]->SetCheck(((i % 2) == 0) == (row.direction == firstValue) ? 1 : 0);
    }
    const bool colour = (bits & (kBitColour | kBitColourSliders)) != 0;
    Show(m_colourLabel, colour);
    Show(m_colourful, bits & kBitColour);
    if (m_colourful) m_colourful->SetCheck(row.colorful != 0 ? 1 : 0);
    for (size_t i = 0; i < 3; ++i) {
        Show(m_channelLabels[i], bits & kBitColourSliders);
        Show(m_channels[i], bits & kBitColourSliders);
        Show(m_channelEdits[i], bits & kBitColourSliders);
    }
    SetColourEditors(static_cast<COLORREF>(row.colorful != 0 ? 255 : row.colorValue));
    for (size_t g = 0; g < 2; ++g) {
        const bool shown = (bits & (g == 0 ? kBitPalette1 : kBitPalette2)) != 0;
        Show(m_paletteLabels[g], shown);
        for (size_t i = 0; i < 8; ++i) {
            Show(m_palettes[g][i], shown);
            if (m_palettes[g][i] && shown) m_palettes[g][i]->SetCheck(static_cast<int>(i) == row.colorIndex ? 1 : 0);
        }
    }
    Show(m_area, bits & kBitCustom);
    Show(m_colourButton, bits & kBitColour);
    Show(m_wheel, bits & kBitColourSliders);
    Show(m_gainLabel, (bits & kBitMusic) && second);
    Show(m_musicModeLabel, (bits & kBitMusic) && second);
    Show(m_musicModes, (bits & kBitMusic) && second);
    Show(m_gain, (bits & kBitMusic) && second);
    Show(m_intervalLabel, (bits & kBitMusic) && second);
    Show(m_interval, (bits & kBitMusic) && second);
    const bool firstMusic = (bits & kBitMusic) && !second;
    for (MControl* control :
         std::initializer_list<MControl*>{m_amplitudeLabel, m_amplitude, m_barSchemeLabel, m_barScheme,
                                          m_backBrightnessLabel, m_backBrightness, m_backSchemeLabel, m_backScheme})
        Show(control, firstMusic);
    ShowOptionGrid(row, (bits & kBitOptionGrid) != 0);
    const int caption = (bits & kBitCustom)   ? kCustomCaptionText
                        : (bits & kBitMusic)  ? kMusicCaptionText
                        : (bits & kBitScreen) ? kScreenCaptionText
                                              : 0;
    Show(m_caption, caption != 0);
    if (m_caption && caption != 0) m_caption->SetTitle(dlgparts::Text(caption).c_str());
    // A music or screen mode shown again says at once what its source last
    // said.
    if ((bits & kBitMusic) && m_captureText.load() != 0 && m_caption)
        m_caption->SetTitle(dlgparts::Text(m_captureText.load()).c_str());
    if (!(bits & kBitMusic) && (bits & kBitScreen) && m_screenText.load() != 0 && m_caption)
        m_caption->SetTitle(dlgparts::Text(m_screenText.load()).c_str());
    m_settingEditors = false;
}

void LightingPage::ShowSpeedPreview(const LightRecord& row) {
    if (!m_picture) return;
    const std::vector<KEY_INFO*> keys = m_picture->GetKeyItems();
    if (!(row.configFunc & kBitSpeed) || keys.empty()) {
        // Every key fully lit, nothing animates.
        m_picture->SetLightModeData(nullptr, 0);
        return;
    }
    // A band of light that sweeps over the keys in the effect's direction,
    // one step per frame, as quick as the speed asks (in fewer steps for the
    // quick speeds, kPreviewStepTicks). It enters before the first key and
    // leaves after the last, so it never lights both ends at once: the keys
    // a step changes stay one narrow strip of the picture.
    const int bits = row.configFunc;
    const bool vertical = (bits & kBitDirectionB) && !(bits & kBitDirectionA);
    const int firstValue = device::IsSecondFamily(m_dlg.m_deviceType) ? 1 : 0;
    // The band moves the way the checked arrow points: the first option
    // (left, or up) sweeps towards the start of the keyboard.
    const bool reversed = (bits & (kBitDirectionA | kBitDirectionB)) && row.direction == firstValue;
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    std::vector<int> places;
    places.reserve(keys.size());
    for (const KEY_INFO* key : keys) {
        const int place = vertical ? (key->rect.top + key->rect.bottom) / 2 : (key->rect.left + key->rect.right) / 2;
        places.push_back(place);
        lowest = std::min(lowest, place);
        highest = std::max(highest, place);
    }
    const double span = std::max(highest - lowest, 1);
    m_picture->SetLightSpeed(row.speed);
    int count = kPreviewFrames;
    if (const int ticks = m_picture->GetTickDivisor(); ticks < kPreviewStepTicks) {
        count = std::max(kPreviewFrames * std::max(ticks, 1) / kPreviewStepTicks, 2);
        m_picture->SetLightSpeed(kPreviewStepSpeed);
    }
    std::vector<unsigned char> frames(static_cast<size_t>(count) * keys.size());
    for (int f = 0; f < count; ++f) {
        const double centre = -kPreviewBand / 2 + (1.0 + kPreviewBand) * f / count;
        for (size_t k = 0; k < keys.size(); ++k) {
            double phase = (places[k] - lowest) / span;
            if (reversed) phase = 1.0 - phase;
            const double from = (phase - centre) / kPreviewBand;  // -0.5 .. 0.5 inside the band
            const double lit = std::abs(from) < 0.5 ? 0.5 + 0.5 * std::cos(2.0 * kPi * from) : 0.0;
            frames[static_cast<size_t>(f) * keys.size() + k] =
                static_cast<unsigned char>(kPreviewDimmest + (255 - kPreviewDimmest) * lit);
        }
    }
    m_picture->SetLightModeData(frames.data(), static_cast<int>(frames.size()));
}

void LightingPage::UpdatePreviewAnimation() {
    // The window's animation timer runs only while the preview is seen.
    const bool animate =
        m_shown && m_picture && m_picture->GetFrameCount() > 0 && !(m_bits & (kBitCustom | kBitMusic | kBitScreen));
    if (animate == m_previewAnimating) return;
    m_previewAnimating = animate;
    if (animate)
        m_dlg.AnimationStarted();
    else
        m_dlg.AnimationStopped();
}

void LightingPage::ShowOptionGrid(const LightRecord& row, bool shown) {
    // Which option of each row is checked: the 4-bit part it sets.
    const int parts[kOptionRows] = {row.speed & 0x0F,      row.direction & 0x0F,         (row.direction >> 4) & 0x0F,
                                    row.colorIndex & 0x0F, (row.colorIndex >> 4) & 0x0F, (row.speed >> 4) & 0x0F};
    for (size_t r = 0; r < kOptionRows; ++r) {
        Show(m_optionLabels[r], shown);
        for (size_t i = 0; i < kOptionsPerRow; ++i) {
            Show(m_options[r][i], shown);
            if (m_options[r][i] && shown) m_options[r][i]->SetCheck(static_cast<int>(i) == parts[r] ? 1 : 0);
        }
    }
}

void LightingPage::SetColourEditors(COLORREF colour) {
    const bool loading = m_settingEditors;
    m_settingEditors = true;
    for (size_t i = 0; i < 3; ++i) {
        const int value = Byte(colour, static_cast<int>(i));
        if (m_channels[i]) m_channels[i]->SetProgress(value);
        if (m_channelEdits[i]) m_channelEdits[i]->SetText(CString::FromUtf8(std::to_string(value)));
    }
    if (m_colourButton) m_colourButton->SetColor(colour);
    m_settingEditors = loading;
}

void LightingPage::ShowCustomMode(const LightRecord& row) {
    if (!m_picture) return;
    if (m_area) m_area->SetCurSel(0);
    m_picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeUserLight);
    m_picture->EnableFrameSelect(1);
    m_picture->SetLightModeColor(0, 0);
    std::vector<KeyLightRecord> keys;
    m_dlg.Store().ListKeyLights(kCustomLightId, keys);
    for (const KeyLightRecord& key : keys)
        m_picture->SetKeyColor(static_cast<DWORD>(key.keyCode), static_cast<COLORREF>(key.keyRgb));
    const auto colour = static_cast<COLORREF>(row.colorful != 0 ? 255 : row.colorValue);
    m_picture->SetCustomColor(colour);
    m_picture->UpdateControl(1, 0);
}

// --- handlers ---

std::vector<ControlRow> LightingPage::ControlRows() {
    return {
        {5, kPictureId, kPictureId, kAnyCode, [this](const ControlEvent& e) { return OnPicture(e); }},
        {6, kWheelId, kWheelId, CN_COLOR_CHANGED,
         [this](const ControlEvent& e) {
             const auto colour = static_cast<COLORREF>(e.lParam);
             SetColourEditors(colour);
             OnColourChanged(colour);
             return 1L;
         }},
        {7, kRedEditId, kRedEditId + 2, CN_TEXT_CHANGED, [this](const ControlEvent& e) { return OnColourText(e); }},
        {10, kModeListId, kModeListId, kAnyCode, [this](const ControlEvent& e) { return OnModeList(e); }},
        // A slider drag reports every step: each one is written.
        {10, kBrightnessId, kBrightnessId, CN_POS_CHANGED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {10, kSpeedId, kSpeedId, CN_POS_CHANGED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {10, kRedId, kRedId + 2, CN_POS_CHANGED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {10, kGainId, kGainId, CN_POS_CHANGED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {17, kBrightnessId, kRedId + 2, CN_CLICKED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {17, kMusicModeId, kGainId, CN_CLICKED, [this](const ControlEvent& e) { return OnEditor(e); }},
        {10, kAmplitudeId, kAmplitudeId, CN_POS_CHANGED, [this](const ControlEvent& e) { return OnMusicControl(e); }},
        {10, kBackBrightnessId, kBackBrightnessId, CN_POS_CHANGED,
         [this](const ControlEvent& e) { return OnMusicControl(e); }},
        {17, kIntervalId, kBackSchemeId, CN_CLICKED, [this](const ControlEvent& e) { return OnMusicControl(e); }},
        {17, kOptionId, kOptionId + 8 * kOptionRows - 2, CN_CLICKED,
         [this](const ControlEvent& e) { return OnOption(e.ctrlId); }},
    };
}

bool LightingPage::PickMode(int mode) {
    if (!m_list) return false;
    const int row = m_list->FindItemData(mode);
    if (row < 0) return false;
    m_list->SetCurSel(row);
    return OnModeList({kModeListId, CN_CLICKED, static_cast<unsigned>(row), 0}) != 0;
}

long LightingPage::OnModeList(const ControlEvent& e) {
    if (e.code != CN_CLICKED) return 1;
    if (!ShowLightMode()) return 0;
    if (m_bits & kBitCustom) {
        m_modeParameters = false;
        QueueLightWrite();
    } else if (m_bits & (kBitMusic | kBitScreen)) {
        // The music and screen modes are drawn by the program: nothing is
        // written to the board's lighting. The second family's level goes
        // out with the music-mode list's effect and the interval chosen.
        if ((m_bits & kBitMusic) && device::IsSecondFamily(m_dlg.m_deviceType)) {
            if (m_musicModes) m_musicMode = static_cast<int>(m_musicModes->GetCurData());
            if (m_gain) m_gainPercent = m_gain->GetProgress() * 100 / kGainUnit;
            // The capture runs by now (ShowLightMode): it polls as the list says.
            OnMusicControl({kIntervalId, CN_CLICKED, 0, 0});
        }
    } else {
        m_modeParameters = false;
        QueueLightWrite();
    }
    return 1;
}

long LightingPage::OnEditor(const ControlEvent& e) {
    if (m_settingEditors) return 1;
    const unsigned id = e.ctrlId;
    if (id == kAreaId) {
        if (m_area) SelectCustomAreaPreview(m_area->GetCurSel());
        return 1;
    }
    if (id == kMusicModeId) {
        if (m_musicModes) m_musicMode = static_cast<int>(m_musicModes->GetCurData());
        return 1;
    }
    if (id == kGainId) {
        // The gain of the level sent to the board; nothing is stored.
        m_gainPercent = SliderValue(m_gain, e) * 100 / kGainUnit;
        return 1;
    }
    LightRecord row;
    if (!ReadRow(row)) return 1;
    const bool second = device::IsSecondFamily(m_dlg.m_deviceType);
    if (id == kBrightnessId) {
        row.brightness = SliderValue(m_brightness, e);
    } else if (id == kSpeedId) {
        row.speed = SliderValue(m_speed, e);
        ShowSpeedPreview(row);
    } else if (id >= kDirectionA1Id && id <= kDirectionB2Id) {
        const bool first = ((id - kDirectionA1Id) % 2) == 0;
        row.direction = second ? (first ? 1 : 2) : (first ? 0 : 1);
        ShowSpeedPreview(row);
    } else if (id >= kPalette1Id && id < kPalette1Id + 8) {
        row.colorIndex = static_cast<int>(id - kPalette1Id);
    } else if (id >= kPalette2Id && id < kPalette2Id + 8) {
        row.colorIndex = static_cast<int>(id - kPalette2Id);
    } else if (id == kColourfulId) {
        row.colorful = m_colourful && m_colourful->GetCheck() ? 1 : 0;
        if (row.colorful == 0) row.colorValue = 255;
        SetColourEditors(static_cast<COLORREF>(row.colorful != 0 ? 255 : row.colorValue));
    } else if (id >= kRedId && id <= kRedId + 2) {
        const auto index = static_cast<size_t>(id - kRedId);
        const int value = SliderValue(m_channels[index], e);
        if (m_channelEdits[index]) {
            const bool loading = m_settingEditors;
            m_settingEditors = true;
            m_channelEdits[index]->SetText(CString::FromUtf8(std::to_string(value)));
            m_settingEditors = loading;
        }
        OnColourChanged(SliderColour());
        return 1;
    } else {
        return 1;
    }
    // The value a released slider leaves is on its way: a light write that
    // reports the row generation this store makes (or a later one) carries
    // it. Written first, so that write's line comes after this one.
    if (e.code == CN_CLICKED && (id == kBrightnessId || id == kSpeedId))
        eventlog::Write("slider-released", m_rowGeneration.load() + 1);
    WriteRow(row);
    QueueLightWrite();
    return 1;
}

long LightingPage::OnOption(unsigned id) {
    if (m_settingEditors || !(m_bits & kBitOptionGrid)) return 1;
    const unsigned offset = id - kOptionId;
    const int rowIndex = static_cast<int>(offset / 8);
    const int value = static_cast<int>(offset % 8);
    // The eighth id of each row is the next row's label.
    if (rowIndex >= kOptionRows || value >= kOptionsPerRow) return 1;
    LightRecord row;
    if (!ReadRow(row)) return 1;
    // Rows in pairs, low part then high part: speed, direction, colour
    // index; the last row is the speed's high part again (the first row
    // sets its low part, which no other row would reach).
    switch (rowIndex) {
        case 0:  // speed, low part
            row.speed = (row.speed & 0xF0) | value;
            break;
        case 5:  // speed, high part
            row.speed = (value << 4) | (row.speed & 0x0F);
            break;
        case 1:  // direction, low part
            row.direction = (row.direction & 0xF0) | value;
            break;
        case 2:  // direction, high part
            row.direction = (value << 4) | (row.direction & 0x0F);
            break;
        case 3:  // colour index, low part
            row.colorIndex = (row.colorIndex & 0xF0) | value;
            break;
        default:  // colour index, high part
            row.colorIndex = (value << 4) | (row.colorIndex & 0x0F);
            break;
    }
    WriteRow(row);
    // The other row that sets the same part shows the new value too.
    ShowOptionGrid(row, true);
    QueueLightWrite();
    return 1;
}

long LightingPage::OnColourText(const ControlEvent& e) {
    if (m_settingEditors) return 1;
    const auto index = static_cast<size_t>(e.ctrlId - kRedEditId);
    MTextEntry* edit = m_channelEdits[index];
    if (!edit) return 1;
    const std::string typed = edit->GetText().ToUtf8();
    if (typed.empty()) return 1;
    int value = 0;
    bool digits = true;
    for (const char c : typed) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        value = std::min(value * 10 + (c - '0'), 10000);
    }
    const int clamped = digits ? std::clamp(value, 0, kChannelMax) : 0;
    // A value out of range (or not a number) is rewritten to the one used.
    if (!digits || clamped != value || typed != std::to_string(clamped)) {
        m_settingEditors = true;
        edit->SetText(CString::FromUtf8(std::to_string(clamped)));
        m_settingEditors = false;
    }
    if (m_channels[index]) {
        m_settingEditors = true;
        m_channels[index]->SetProgress(clamped);
        m_settingEditors = false;
    }
    OnColourChanged(SliderColour());
    return 1;
}

COLORREF LightingPage::SliderColour() const {
    int bytes[3] = {};
    for (size_t i = 0; i < 3; ++i) bytes[i] = m_channels[i] ? m_channels[i]->GetProgress() : 0;
    return FromBytes(bytes[0], bytes[1], bytes[2]);
}

void LightingPage::OnColourChanged(COLORREF colour) {
    // A colour of its own ends the colourful look.
    if (m_colourful && m_colourful->GetCheck()) {
        m_settingEditors = true;
        m_colourful->SetCheck(0);
        m_settingEditors = false;
    }
    if (m_bits & kBitCustom) {
        SetPaintColour(colour);
        return;
    }
    LightRecord row;
    if (!ReadRow(row)) return;
    row.colorValue = static_cast<int>(colour);
    row.colorful = 0;
    WriteRow(row);
    QueueLightWrite();
}

void LightingPage::SetPaintColour(COLORREF colour) {
    if (m_picture) m_picture->SetCustomColor(colour);
    LightRecord row;
    if (!ReadRow(row)) return;
    row.colorValue = static_cast<int>(colour);
    row.colorful = 0;
    // Only the next painted key reaches the board.
    WriteRow(row);
}

long LightingPage::OnPicture(const ControlEvent& e) {
    if (!m_picture || !(m_bits & kBitCustom)) return 1;
    if (e.code != CN_CLICKED && e.code != CN_FRAME_SELECTED) return 1;
    // A rubber band paints every key it covers with the painting colour; a
    // click has toggled its key already.
    bool band = false;
    const COLORREF colour = m_picture->GetCustomColor();
    for (KEY_INFO* key : m_picture->GetKeyItems()) {
        if (!key->check) continue;
        band = true;
        m_picture->SetKeyColor(key->keyValue, colour);
    }
    if (band) {
        m_picture->ResetAllItemCheck();
        m_picture->UpdateControl(1, 0);
    } else if (e.code != CN_CLICKED || static_cast<int>(e.wParam) < 0) {
        return 1;
    }
    SaveCustomColours();
    return 1;
}

void LightingPage::SaveCustomColours() {
    if (!m_picture || !(m_bits & kBitCustom)) return;
    std::vector<KeyLightRecord> rows;
    for (KEY_INFO* key : m_picture->GetKeyItems()) {
        KeyLightRecord row;
        row.profile = m_dlg.m_profile;
        row.lightId = kCustomLightId;
        row.keyCode = static_cast<int>(key->keyValue);
        row.keyRgb = static_cast<int>(m_picture->GetKeyColor(key->keyValue));
        rows.push_back(row);
    }
    // The old set or the new one, never a mix, whatever happens meanwhile.
    if (!m_dlg.Store().ReplaceKeyLights(kCustomLightId, rows)) return;
    eventlog::Write("custom-colours-saved", static_cast<long>(rows.size()));
    const std::vector<int> queued = m_dlg.QueuedCommands();
    if (std::find(queued.begin(), queued.end(), DC_WRITE_CUSTOM_LIGHT) != queued.end()) return;
    DeviceCommand command;
    command.id = DC_WRITE_CUSTOM_LIGHT;
    m_dlg.PostDeviceCommand(std::move(command));
}

void LightingPage::SelectCustomAreaPreview(int area) {
    LightRecord row;
    if (!ReadRow(row) || !m_picture) return;
    if (!device::IsSecondFamily(m_dlg.m_deviceType)) {
        // The board's area select waits for a running sequence: the worker
        // sends it.
        DeviceCommand command;
        command.id = DC_SELECT_CUSTOM_AREA;
        command.data = area;
        m_dlg.PostDeviceCommand(std::move(command));
    }
    m_picture->SetLightModeColor(0, 0);
    std::vector<KeyLightRecord> keys;
    m_dlg.Store().ListKeyLights(kCustomLightId + area, keys);
    for (const KeyLightRecord& key : keys)
        m_picture->SetKeyColor(static_cast<DWORD>(key.keyCode), static_cast<COLORREF>(key.keyRgb));
    m_picture->UpdateControl(1, 0);
}

void LightingPage::QueueLightWrite() {
    // The write reads the row when it starts, so one that is still waiting
    // carries this change too.
    const std::vector<int> queued = m_dlg.QueuedCommands();
    if (std::find(queued.begin(), queued.end(), DC_WRITE_LIGHT) != queued.end()) return;
    DeviceCommand command;
    command.id = DC_WRITE_LIGHT;
    m_dlg.PostDeviceCommand(std::move(command));
}
