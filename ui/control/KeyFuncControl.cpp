/*
 * Builds and drives an on-screen key picker: a row of icon buttons followed by text buttons taken
 * from static tables, each stored as an Item with a rect relative to the control. InitItemInfo
 * fills the list. Mouse moves track the hovered item and show a tooltip for named items whose code
 * is above kLastKeyCode. A left press records the pressed item and sends CN_PRESSED, after which
 * the owner reads the item through GetCurItemData. Drawing renders every item into a cached
 * canvas, choosing a state frame for each and shrinking text names until they fit. The recursive
 * item lock guards the list and the hover, pressed and checked indexes.
 */
#include "ui/control/KeyFuncControl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/backend/Platform.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
constexpr int kItemHeight = 28;
// Icon buttons are 43 wide and start every 50 pixels, leaving a 7-pixel gap. The 18th button ends
// at 17 * 50 + 43 = 893.
constexpr int kFunctionStep = 50;
constexpr int kFunctionWidth = 43;
// Items up to this width stretch their state frame; wider ones use it as a
// nine-patch.
constexpr int kStretchWidth = 60;
// The corner size handed to the nine-patch drawing of wide items.
constexpr int kFrameCorner = 8;
// Icons are drawn from the top-left 20x20 of their image, centred on the item.
constexpr int kIconSize = 20;
// Room kept between a name and its key's edges, and the smallest size a
// long name is made to fit with.
constexpr int kNameInset = 2;
constexpr int kSmallestNameSize = 7;
// The state index doubles as the frame number in the control's image strip.
enum { kStateNormal = 0, kStateHover = 1, kStatePressed = 2 };

// One icon button: the skin-relative icon path and the code stored on its item.
struct FunctionItem {
    const char16_t* icon;
    int code;
};
// The launch and multimedia buttons, left to right.
constexpr FunctionItem kFunctionItems[] = {
    {u"icon//icon_pc.png", 249},           {u"icon//icon_cal.png", 242},       {u"icon//icon_email.png", 240},
    {u"icon//icon_multimedia.png", 232},   {u"icon//icon_playpause.png", 238}, {u"icon//icon_stop.png", 236},
    {u"icon//icon_pre.png", 237},          {u"icon//icon_next.png", 239},      {u"icon//icon_vol_down.png", 233},
    {u"icon//icon_vol_up.png", 234},       {u"icon//icon_vol_mute.png", 235},  {u"icon//icon_home.png", 241},
    {u"icon//icon_web_refresh.png", 246},  {u"icon//icon_web_stop.png", 245},  {u"icon//icon_web_backward.png", 243},
    {u"icon//icon_web_foreward.png", 244}, {u"icon//icon_favorites.png", 248}, {u"icon//icon_web_search.png", 247},
};

