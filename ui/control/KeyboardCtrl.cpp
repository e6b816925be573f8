#include "ui/control/KeyboardCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/backend/Platform.h"
#include "ui/control/CKeyboardTips.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"
#include "ui/window/MWindow.h"

namespace {
constexpr COLORREF kDefaultKeyColor = 0x00E1FF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kMusicKeyColor = 0xFFFF00;
constexpr ARGB kBoxColor = 0xFF007ACC;
constexpr ARGB kOutlineColor = 0xFFFF7D00;
constexpr ARGB kLightOutline = 0xFF00FFFF;
constexpr ARGB kBandColor = 0xFF4CFF29;
constexpr ARGB kLabelColor = 0xFFFFFFFF;
constexpr ARGB kLabelShadow = 0xFF505050;
// The corner arcs are 12 pixels across.
constexpr double kOutlineCornerDiameter = 12.0;
constexpr double kOutlineWidth = 2.0;
constexpr int kLabelSize = 10;
// Space kept for the label above an icon, and the icon's lift from the
// key's bottom.
constexpr int kIconBand = 20;
constexpr double kBandDash = 2.0;

// Speed 0 -> 5 ticks a frame ... 3 -> 2; any other speed steps every tick.
int TicksPerFrame(int speed) {
    switch (speed) {
        case 0:
            return 5;
        case 1:
            return 4;
        case 2:
            return 3;
        case 3:
            return 2;
        default:
            return 1;
    }
}

CRect Normalised(CPoint a, CPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

KeyboardCtrl::KeyboardCtrl(MObject* parent, unsigned id, CRect rect, int visible)
    : MPanel(parent, id, rect, u"", visible, 1) {
    SetOpaque(1);
}

KeyboardCtrl::~KeyboardCtrl() {
    // No preview tick may reach a half-destroyed control.
    if (m_manager) m_manager->DeleteFSTimer(this);
    m_tips.reset();
    std::lock_guard guard(m_keyLock);
    m_keys.clear();
}

void KeyboardCtrl::InitControl(PaintManager* manager) {
    MPanel::InitControl(manager);
    AddMTimer();
    SetControlRect(GetRect());
}

void KeyboardCtrl::SetControlRect(CRect rc) {
    MPanel::SetControlRect(rc);
    if (rc.IsRectEmpty()) return;
    {
        std::lock_guard guard(m_keyLock);
        if (m_pictureHeight == 0) return;
        m_scale = 1.0;
        m_offsetY = 0;
        m_offsetX = (rc.Width() - m_pictureWidth) / 2;
        m_outlinesValid = false;
        m_litValid = false;
    }
    UpdateControl(1, 0);
}

void KeyboardCtrl::SetControlVisible(int visible) {
    MPanel::SetControlVisible(visible);
    if (!visible && m_tips) m_tips->ShowWindow(SW_HIDE);
}

CRect KeyboardCtrl::GetRealRect(CRect r) const {
    std::lock_guard guard(m_keyLock);
    r.OffsetRect(m_offsetX, m_offsetY);
    return r;
}

// ---- Picture and keys ----

void KeyboardCtrl::SetKeyboardImage(const CString& file) {
    auto picture = MImage::FromFile(skin::SkinPath(file));
    std::lock_guard guard(m_keyLock);
    m_picture = std::move(picture);
}

void KeyboardCtrl::SetWidthAndHeight(int w, int h) {
    const CRect rc = GetRect();
    std::lock_guard guard(m_keyLock);
    m_pictureWidth = std::max(0, w);
    m_pictureHeight = std::max(0, h);
    m_outlinesValid = false;
    m_litValid = false;
    if (rc.IsRectEmpty()) return;
    m_scale = 1.0;
    m_offsetY = 0;
    m_offsetX = (rc.Width() - m_pictureWidth) / 2;
}

int KeyboardCtrl::AddKeyItem(const char16_t* name, const char16_t* desc, DWORD keyValue, CRect rect,
                             const CString& iconFile) {
    auto key = std::make_unique<KEY_INFO>();
    key->keyValue = keyValue;
    key->name = name ? name : u"";
    key->description = desc ? desc : u"";
    key->rect = rect;
    key->color = kDefaultKeyColor;
    if (!iconFile.IsEmpty()) {
        key->icon = MImage::FromFile(skin::SkinPath(iconFile));
        if (key->icon) {
            key->iconWidth = key->icon->GetWidth();
            key->iconHeight = key->icon->GetHeight();
        }
    }
    std::lock_guard guard(m_keyLock);
    key->index = static_cast<int>(m_keys.size());
    m_keys.push_back(std::move(key));
    m_outlinesValid = false;
    m_litValid = false;
    ++m_keyCount;
    RecountFramesLocked();
    return static_cast<int>(m_keys.size()) - 1;
}

void KeyboardCtrl::ClearItem() {
    {
        std::lock_guard guard(m_keyLock);
        m_keys.clear();
        m_outlinesValid = false;
        m_litValid = false;
        // Indexes into the old list would read past a new, shorter one.
        m_hover = -1;
        m_selected = -1;
        m_drawnBrightness.clear();
        RecountFramesLocked();
    }
    SetTips(-1, false);
}

std::vector<KEY_INFO*> KeyboardCtrl::GetKeyItems() {
    std::lock_guard guard(m_keyLock);
    std::vector<KEY_INFO*> keys;
    keys.reserve(m_keys.size());
    for (auto& k : m_keys) keys.push_back(k.get());
    return keys;
}

int KeyboardCtrl::GetKeyCount() const {
    std::lock_guard guard(m_keyLock);
    return static_cast<int>(m_keys.size());
}

void KeyboardCtrl::SetKeyboardCtrlMode(int mode) {
    m_mode = mode;
    UpdateControl(1, 0);
}

KEY_INFO* KeyboardCtrl::FindKeyLocked(DWORD keyValue) const {
    for (const auto& k : m_keys)
        if (k->keyValue == keyValue) return k.get();
    return nullptr;
}

CRect KeyboardCtrl::KeyWindowRectLocked(size_t position) const {
    const CRect rc = GetRect();
    CRect r = m_keys[position]->rect;
    r.OffsetRect(m_offsetX + rc.left, m_offsetY + rc.top);
    return r;
}

int KeyboardCtrl::KeyAtLocked(CPoint pt) const {
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (KeyWindowRectLocked(i).PtInRect(pt)) return static_cast<int>(i);
    return -1;
}

// ---- Light preview ----

void KeyboardCtrl::RecountFramesLocked() {
    // The count always follows the current key list, so a frame never
    // reaches past the data, whatever the list held when the data came.
    const size_t keys = m_keys.size();
    m_frameCount = keys ? static_cast<int>(m_lightData.size() / keys) : 0;
    if (m_frameIndex >= m_frameCount) m_frameIndex = 0;
}

void KeyboardCtrl::SetLightModeData(const unsigned char* data, int len) {
    {
        std::lock_guard guard(m_keyLock);
        if (data && len > 0)
            m_lightData.assign(data, data + len);
        else
            m_lightData.clear();
        m_hasLightData = !m_lightData.empty();
        m_frameIndex = 0;
        m_tickCounter = 0;
        m_stepsUnshown = 0;
        RecountFramesLocked();
    }
    UpdateControl(1, 0);
}

void KeyboardCtrl::SetLightSpeed(int speed) {
    std::lock_guard guard(m_keyLock);
    m_tickDivisor = TicksPerFrame(speed);
}

int KeyboardCtrl::GetFrameCount() const {
    std::lock_guard guard(m_keyLock);
    return m_frameCount;
}

int KeyboardCtrl::GetFrameIndex() const {
    std::lock_guard guard(m_keyLock);
    return m_frameIndex;
}

int KeyboardCtrl::GetTickDivisor() const {
    std::lock_guard guard(m_keyLock);
    return m_tickDivisor;
}

int KeyboardCtrl::GetDrawnBrightness(int position) const {
    std::lock_guard guard(m_keyLock);
    if (position < 0 || static_cast<size_t>(position) >= m_drawnBrightness.size()) return -1;
    return m_drawnBrightness[static_cast<size_t>(position)];
}

int KeyboardCtrl::OnControlTimer() {
    m_ticking = 1;
    if (!IsVisible() || !IsParentVisible()) return 0;
    if (m_mode != kModeLight) return 1;
    CRect stale;
    {
        std::lock_guard guard(m_keyLock);
        if (m_frameCount <= 0) return 0;
        if (++m_tickCounter < m_tickDivisor) return 1;
        m_tickCounter = 0;
        m_frameIndex = m_frameIndex + 1 >= m_frameCount ? 0 : m_frameIndex + 1;
        // Frames shorter than the window's shortest paint interval would be
        // painted at uneven gaps (at 10 ms frames, two in three, 15 and 5 ms
        // apart on the frame grid): every n-th step asks instead, so the
        // shown frames are evenly spaced and the window paints no more often
        // than it can. The frames themselves keep their pace.
        const PaintManager* manager = GetManager();
        const int frameMs = m_tickDivisor * static_cast<int>(manager ? manager->GetMTimerPeriod() : 0);
        const int stride = frameMs > 0 ? (static_cast<int>(Platform::kMinPaintIntervalMs) + frameMs - 1) / frameMs : 1;
        if (++m_stepsUnshown < stride) return 1;
        m_stepsUnshown = 0;
        stale = StaleKeysRectLocked();
    }
    // Once per frame step, not per tick, and only over the keys whose level
    // changed: the window repaints (and presents) that much and no more.
    // Steps that come faster than the window paints merge into one paint.
    if (!stale.IsRectEmpty()) UpdateControl(stale, 0, 0);
    return 1;
}

int KeyboardCtrl::LevelLocked(size_t position) const {
    if (!m_hasLightData) return 255;
    const size_t byte = static_cast<size_t>(m_frameIndex) * m_keys.size() + position;
    // Every read is bounded by the data actually held.
    return m_frameCount > 0 && byte < m_lightData.size() ? m_lightData[byte] : 0;
}

CRect KeyboardCtrl::StaleKeysRectLocked() const {
    const CRect rc = GetRect();
    // Without the picture no outline is drawn, whatever the levels.
    if (!m_picture) return {};
    if (!m_litValid || m_drawnBrightness.size() != m_keys.size()) return rc;
    CRect stale;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i]->rect.IsRectEmpty() || LevelLocked(i) == m_drawnBrightness[i]) continue;
        stale.UnionRect(stale, m_keys[i]->rect);
    }
    stale.OffsetRect(m_offsetX + rc.left, m_offsetY + rc.top);
    stale.IntersectRect(stale, rc);
    return stale;
}