// The fields run left, right, top, bottom, unlike CRect's left, top, right, bottom order.
// InitItemInfo reorders them when it builds the rect.
struct TextItem {
    const char16_t* name;
    int code;
    int left;
    int right;
    int top;
    int bottom;
};
// The 104-key layout, row by row (standard keys 36 wide, rows 28 high).
constexpr TextItem kTextItems[] = {
    {u"Esc", 41, 0, 36, 38, 66},        {u"F1", 58, 78, 114, 38, 66},       {u"F2", 59, 117, 153, 38, 66},
    {u"F3", 60, 156, 192, 38, 66},      {u"F4", 61, 195, 231, 38, 66},      {u"F5", 62, 260, 296, 38, 66},
    {u"F6", 63, 299, 335, 38, 66},      {u"F7", 64, 338, 374, 38, 66},      {u"F8", 65, 377, 413, 38, 66},
    {u"F9", 66, 442, 478, 38, 66},      {u"F10", 67, 481, 517, 38, 66},     {u"F11", 68, 520, 556, 38, 66},
    {u"F12", 69, 559, 595, 38, 66},     {u"Print", 70, 616, 652, 38, 66},   {u"Scroll Lock", 71, 655, 691, 38, 66},
    {u"Pause", 72, 694, 730, 38, 66},

    {u"~", 53, 0, 36, 76, 104},         {u"1", 30, 39, 75, 76, 104},        {u"2", 31, 78, 114, 76, 104},
    {u"3", 32, 117, 153, 76, 104},      {u"4", 33, 156, 192, 76, 104},      {u"5", 34, 195, 231, 76, 104},
    {u"6", 35, 234, 270, 76, 104},      {u"7", 36, 273, 309, 76, 104},      {u"8", 37, 312, 348, 76, 104},
    {u"9", 38, 351, 387, 76, 104},      {u"0", 39, 390, 426, 76, 104},      {u"-", 45, 429, 465, 76, 104},
    {u"=", 46, 468, 504, 76, 104},      {u"Back", 42, 507, 595, 76, 104},   {u"Ins", 73, 616, 652, 76, 104},
    {u"Home", 74, 655, 691, 76, 104},   {u"PgUp", 75, 694, 730, 76, 104},   {u"NumLock", 83, 750, 786, 76, 104},
    {u"/", 84, 789, 825, 76, 104},      {u"*", 85, 828, 864, 76, 104},      {u"-", 86, 867, 903, 76, 104},

    {u"Tab", 43, 0, 75, 109, 137},      {u"Q", 20, 78, 114, 109, 137},      {u"W", 26, 117, 153, 109, 137},
    {u"E", 8, 156, 192, 109, 137},      {u"R", 21, 195, 231, 109, 137},     {u"T", 23, 234, 270, 109, 137},
    {u"Y", 28, 273, 309, 109, 137},     {u"U", 24, 312, 348, 109, 137},     {u"I", 12, 351, 387, 109, 137},
    {u"O", 18, 390, 426, 109, 137},     {u"P", 19, 429, 465, 109, 137},     {u"[", 47, 468, 503, 109, 137},
    {u"]", 48, 507, 542, 109, 137},     {u"\\", 49, 546, 595, 109, 137},    {u"Del", 76, 616, 652, 109, 137},
    {u"End", 77, 655, 691, 109, 137},   {u"PgDn", 78, 694, 730, 109, 137},  {u"7", 95, 750, 786, 109, 137},
    {u"8", 96, 789, 825, 109, 137},     {u"9", 97, 828, 864, 109, 137},     {u"+", 87, 867, 903, 109, 170},

    {u"Caps", 57, 0, 85, 142, 170},     {u"A", 4, 88, 124, 142, 170},       {u"S", 22, 127, 163, 142, 170},
    {u"D", 7, 166, 202, 142, 170},      {u"F", 9, 205, 241, 142, 170},      {u"G", 10, 244, 280, 142, 170},
    {u"H", 11, 283, 319, 142, 170},     {u"J", 13, 322, 358, 142, 170},     {u"K", 14, 361, 397, 142, 170},
    {u"L", 15, 400, 436, 142, 170},     {u";", 51, 439, 475, 142, 170},     {u"'", 52, 478, 514, 142, 170},
    {u"Enter", 40, 517, 595, 142, 170}, {u"4", 92, 750, 786, 142, 170},     {u"5", 93, 789, 825, 142, 170},
    {u"6", 94, 828, 864, 142, 170},

    {u"Shift", 225, 0, 101, 175, 203},  {u"Z", 29, 104, 140, 175, 203},     {u"X", 27, 143, 179, 175, 203},
    {u"C", 6, 182, 218, 175, 203},      {u"V", 25, 221, 257, 175, 203},     {u"B", 5, 260, 296, 175, 203},
    {u"N", 17, 299, 335, 175, 203},     {u"M", 16, 338, 374, 175, 203},     {u",<", 54, 377, 413, 175, 203},
    {u".>", 55, 416, 452, 175, 203},    {u"/?", 56, 455, 491, 175, 203},    {u"Shift", 229, 494, 595, 175, 203},
    {u"Up", 82, 655, 691, 175, 203},    {u"1", 89, 750, 786, 175, 203},     {u"2", 90, 789, 825, 175, 203},
    {u"3", 91, 828, 864, 175, 203},     {u"Enter", 88, 867, 903, 175, 236},

    {u"Ctrl", 224, 0, 50, 208, 236},    {u"Win", 227, 53, 103, 208, 236},   {u"Alt", 226, 106, 156, 208, 236},
    {u"Space", 44, 159, 383, 208, 236}, {u"Alt", 230, 386, 436, 208, 236},  {u"App", 101, 439, 489, 208, 236},
    {u"Ctrl", 228, 492, 542, 208, 236}, {u"Left", 80, 616, 652, 208, 236},  {u"Down", 81, 655, 691, 208, 236},
    {u"Right", 79, 694, 730, 208, 236}, {u"0", 98, 750, 786, 208, 236},     {u".", 99, 789, 864, 208, 236},
};
}  // namespace

KeyFuncControl::KeyFuncControl(MObject* parent, unsigned id, CRect rect, int visible)
    : MPanel(parent, id, rect, u"", visible, 1) {
    m_hAlign = 1;
}

KeyFuncControl::~KeyFuncControl() = default;

void KeyFuncControl::InitControl(PaintManager* manager) {
    MPanel::InitControl(manager);
    // Re-applies the current rect now that the base class has the manager.
    SetControlRect(GetRect());
}

void KeyFuncControl::InitItemInfo() {
    // ClearItems empties the list and resets every index, so no hover, pressed or checked mark
    // points into the new list.
    ClearItems();
    {
        std::lock_guard guard(m_itemLock);
        int x = 0;
        for (const FunctionItem& f : kFunctionItems) {
            auto item = std::make_unique<Item>();
            item->code = f.code;
            item->icon = MImage::FromFile(skin::SkinPath(CString(f.icon)));
            // Item 3, for example, gets x from 150 to 193, with the top row 28 high.
            item->rect = CRect(x, 0, x + kFunctionWidth, kItemHeight);
            m_items.push_back(std::move(item));
            x += kFunctionStep;
        }
        for (const TextItem& t : kTextItems) {
            auto item = std::make_unique<Item>();
            item->name = t.name;
            item->code = t.code;
            item->rect = CRect(t.left, t.top, t.right, t.bottom);
            m_items.push_back(std::move(item));
        }
    }
    UpdateControl(1, 0);
}

void KeyFuncControl::ClearItems() {
    {
        std::lock_guard guard(m_itemLock);
        m_items.clear();
        // Positions from the old list would be wrong or out of range for a new one, so all four
        // marks go back to -1.
        m_tooltipItem = m_hover = m_pressed = m_checked = -1;
    }
    // The tooltip is cleared after the lock is released.
    ClearTooltip();
    UpdateControl(1, 0);
}

void KeyFuncControl::SetItemDesc(int code, const CString& text) {
    std::lock_guard guard(m_itemLock);
    // Only the first item with the code is renamed, so of two items sharing a code the later one
    // keeps its name. A new name also invalidates the cached font fit, because the cache compares
    // fitName.
    for (auto& item : m_items)
        if (item->code == code) {
            item->name = text;
            break;
        }
}

void KeyFuncControl::SetItemCheckByItemData(int code, int data2, int data3) {
    {
        std::lock_guard guard(m_itemLock);
        m_pressed = -1;
        m_checked = -1;
        // A zero code only clears the marks. Otherwise data2 and data3 must match too, and the
        // built-in items carry 0 for both.
        if (code != 0)
            for (size_t i = 0; i < m_items.size(); ++i) {
                const Item& item = *m_items[i];
                if (item.code == code && item.data2 == data2 && item.data3 == data3) {
                    m_checked = static_cast<int>(i);
                    break;
                }
            }
    }
    UpdateControl(1, 0);
}

bool KeyFuncControl::GetCurItemData(int&, int& code, int& data2, int& data3, CString& name) const {
    std::lock_guard guard(m_itemLock);
    // Outputs are left untouched unless an in-range item is pressed.
    if (m_pressed < 0 || static_cast<size_t>(m_pressed) >= m_items.size()) return false;
    const Item& item = *m_items[static_cast<size_t>(m_pressed)];
    code = item.code;
    data2 = item.data2;
    data3 = item.data3;
    name = item.name;
    return true;
}

int KeyFuncControl::GetItemCount() const {
    std::lock_guard guard(m_itemLock);
    return static_cast<int>(m_items.size());
}

int KeyFuncControl::FindItem(int code) const {
    std::lock_guard guard(m_itemLock);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->code == code) return static_cast<int>(i);
    return -1;
}

CString KeyFuncControl::GetItemName(int position) const {
    std::lock_guard guard(m_itemLock);
    if (position < 0 || static_cast<size_t>(position) >= m_items.size()) return {};
    return m_items[static_cast<size_t>(position)]->name;
}

bool KeyFuncControl::IsIconItem(int position) const {
    std::lock_guard guard(m_itemLock);
    return position >= 0 && static_cast<size_t>(position) < m_items.size() &&
           m_items[static_cast<size_t>(position)]->icon != nullptr;
}

MFont KeyFuncControl::GetItemFont(int position) {
    std::lock_guard guard(m_itemLock);
    // An out-of-range position gets the control's own font, unshrunk.
    if (position < 0 || static_cast<size_t>(position) >= m_items.size()) return GetDrawFont();
    return ItemFontLocked(*m_items[static_cast<size_t>(position)]);
}