// ---- Colours ----

void KeyboardCtrl::SetLightModeColor(int white, COLORREF c) {
    {
        std::lock_guard guard(m_keyLock);
        for (auto& k : m_keys) k->color = white ? kWhite : c;
    }
    UpdateControl(1, 0);
}

void KeyboardCtrl::SetKeyColor(DWORD keyValue, COLORREF c) {
    std::lock_guard guard(m_keyLock);
    if (KEY_INFO* k = FindKeyLocked(keyValue)) k->color = c;
}

COLORREF KeyboardCtrl::GetKeyColor(DWORD keyValue) const {
    std::lock_guard guard(m_keyLock);
    const KEY_INFO* k = FindKeyLocked(keyValue);
    return k ? k->color : 0;
}

void KeyboardCtrl::ResetAllItemsColor(COLORREF c) {
    SetLightModeColor(0, c);
}

void KeyboardCtrl::SetAllSelectColor(COLORREF c) {
    {
        std::lock_guard guard(m_keyLock);
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i]->check || static_cast<int>(i) == m_selected) m_keys[i]->color = c;
    }
    UpdateControl(1, 0);
}

void KeyboardCtrl::SetMusicBrightness(int b) {
    {
        std::lock_guard guard(m_keyLock);
        if (b == m_musicBrightness) return;
        for (auto& k : m_keys) k->color = kMusicKeyColor;
        m_musicBrightness = b;
    }
    UpdateControl(1, 0);
}