MFont KeyFuncControl::ItemFontLocked(Item& item) {
    MFont font = GetDrawFont();
    // The cached fit is reused while both the control's font size and the item's name stay the
    // same as when it was found.
    if (item.fitFor == font.size && item.fitName == item.name) {
        font.size = item.fitSize;
        return font;
    }
    // Names such as "Scroll Lock" or "NumLock" are wider than a key: they
    // may break at their spaces and where a capital starts a new word (a
    // zero-width space marks the place), and the size comes down until
    // every word and the lines fit.
    std::u16string text;
    std::vector<std::u16string> words(1);
    const std::u16string& name = item.name.str();
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        // A break place is only an ASCII capital that directly follows an ASCII lowercase letter,
        // so "PgUp" splits but "Scroll Lock" splits only at its space.
        if (i > 0 && u >= u'A' && u <= u'Z' && name[i - 1] >= u'a' && name[i - 1] <= u'z') {
            text.push_back(u'\u200B');
            words.emplace_back();
        }
        text.push_back(u);
        if (u == u' ')
            words.emplace_back();
        else
            words.back().push_back(u);
    }
    // One shared 1x1 canvas serves all measuring, for every instance of the control.
    static MCanvas measure(1, 1);
    // A standard 36-wide key leaves 36 - 2 * 2 = 32 pixels for its name.
    const int width = item.rect.Width() - 2 * kNameInset;
    const int base = font.size;
    item.fitText = CString(std::move(text));
    // The size drops one step at a time while above 7. If nothing fits, the loop ends at 7. A base
    // size of 7 or less is kept as it is.
    for (; font.size > kSmallestNameSize; --font.size) {
        bool wordsFit = true;
        for (const std::u16string& word : words)
            wordsFit = wordsFit && measure.MeasureString(CString(word), font).cx <= width;
        // Every word must fit on one line of the width, and the whole text, wrapped at that width,
        // must fit the key's height.
        if (wordsFit && measure.MeasureString(item.fitText, font, width, kTextWordWrap).cy <= item.rect.Height()) break;
    }
    // The fit is stored against the base size and the name, which the check at the top compares.
    item.fitFor = base;
    item.fitName = item.name;
    item.fitSize = font.size;
    return font;
}

CRect KeyFuncControl::GetItemRect(int position) const {
    std::lock_guard guard(m_itemLock);
    if (position < 0 || static_cast<size_t>(position) >= m_items.size()) return {};
    return WindowRectLocked(static_cast<size_t>(position));
}

// The caller must hold the lock and pass a valid position. The result is the stored rect shifted
// by the control's top-left.
CRect KeyFuncControl::WindowRectLocked(size_t position) const {
    const CRect rc = GetRect();
    CRect r = m_items[position]->rect;
    r.OffsetRect(rc.left, rc.top);
    return r;
}

// The first item in list order whose rect holds the point, or -1 when there is none.
int KeyFuncControl::ItemAtLocked(CPoint pt) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (WindowRectLocked(i).PtInRect(pt)) return static_cast<int>(i);
    return -1;
}

int KeyFuncControl::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    const int old = m_hover;
    if (GetRect().PtInRect(pt)) {
        CString tip;
        CRect tipRect;
        bool stays = false;
        {
            std::lock_guard guard(m_itemLock);
            // Moves within the item already hovered only set the hand cursor and possibly the
            // tooltip.
            if (m_hover >= 0 && static_cast<size_t>(m_hover) < m_items.size() &&
                WindowRectLocked(static_cast<size_t>(m_hover)).PtInRect(pt)) {
                stays = true;
                const Item& item = *m_items[static_cast<size_t>(m_hover)];
                // Function items start with empty names, so they show a tooltip only once
                // SetItemDesc has named them. m_tooltipItem makes sure the tooltip is raised only
                // once per stay on an item.
                if (item.code > kLastKeyCode && !item.name.IsEmpty() && m_tooltipItem != m_hover) {
                    m_tooltipItem = m_hover;
                    tip = item.name;
                    tipRect = WindowRectLocked(static_cast<size_t>(m_hover));
                }
            }
        }
        // The cursor and tooltip calls run after the lock is released.
        if (stays) {
            Platform::SetCursor(CursorKind::Hand);
            if (!tip.IsEmpty()) {
                SetTooltip(tip, tipRect);
                if (m_manager) {
                    m_manager->SetTooltip(tip, tipRect);
                    m_manager->SetTooltipCtrlID(m_id);
                }
            }
            return 1;
        }
        // The move that enters a new item only records it. The hand cursor and the tooltip come
        // with the next move inside that item.
        Platform::SetCursor(CursorKind::Arrow);
        ClearTooltip();
        std::lock_guard guard(m_itemLock);
        m_tooltipItem = -1;
        m_hover = ItemAtLocked(pt);
    } else {
        Platform::SetCursor(CursorKind::Arrow);
        // The tooltip is cleared only when the manager's current tooltip belongs to this control's
        // id.
        if (m_manager && m_manager->GetTooltipCtrlID() == m_id) ClearTooltip();
        m_hover = -1;
    }
    if (m_hover != old && IsVisible()) UpdateControl(1, 0);
    // Returns 1 only when the hovered item changed, and repaints in that case only if the control
    // is visible.
    return m_hover != old ? 1 : 0;
}