// ---- Checks and selection ----

void KeyboardCtrl::SetKeyCheck(DWORD keyValue, int check) {
    std::lock_guard guard(m_keyLock);
    if (KEY_INFO* k = FindKeyLocked(keyValue)) k->check = check;
}

int KeyboardCtrl::GetKeyCheck(DWORD keyValue) const {
    std::lock_guard guard(m_keyLock);
    const KEY_INFO* k = FindKeyLocked(keyValue);
    return k ? k->check : 0;
}

void KeyboardCtrl::ResetAllItemCheck(int check) {
    {
        std::lock_guard guard(m_keyLock);
        for (auto& k : m_keys) k->check = check;
        m_selected = -1;
    }
    UpdateControl(1, 0);
}

int KeyboardCtrl::GetCheckItemCount() const {
    std::lock_guard guard(m_keyLock);
    return static_cast<int>(std::count_if(m_keys.begin(), m_keys.end(), [](const auto& k) { return k->check != 0; }));
}

void KeyboardCtrl::SetSelectItem(int index) {
    std::lock_guard guard(m_keyLock);
    m_selected = index;
}

// ---- Texts ----

void KeyboardCtrl::SetKeyDesc(DWORD keyValue, const CString& text) {
    std::lock_guard guard(m_keyLock);
    if (KEY_INFO* k = FindKeyLocked(keyValue)) k->name = k->description = text;
}