int KeyFuncControl::OnControlLButtonDown(unsigned, CPoint pt) {
    // Unlike the mouse-move handler, a press is reported as handled even when the control is
    // disabled or the point is outside.
    if (!IsEnabled()) return 1;
    if (!GetRect().PtInRect(pt)) return 1;
    int pressed = -1;
    {
        std::lock_guard guard(m_itemLock);
        // The item under the press, also when no move came before it.
        m_hover = ItemAtLocked(pt);
        m_pressed = m_hover;
        pressed = m_pressed;
    }
    // The pressed index goes out as wParam, so -1, for a press between items, arrives cast to
    // unsigned.
    SendMessageW(CN_PRESSED, static_cast<unsigned>(pressed), 0);
    UpdateControl(1, 0);
    return 1;
}

void KeyFuncControl::DrawControl(HDC& hdc, CRect) {
    if (!hdc) return;
    const CRect rc = GetRect();
    if (rc.IsRectEmpty()) return;
    // The items are redrawn only when m_update is unset, no cache exists, or the cache's size
    // differs from the control's. Otherwise the cached canvas is reused as it is.
    if (!m_update || !m_memDC || m_memDC->Width() != rc.Width() || m_memDC->Height() != rc.Height()) {
        MCanvas* cache = UpdateMemDC(hdc, rc.Width(), rc.Height());
        CopyBackgroundToCache(hdc);
        HDC target = cache;
        const ARGB color = GetTextColor();
        std::lock_guard guard(m_itemLock);
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = *m_items[i];
            const int at = static_cast<int>(i);
            // Checked and pressed items both show the pressed frame, and either outranks hover.
            const int state = at == m_checked || at == m_pressed ? kStatePressed
                              : at == m_hover                    ? kStateHover
                                                                 : kStateNormal;
            const CRect& r = item.rect;
            if (m_image && m_frameWidth > 0 && m_frameHeight > 0) {
                // With a 2-frame strip, a pressed item (state 2) uses frame 1.
                const int frame = std::min(state, m_imageCount - 1);
                const CRect src(frame * m_frameWidth, 0, (frame + 1) * m_frameWidth, m_frameHeight);
                // A 36-wide key stretches its frame. The 224-wide Space key draws it as a
                // nine-patch with 8-pixel corners.
                if (r.Width() <= kStretchWidth)
                    cache->DrawImage(m_image, r, src);
                else
                    MRender::DrawImageFrame(target, m_image, r, src.left, 0, m_frameWidth, m_frameHeight, kFrameCorner);
            }
            if (item.icon) {
                // For a 43x28 icon button, the icon sits at left + 11, top + 4.
                const int x = r.left + (r.Width() - kIconSize) / 2;
                const int y = r.top + (r.Height() - kIconSize) / 2;
                cache->DrawImage(item.icon.get(), CRect(x, y, x + kIconSize, y + kIconSize),
                                 CRect(0, 0, kIconSize, kIconSize));
            } else {
                const CRect box(r.left + kNameInset, r.top, r.right - kNameInset, r.bottom);
                // ItemFontLocked also sets item.fitText, which the next line draws, so this call
                // must come first.
                const MFont itemFont = ItemFontLocked(*m_items[i]);
                cache->DrawString(item.fitText, box, itemFont, color, kAlignCenter, kAlignVCenter, kTextWordWrap);
            }
        }
    }
    // The cache is copied to the target on every paint, whether or not it was rebuilt.
    DrawCacheToTarget(hdc);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(KeyFuncControl, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int) {
    // The factory ignores the title and enabled arguments, and the control is always created
    // enabled.
    return static_cast<MControl*>(new KeyFuncControl(p, id, rc, v));
});