void KeyboardCtrl::SetTipKey(DWORD keyValue, const CString& line1, const CString& line2) {
    std::lock_guard guard(m_keyLock);
    if (KEY_INFO* k = FindKeyLocked(keyValue)) {
        k->tipLine1 = line1;
        k->tipLine2 = line2;
    }
}

void KeyboardCtrl::ResetTipKey() {
    std::lock_guard guard(m_keyLock);
    for (auto& k : m_keys) {
        k->tipLine1.Empty();
        k->tipLine2.Empty();
    }
}

void KeyboardCtrl::SetTips(int position, bool show) {
    if (!m_tipsEnabled) return;
    if (!show) {
        if (m_tips) m_tips->ShowWindow(SW_HIDE);
        return;
    }
    CString title;
    CString line1;
    CString line2;
    CRect keyRect;
    {
        std::lock_guard guard(m_keyLock);
        if (position < 0 || static_cast<size_t>(position) >= m_keys.size()) return;
        const KEY_INFO& k = *m_keys[static_cast<size_t>(position)];
        keyRect = KeyWindowRectLocked(static_cast<size_t>(position));
        title = k.description;
        if (!k.tipLine1.IsEmpty() || !k.tipLine2.IsEmpty()) {
            line1 = k.tipLine1;
            line2 = k.tipLine2;
        } else {
            line1 = GetControlTitle();
            line2 = k.description;
        }
    }
    CPoint anchor(keyRect.left + keyRect.Width() / 2, keyRect.top);
    MWindow* window = m_manager ? m_manager->GetMDialog() : nullptr;
    if (window) window->ClientToScreen(anchor);
    if (!m_tips) m_tips = std::make_unique<CKeyboardTips>();
    m_tips->SetAirBladderMsg(title, line1, line2, anchor);
    if (!m_tips->GetSafeHwnd() && window && window->GetSafeHwnd())
        m_tips->Create(window->GetSafeHwnd(), u"KeyboardTip Window", 0, 0, m_tips->GetTipRect());
    if (m_tips->GetSafeHwnd() && !title.IsEmpty()) {
        const CRect where = m_tips->GetTipRect();
        m_tips->MoveWindow(&where);
        m_tips->ShowWindow(SW_SHOWNOACTIVATE);
    }
}

// ---- Drawing ----

void KeyboardCtrl::StrokeOutline(MCanvas& canvas, const CRect& r, ARGB color) {
    canvas.DrawRoundRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, kOutlineCornerDiameter / 2,
                         kOutlineCornerDiameter / 2, color, kOutlineWidth);
}

namespace {
// Two 8-bit lanes (0x00FF00FF) times a / 255, rounded.
uint32_t ScaleLanes(uint32_t lanes, uint32_t a) {
    const uint32_t t = lanes * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Every channel of a premultiplied pixel times a / 255.
uint32_t ScalePixel(uint32_t c, uint32_t a) {
    return ScaleLanes(c & 0x00FF00FFu, a) | (ScaleLanes((c >> 8) & 0x00FF00FFu, a) << 8);
}

// a * b / 255, rounded, for 8-bit a and b.
uint32_t Scale8(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 0x80u;
    return (t + (t >> 8)) >> 8;
}

// The preview's outline colour, premultiplied, covering a pixel `cover`
// (0-255) at `level` of its brightness, over d (premultiplied). No channel
// can carry into the next: each sum stays within 255.
uint32_t OutlineOver(uint32_t d, uint32_t cover, uint32_t level) {
    const uint32_t src = ScalePixel(kLightOutline, Scale8(cover, level));
    return src + ScalePixel(d, 255 - (src >> 24));
}
}  // namespace

bool KeyboardCtrl::OutlinesFitLocked(const MCanvas& like) const {
    return m_outlinesValid && m_outlines.size() == m_keys.size() &&
           m_outlinesSize == CSize(like.Width(), like.Height()) && m_outlinesScale == like.Scale();
}

void KeyboardCtrl::BuildOutlinesLocked(const MCanvas& like) {
    // Every key's outline at full brightness, stroked once per layout and
    // kept as its visible pixels: a frame step then blends a few hundred
    // pixels per changed key instead of compositing every key's rectangle.
    if (OutlinesFitLocked(like)) return;
    m_outlinesSize = CSize(like.Width(), like.Height());
    m_outlinesScale = like.Scale();
    m_outlines.assign(m_keys.size(), {});
    m_outlineRuns.clear();
    m_outlineCover.clear();
    m_outlineUnder.clear();
    m_outlinesValid = true;
    // All of them on one canvas of the control's size and resolution (a
    // hostile layout's huge key costs no more than the control); each key
    // then keeps the device pixels of its own rect.
    MCanvas sprites(m_outlinesSize.cx, m_outlinesSize.cy, m_outlinesScale);
    if (!sprites.IsValid()) return;
    auto keyRect = [this](size_t i) {
        CRect r = m_keys[i]->rect;
        r.OffsetRect(m_offsetX, m_offsetY);
        return r;
    };
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (!keyRect(i).IsRectEmpty()) StrokeOutline(sprites, keyRect(i), kLightOutline);
    sprites.Flush();
    const uint32_t* pixels = sprites.Pixels();
    const int pitch = sprites.Stride() / 4;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        Outline& outline = m_outlines[i];
        outline.firstRun = m_outlineRuns.size();
        outline.firstPixel = m_outlineCover.size();
        if (keyRect(i).IsRectEmpty()) continue;
        const CRect device = sprites.ToDevice(keyRect(i));
        for (int y = device.top; y < device.bottom; ++y)
            for (int x = device.left; x < device.right; ++x) {
                // The colour is opaque: a pixel's alpha is its coverage.
                const uint32_t cover = pixels[y * pitch + x] >> 24;
                if (!cover) continue;
                OutlineRun* run = m_outlineRuns.size() == outline.firstRun ? nullptr : &m_outlineRuns.back();
                if (!run || run->y != y || run->x + run->count != x)
                    run = &m_outlineRuns.emplace_back(OutlineRun{x, y, 0});
                ++run->count;
                m_outlineCover.push_back(static_cast<uint8_t>(cover));
            }
        outline.runs = m_outlineRuns.size() - outline.firstRun;
    }
    m_outlineUnder.resize(m_outlineCover.size());
}

bool KeyboardCtrl::UpdateLitPicture(bool rebuilt, MCanvas* shownOn, const CRect& shownArea) {
    if (!m_memDC) return false;
    MCanvas& base = *m_memDC;
    const int w = base.Width();
    const int h = base.Height();
    std::lock_guard guard(m_keyLock);
    if (!m_lit || m_lit->Width() != w || m_lit->Height() != h || m_lit->Scale() != base.Scale()) {
        m_lit = std::make_unique<MCanvas>(w, h, base.Scale());
        m_litValid = false;
    }
    if (!OutlinesFitLocked(*m_lit)) m_litValid = false;
    const size_t count = m_keys.size();
    const bool whole = rebuilt || !m_litValid || m_drawnBrightness.size() != count || m_litLevels.size() != count;
    if (whole) {
        m_lit->CopyCanvas(base, CRect(0, 0, w, h), CPoint(0, 0));
        m_drawnBrightness.assign(count, -1);
        m_litLevels.assign(count, -1);
        m_litValid = true;
    }
    const bool inPlace = shownOn && !whole && m_shownLevels.size() == count;
    // Without the picture there is nothing to outline.
    if (!m_picture || !m_lit->IsValid()) return inPlace;
    BuildOutlinesLocked(*m_lit);
    if (whole) {
        // What lies under each outline, so that a step writes each pixel
        // once instead of restoring it from the picture and blending.
        base.Flush();
        const uint32_t* under = base.Pixels();
        const int basePitch = base.Stride() / 4;
        uint32_t* to = m_outlineUnder.data();
        for (const OutlineRun& run : m_outlineRuns) {
            std::copy_n(under + run.y * basePitch + run.x, run.count, to);
            to += run.count;
        }
    }
    // The changed keys go into shownOn alone when they are drawn in place
    // (the lit picture catches up when it is next copied), else into the lit
    // picture. Either is reached through its device pixels; in shownOn only
    // those in shownArea are written.
    MCanvas& target = inPlace ? *shownOn : *m_lit;
    std::vector<int>& levels = inPlace ? m_shownLevels : m_litLevels;
    target.Flush();
    const int pitch = target.Stride() / 4;
    uint32_t* pixels = target.Pixels();
    CRect area(0, 0, m_lit->PixelWidth(), m_lit->PixelHeight());
    if (inPlace) {
        // Not ToDevice, which cuts the rect to the canvas: the control may
        // reach past its edge. The caller made sure these are whole pixels.
        const CRect rc = GetRect();
        const CPoint origin(static_cast<int>(std::lround(rc.left * shownOn->Scale())),
                            static_cast<int>(std::lround(rc.top * shownOn->Scale())));
        pixels += origin.y * pitch + origin.x;
        area = shownOn->ToDevice(shownArea);
        area.OffsetRect(-origin.x, -origin.y);
    }
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        if (m_keys[i]->rect.IsRectEmpty()) continue;
        const int level = LevelLocked(i);
        m_drawnBrightness[i] = level;
        if (level == levels[i]) continue;
        levels[i] = level;
        changed = true;
        const Outline& outline = m_outlines[i];
        const uint8_t* cover = m_outlineCover.data() + outline.firstPixel;
        const uint32_t* under = m_outlineUnder.data() + outline.firstPixel;
        const OutlineRun* run = m_outlineRuns.data() + outline.firstRun;
        for (const OutlineRun* end = run + outline.runs; run != end; cover += run->count, under += run->count, ++run) {
            if (run->y < area.top || run->y >= area.bottom) continue;
            const int from = std::max(0, area.left - run->x);
            const int to = std::min(run->count, area.right - run->x);
            uint32_t* row = pixels + run->y * pitch + run->x;
            if (level > 0) {
                for (int k = from; k < to; ++k) row[k] = OutlineOver(under[k], cover[k], static_cast<uint32_t>(level));
            } else if (from < to) {
                std::copy(under + from, under + to, row + from);
            }
        }
    }
    if (changed) target.MarkDirty();
    // A copy of the lit picture shows its levels.
    if (!inPlace) m_shownLevels = m_litLevels;
    return inPlace;
}

void KeyboardCtrl::PaintPicture(MCanvas& canvas) {
    const int mode = m_mode;
    if (mode <= kModeNone || mode > kModeMusic) return;
    std::lock_guard guard(m_keyLock);
    if (!m_picture) return;
    canvas.DrawImage(m_picture.get(),
                     CRect(m_offsetX, m_offsetY, m_offsetX + m_pictureWidth, m_offsetY + m_pictureHeight),
                     CRect(0, 0, m_pictureWidth, m_pictureHeight));
}

void KeyboardCtrl::PaintKeys(MCanvas& canvas) {
    const int mode = m_mode;
    std::lock_guard guard(m_keyLock);
    m_drawnBrightness.assign(m_keys.size(), -1);
    // The preview's outlines go into the lit picture (UpdateLitPicture).
    if (mode < kModeNone || mode > kModeMusic || mode == kModeLight) return;
    // Without the picture there is nothing to outline.
    if (mode != kModeNone && !m_picture) return;
    const MFont labelFont{Manager::GetFontName(), static_cast<int>(kLabelSize * m_scale), m_fontStyle};
    const size_t count = m_keys.size();
    for (size_t i = 0; i < count; ++i) {
        const KEY_INFO& k = *m_keys[i];
        CRect at = k.rect;
        at.OffsetRect(m_offsetX, m_offsetY);
        if (at.IsRectEmpty()) continue;
        auto outline = [&](ARGB color) { StrokeOutline(canvas, at, color); };
        switch (mode) {
            case kModeNone: {
                CRect box = at;
                box.DeflateRect(1, 1);
                canvas.FillRect(box, kBoxColor);
                CRect textBox = at;
                if (k.icon) {
                    if (k.name.IsEmpty()) {
                        const int x = at.left + (at.Width() - k.iconWidth) / 2;
                        const int y = at.top + (at.Height() - k.iconHeight) / 2;
                        canvas.DrawImage(k.icon.get(), CRect(x, y, x + k.iconWidth, y + k.iconHeight));
                        break;
                    }
                    textBox.bottom -= kIconBand;
                    const int x = at.left + (at.Width() - k.iconWidth) / 2;
                    const int y = at.bottom - kIconBand;
                    canvas.DrawImage(k.icon.get(), CRect(x, y, x + k.iconWidth, y + k.iconHeight));
                }
                CRect shadow = textBox;
                shadow.OffsetRect(1, 1);
                canvas.DrawString(k.name, shadow, labelFont, kLabelShadow, kAlignCenter, kAlignVCenter);
                canvas.DrawString(k.name, textBox, labelFont, kLabelColor, kAlignCenter, kAlignVCenter);
                break;
            }
            case kModeCustom:
                // Hover and selection are drawn over the cache (DrawControl).
                if (k.check) outline(kOutlineColor);
                break;
            default:
                outline(ColorRefToArgb(k.color));
                break;
        }
    }
}

bool KeyboardCtrl::CacheReady(const CRect& rc) const {
    return m_update && m_memDC && m_memDC->Width() == rc.Width() && m_memDC->Height() == rc.Height();
}

int KeyboardCtrl::IsOpaque() const {
    // A cache to be rebuilt copies what lies under the control first.
    return MPanel::IsOpaque() && CacheReady(GetRect());
}

void KeyboardCtrl::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    if (rc.IsRectEmpty()) return;
    const int mode = m_mode;
    bool rebuilt = false;
    if (!CacheReady(rc)) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        CopyBackgroundToCache(hdc);
        PaintPicture(*cache);
        PaintKeys(*cache);
        rebuilt = true;
    }
    if (mode == kModeLight) {
        // The preview's outlines change every frame: they live in a second
        // cache over the picture, where a frame step redraws only the keys
        // whose level changed. Where the canvas still shows the lit picture
        // as this control last drew it there, those keys are drawn into it
        // as well and nothing is copied.
        const CRect shownArea = PaintFloor::ShownUnder(this);
        const double scale = hdc->Scale();
        const bool onPixels = rc.left * scale == std::floor(rc.left * scale) &&
                              rc.top * scale == std::floor(rc.top * scale) && m_memDC->Scale() == scale;
        const bool inPlace =
            !rebuilt && !shownArea.IsRectEmpty() && onPixels && m_litDrawnOn == hdc && m_litDrawnAt == rc;
        if (UpdateLitPicture(rebuilt, inPlace ? hdc : nullptr, shownArea)) {
            PaintFloor::KeepShown(this);
        } else if (m_lit) {
            hdc->CopyCanvas(*m_lit, CRect(0, 0, rc.Width(), rc.Height()), rc.TopLeft());
        }
        m_litDrawnOn = hdc;
        m_litDrawnAt = rc;
    } else {
        DrawCacheToTarget(hdc);
    }
    if (mode == kModeCustom) {
        // The moving marks stay out of the cache: a hover or a selection
        // change repaints without rebuilding the keyboard.
        std::lock_guard guard(m_keyLock);
        if (m_picture)
            for (const int position : {m_hover, m_selected})
                if (position >= 0 && static_cast<size_t>(position) < m_keys.size())
                    StrokeOutline(*hdc, KeyWindowRectLocked(static_cast<size_t>(position)), kOutlineColor);
    }
    if (m_mode == kModeCustom && m_bandActive) {
        const CRect band = Normalised(m_bandAnchor, m_bandCorner);
        hdc->DrawRect(band, kBandColor, kOutlineWidth, kBandDash);
    }
}

// ---- Band selection ----

CRect KeyboardCtrl::GetBandRect() const {
    return m_bandActive ? Normalised(m_bandAnchor, m_bandCorner) : CRect();
}

void KeyboardCtrl::ClearBand() {
    m_bandAnchored = false;
    m_bandActive = false;
    m_bandAnchor = m_bandCorner = CPoint(0, 0);
}

void KeyboardCtrl::CalFrameSelect() {
    CRect band = Normalised(m_bandAnchor, m_bandCorner);
    if (band.Width() < kBandMinSize || band.Height() < kBandMinSize) band.SetRectEmpty();
    std::lock_guard guard(m_keyLock);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        CRect overlap;
        m_keys[i]->check = !band.IsRectEmpty() && overlap.IntersectRect(KeyWindowRectLocked(i), band) ? 1 : 0;
    }
}

// ---- Input ----

void KeyboardCtrl::RepaintForPointer() {
    if (m_mode == kModeCustom) UpdateControl(0, 0);
}

int KeyboardCtrl::OnControlMouseMove(unsigned flags, CPoint pt) {
    if (!IsEnabled()) return 0;
    const CRect rc = GetRect();
    const bool inside = rc.PtInRect(pt);
    if (m_frameSelect && m_bandAnchored && (flags & (MK_LBUTTON | MK_RBUTTON))) {
        if (inside && std::abs(pt.x - m_bandCorner.x) < kBandStartDistance &&
            std::abs(pt.y - m_bandCorner.y) < kBandStartDistance)
            return 1;
        m_bandCorner = pt;
        m_bandActive = true;
        CalFrameSelect();
        UpdateControl(1, 0);
        return 1;
    }
    int oldHover = -1;
    int newHover = -1;
    bool showTip = false;
    {
        std::lock_guard guard(m_keyLock);
        oldHover = m_hover;
        if (inside) {
            if (m_hover >= 0 && static_cast<size_t>(m_hover) < m_keys.size() &&
                KeyWindowRectLocked(static_cast<size_t>(m_hover)).PtInRect(pt)) {
                showTip = true;
            } else {
                m_hover = KeyAtLocked(pt);
            }
        } else {
            m_hover = -1;
        }
        newHover = m_hover;
    }
    if (showTip) {
        SetTips(newHover, true);
        return 1;
    }
    SetTips(-1, false);
    if (newHover != oldHover) {
        RepaintForPointer();
        return 1;
    }
    return 0;
}

int KeyboardCtrl::OnControlLButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    if (m_bandActive) {
        m_bandActive = false;
        UpdateControl(1, 0);
    }
    int oldSelected = -1;
    int newSelected = -1;
    if (GetRect().PtInRect(pt)) {
        m_bandAnchor = m_bandCorner = pt;
        m_bandAnchored = true;
        std::lock_guard guard(m_keyLock);
        oldSelected = m_selected;
        // The key under the press, also when no move came before it.
        m_hover = KeyAtLocked(pt);
        m_selected = m_hover;
        newSelected = m_selected;
    } else {
        ClearBand();
        std::lock_guard guard(m_keyLock);
        oldSelected = newSelected = m_selected;
    }
    if (newSelected != oldSelected) RepaintForPointer();
    return 1;
}

int KeyboardCtrl::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    m_bandAnchored = false;
    if (m_bandActive) {
        m_bandActive = false;
        UpdateControl(1, 0);
    }
    if (!GetRect().PtInRect(pt)) return 1;
    m_currentKeyValue = 0;
    int selected = -1;
    DWORD value = 0;
    bool painted = false;
    {
        std::lock_guard guard(m_keyLock);
        if (m_selected >= 0 && static_cast<size_t>(m_selected) < m_keys.size()) {
            KEY_INFO& k = *m_keys[static_cast<size_t>(m_selected)];
            if (m_mode == kModeUserLight) {
                k.color = k.color != 0 ? 0 : m_customColor;
                painted = true;
            }
            selected = m_selected;
            value = k.keyValue;
        }
    }
    if (painted) UpdateControl(1, 0);
    m_currentKeyValue = value;
    SendMessageW(CN_CLICKED, static_cast<unsigned>(selected), static_cast<long>(value));
    return 1;
}

int KeyboardCtrl::OnControlRButtonDown(unsigned, CPoint pt) {
    if (!IsEnabled() || !m_frameSelect) return 0;
    if (GetRect().PtInRect(pt)) {
        m_bandAnchor = m_bandCorner = pt;
        m_bandAnchored = true;
    } else {
        ClearBand();
    }
    return 1;
}

int KeyboardCtrl::OnControlRButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    m_bandAnchored = false;
    if (m_bandActive) {
        ClearBand();
        SendMessageW(CN_FRAME_SELECTED, 0, 0);
        UpdateControl(1, 0);
        return 1;
    }
    if (!GetRect().PtInRect(pt)) return 1;
    int oldSelected = -1;
    int selected = -1;
    DWORD value = 0;
    {
        std::lock_guard guard(m_keyLock);
        oldSelected = m_selected;
        m_hover = KeyAtLocked(pt);
        m_selected = m_hover;
        selected = m_selected;
        if (selected >= 0) value = m_keys[static_cast<size_t>(selected)]->keyValue;
    }
    m_currentKeyValue = value;
    SendMessageW(CN_RCLICK, static_cast<unsigned>(selected), static_cast<long>(value));
    if (selected != oldSelected) RepaintForPointer();
    return 1;
}

// Joins the factory under its own name (windows and panels alike).
// The text is the picture's title (the tips' middle line for keys with
// no tip lines of their own).
ORBEL_REGISTER_CONTROL(KeyboardCtrl, [](MObject* p, unsigned id, CRect rc, const char16_t* text, int v, int) {
    auto* picture = new KeyboardCtrl(p, id, rc, v);
    if (text && *text) picture->SetControlTitle(text);
    return static_cast<MControl*>(picture);
});
