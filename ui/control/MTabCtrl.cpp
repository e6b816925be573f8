/*
 * Implements a tab strip whose tabs are laid out by RefreshItems and painted through DrawCached
 * with one slot per state; each draw then copies the hovered and selected tab rects out of the
 * matching slot. Every setter that changes geometry, visibility, separators or tab buttons ends in
 * RefreshItems. RefreshItems recomputes each visible tab's rect and button rect, pulls an
 * out-of-range selection back to a visible tab and shows only the selected tab's panel. Mouse
 * moves set the hover index and its tooltip, and a press on a tab button sends CN_ICON_PRESSED.
 * Button-up selects the hovered tab through SetSelectItem, which notifies CN_CLICKED and can start
 * a timer-driven fade. Scroll and key input are passed to the selected tab's panel.
 */
#include "ui/control/MTabCtrl.h"

#include <algorithm>
#include <cstdint>

#include "ui/control/ButtonPaint.h"
#include "ui/control/MTabLayout.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"
#include "ui/render/MRender.h"

namespace {
// Frames assumed for a tab's image strip when InsertItem gets a count below 1.
constexpr int kDefaultFrames = 3;
constexpr int kVerticalSlots = 4;    // idle, hovered, selected, disabled
constexpr int kHorizontalBands = 2;  // idle, hovered or selected
constexpr int kTitleHeight = 20;
constexpr int kTitleGap = 3;             // between the image and the title
constexpr int kImageLift = 25;           // the image is centred in the tab height minus this
constexpr int kHorizontalImageTop = 10;  // below the top padding
constexpr int kTitleFontSize = 13;
constexpr ARGB kTitleIdle = 0xFFFFFFFF;
constexpr ARGB kTitleActive = 0xFF11A9FD;
constexpr int kButtonInset = 3;  // the tab button sits this far inside the tab's right and top
constexpr int kButtonSize = 12;  // tab button without an image
// Frames in the tab-button strip; PaintTabButton clamps buttonState into 0..3 to pick one.
constexpr int kButtonFrames = 4;
// Timer id, matched in OnWindowTimer so that other timers go to the base class.
constexpr unsigned kAnimateTimer = 100;
constexpr unsigned kAnimateStepMs = 30;
// Ticks of one fade; the selected tab's alpha is m_animateStep / 8.
constexpr int kAnimateSteps = 8;
}  // namespace

TabItemInfo::TabItemInfo() = default;
TabItemInfo::~TabItemInfo() = default;

MTabCtrl::MTabCtrl(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    // Until SetTabCtrlWidth/Height are called, each tab is as large as the whole control.
    m_imageCount = kDefaultFrames;
    m_hAlign = kAlignCenter;
    m_ctrlWidth = rect.Width();
    m_ctrlHeight = rect.Height();
}

MTabCtrl::~MTabCtrl() = default;

int MTabCtrl::InsertItem(unsigned id, const char16_t* title, const char16_t* imageFile, MControl* panel, int count,
                         int width) {
    auto item = std::make_unique<TabItemInfo>();
    item->id = id;
    item->title = title ? title : u"";
    item->panel = panel;
    // A strip of width W splits into W / frameCount frames, e.g. a 300 px strip with 3 frames
    // gives 100 px frames; a strip narrower than its frame count would give 0 px frames, so it is
    // dropped below.
    item->frameCount = count < 1 ? kDefaultFrames : count;
    if (imageFile && *imageFile) {
        item->image = MImage::FromFile(skin::SkinPath(CString(imageFile)));
        if (item->image && item->image->GetWidth() >= item->frameCount) {
            item->frameWidth = item->image->GetWidth() / item->frameCount;
            item->frameHeight = item->image->GetHeight();
        } else {
            buttonpaint::ReportOnce(CString(imageFile), item->image ? "is narrower than its frames; drawing a plain tab"
                                                                    : "is missing; drawing a plain tab");
            item->image.reset();
        }
    }
    const CRect rc = GetRect();
    // The horizontal layout keeps this width only while m_itemWidth is 0, because RefreshItems
    // then reuses the rect's current width.
    const int w = width > 0 ? width : item->frameWidth > 0 ? item->frameWidth : m_itemWidth;
    item->rect = CRect(rc.left, rc.top, rc.left + w, rc.bottom);
    m_items.push_back(std::move(item));
    RefreshItems();
    return 1;
}

bool MTabCtrl::DeleteItem(int index) {
    if (!Valid(index)) return false;
    // The panel pointer is read before erase, which destroys the item that holds it.
    MControl* panel = m_items[static_cast<size_t>(index)]->panel;
    m_items.erase(m_items.begin() + index);
    if (panel && HasChild(panel)) RemoveControl(panel);
    // A tab removed before the selection shifts the selected index down by one. Removing the
    // selected tab leaves the index on the next tab. If that tab was the last one, RefreshItems
    // moves the index back to the last visible tab.
    if (index < m_select) --m_select;
    if (m_items.empty()) m_select = -1;
    m_hover = -1;
    m_previous = -1;
    RefreshItems();
    return true;
}

TabItemInfo* MTabCtrl::GetItemInfo(int index) {
    // Items are held by unique_ptr, so this pointer stays valid across later inserts and is only
    // invalidated when DeleteItem removes that tab.
    return Valid(index) ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

unsigned MTabCtrl::GetItemID(int index) const {
    return Valid(index) ? m_items[static_cast<size_t>(index)]->id : 0;
}

bool MTabCtrl::SetItemText(int index, const CString& text) {
    if (!Valid(index)) return false;
    m_items[static_cast<size_t>(index)]->title = text;
    UpdateControl(1, 0);
    return true;
}

bool MTabCtrl::SetItemVisible(int index, int visible) {
    if (!Valid(index)) return false;
    m_items[static_cast<size_t>(index)]->visible = visible;
    RefreshItems();
    return true;
}

int MTabCtrl::GetItemVisible(int index) const {
    return Valid(index) ? m_items[static_cast<size_t>(index)]->visible : 0;
}

namespace {
// The share of `space` each of count tabs gets, kept within minSize..size
// when minSize > 0; size alone otherwise. No tabs: the whole space.
int ShareOf(int space, int count, int size, int minSize) {
    // Worked example: space 300, count 4, size 100, minSize 60 gives 75. With count 10 the share
    // of 30 is raised to 60.
    if (minSize <= 0) return size;
    const int available = count > 0 ? space / count : space;
    if (available < minSize) return minSize;
    if (available > size) return size;
    return available;
}
}  // namespace

void MTabCtrl::SetItemWidth(int width, int minWidth, int refresh) {
    // The share uses the tab count at the time of the call, so setting it before tabs are inserted
    // divides the whole width by nothing.
    const int next = ShareOf(GetRect().Width() - m_padLeft - m_padRight, GetItemCount(), width, minWidth);
    const bool changed = next != m_itemWidth;
    m_itemWidth = next;
    if (refresh && changed) RefreshItems();
}

void MTabCtrl::SetItemHeight(int height, int minHeight, int refresh) {
    const int next = ShareOf(GetRect().Height() - m_padTop - m_padBottom, GetItemCount(), height, minHeight);
    const bool changed = next != m_itemHeight;
    m_itemHeight = next;
    if (refresh && changed) RefreshItems();
}

void MTabCtrl::SetTabCtrlWidth(int width) {
    m_ctrlWidth = std::max(0, width);
    RefreshItems();
}

void MTabCtrl::SetTabCtrlHeight(int height) {
    m_ctrlHeight = std::max(0, height);
    RefreshItems();
}

void MTabCtrl::SetLeftRightPading(int left, int right) {
    m_padLeft = left;
    m_padRight = right;
    RefreshItems();
}

void MTabCtrl::SetTopBottomPading(int top, int bottom) {
    m_padTop = top;
    m_padBottom = bottom;
    RefreshItems();
}

void MTabCtrl::SetTabType(TAB_TYPE type) {
    // Any value other than vertical falls back to horizontal.
    m_type = type == TAB_TYPE_VERTICAL ? TAB_TYPE_VERTICAL : TAB_TYPE_HORIZONTAL;
    RefreshItems();
}

void MTabCtrl::SetSeparator(int size, ARGB color) {
    m_separator = std::max(0, size);
    m_separatorColor = color;
    RefreshItems();
}

void MTabCtrl::SetTabButton(int on, const char16_t* imageFile) {
    m_tabButtons = on;
    m_buttonImage.reset();
    if (on && imageFile && *imageFile) {
        m_buttonImage = MImage::FromFile(skin::SkinPath(CString(imageFile)));
        // A strip narrower than its four frames is dropped, and the button is then drawn as a
        // plain mark.
        if (!m_buttonImage || m_buttonImage->GetWidth() < kButtonFrames) {
            buttonpaint::ReportOnce(CString(imageFile), "is missing; drawing plain tab buttons");
            m_buttonImage.reset();
        }
    }
    RefreshItems();
}

void MTabCtrl::SetTabTooltip(int index, const CString& text) {
    if (Valid(index)) m_items[static_cast<size_t>(index)]->tooltip = text;
}

void MTabCtrl::ClearTabTooltip() {
    for (auto& item : m_items) item->tooltip.Empty();
    // The manager's tooltip is only cleared when it belongs to this control, so tooltips of other
    // controls survive.
    if (m_manager && m_manager->GetTooltipCtrlID() == GetControlID()) m_manager->ClearTooltip();
}

void MTabCtrl::RefreshItems() {
    const CRect rc = GetRect();
    int x = rc.left + m_padLeft;
    int y = rc.top + m_padTop;
    const int count = GetItemCount();
    int lastVisible = -1;
    for (int i = 0; i < count; ++i) {
        TabItemInfo& item = *m_items[static_cast<size_t>(i)];
        if (!item.visible) {
            // Hidden tabs get empty rects so ItemAt, the button hit-tests and CopyTabFromSlot all
            // skip them.
            item.rect = CRect();
            item.buttonRect = CRect();
            continue;
        }
        lastVisible = i;
        const bool last = i == count - 1;
        if (m_type == TAB_TYPE_VERTICAL) {
            item.rect = CRect(x, y, x + m_ctrlWidth, y + m_ctrlHeight);
            // Vertical tabs are stacked m_ctrlHeight + 1 apart plus the separator. "last" means
            // the final index, not the final visible tab.
            y += m_ctrlHeight + 1 + (last ? 0 : m_separator);
        } else {
            const int w = m_itemWidth > 0 ? m_itemWidth : item.rect.Width();
            item.rect = CRect(x, y, x + w, y + m_ctrlHeight);
            x += w + (last ? 0 : m_separator);
        }
        if (m_tabButtons) {
            // The button size comes from one frame of the strip, or 12x12 without one, pinned 3 px
            // inside the tab's top-right corner.
            const int bw = m_buttonImage ? m_buttonImage->GetWidth() / kButtonFrames : kButtonSize;
            const int bh = m_buttonImage ? m_buttonImage->GetHeight() : kButtonSize;
            const int right = item.rect.right - kButtonInset;
            item.buttonRect = CRect(right - bw, item.rect.top + kButtonInset, right, item.rect.top + kButtonInset + bh);
        } else {
            item.buttonRect = CRect();
        }
    }
    // Only an index past the end is corrected; a selection on a tab that is now hidden is kept.
    if (m_select >= count) m_select = lastVisible;
    if (m_hover >= count) m_hover = -1;
    ShowSelectedPanel();
    UpdateControl(1, 0);
}

void MTabCtrl::ShowSelectedPanel() {
    for (int i = 0; i < GetItemCount(); ++i) {
        MControl* panel = m_items[static_cast<size_t>(i)]->panel;
        if (!panel) continue;
        const int show = i == m_select ? 1 : 0;
        // SetVisible repaints the panels that change.
        if ((panel->IsVisible() != 0) != (show != 0)) panel->SetVisible(show);
    }
}

int MTabCtrl::SetSelectItem(int index) {
    if (index == m_select || !Valid(index)) return m_select;
    const int previous = m_select;
    m_previous = m_select;
    m_select = index;
    m_hover = -1;
    // The notification goes out before the panels switch, so its handler still sees the old panel
    // shown.
    SendMessageW(CN_CLICKED, static_cast<unsigned>(index), 0);
    // The owner may have changed the tabs while handling the notification.
    if (!Valid(m_select)) return previous;
    ShowSelectedPanel();
    if (m_animateChange && m_manager) {
        m_animateStep = 1;
        m_manager->SetTimer(this, kAnimateTimer, kAnimateStepMs);
    }
    UpdateControl(0, 0);
    // The page area is repainted too, since the newly shown panel may lie outside the control's
    // rect.
    if (!m_updateRect.IsRectEmpty()) UpdateControl(m_updateRect, 0, 0);
    return previous;
}

int MTabCtrl::OnWindowTimer(unsigned key) {
    if (key != kAnimateTimer) return MControlFont::OnWindowTimer(key);
    // SetSelectItem starts at step 1; each tick advances it, and the tick that would pass step 8
    // resets it to 0 and stops the timer. A stray tick with no fade running stops it at once.
    if (m_animateStep == 0 || ++m_animateStep > kAnimateSteps) {
        m_animateStep = 0;
        if (m_manager) m_manager->KillTimer(this, kAnimateTimer);
    }
    UpdateControl(0, 0);
    return 1;
}

MControl* MTabCtrl::CreatePanel(const char16_t* cls, unsigned id, CRect rect) {
    // Any other class name yields null, and no child is created.
    if (!cls || CString(cls) != CString(u"MTabLayout")) return nullptr;
    auto* panel = new MTabLayout(this, id, rect, u"", 1, 1);
    // The new page is added as a child and given this control's manager, which may still be null
    // before InitControl.
    panel->SetRunTimer(1);
    AddControl(panel);
    panel->SetManager(m_manager);
    return panel;
}

bool MTabCtrl::PtInTabButton(CPoint pt, TabItemInfo& info) {
    if (!m_tabButtons) return false;
    for (const auto& item : m_items) {
        if (!item->visible || !item->buttonRect.PtInRect(pt)) continue;
        // Fields are copied one by one because TabItemInfo is not copyable; the image and the
        // tooltip are not passed on.
        info.visible = item->visible;
        info.frameWidth = item->frameWidth;
        info.frameHeight = item->frameHeight;
        info.frameCount = item->frameCount;
        info.rect = item->rect;
        info.title = item->title;
        info.id = item->id;
        info.buttonRect = item->buttonRect;
        info.buttonState = item->buttonState;
        info.panel = item->panel;
        return true;
    }
    return false;
}

void MTabCtrl::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    // Pages made before the control was attached join its window now.
    for (MControl* child : ChildSnapshot())
        if (!child->GetManager()) child->SetManager(manager);
}

int MTabCtrl::PtInRect(CPoint pt) {
    // The selected panel extends the hit area, so clicks on a page beside the tabs still reach
    // this control.
    if (MControlFont::PtInRect(pt)) return 1;
    // The selected page may lie outside the tabs.
    if (!IsVisible() || !Valid(m_select)) return 0;
    MControl* panel = m_items[static_cast<size_t>(m_select)]->panel;
    return panel && HasChild(panel) && panel->PtInRect(pt) ? 1 : 0;
}

void MTabCtrl::SetControlRect(CRect rc) {
    const CRect before = GetRect();
    MControlFont::SetControlRect(rc);
    // The tab size follows the control only while it still equals the old control size. For
    // example, a 200 px control with 200 px tabs resized to 250 gives 250 px tabs, while 80 px
    // tabs stay 80.
    if (m_ctrlWidth == before.Width()) m_ctrlWidth = rc.Width();
    if (m_ctrlHeight == before.Height()) m_ctrlHeight = rc.Height();
    RefreshItems();
}

int MTabCtrl::ItemAt(CPoint pt) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        const TabItemInfo& item = *m_items[static_cast<size_t>(i)];
        if (item.visible && item.rect.PtInRect(pt)) return i;
    }
    return -1;
}

void MTabCtrl::SetHover(int hover) {
    if (hover == m_hover) return;
    m_hover = hover;
    if (m_manager) {
        // A tab without tooltip text, or no tab at all, clears the tooltip if this control owns
        // it.
        const CString tip = Valid(hover) ? m_items[static_cast<size_t>(hover)]->tooltip : CString();
        if (!tip.IsEmpty()) {
            m_manager->SetTooltip(tip, m_items[static_cast<size_t>(hover)]->rect);
            m_manager->SetTooltipCtrlID(GetControlID());
        } else if (m_manager->GetTooltipCtrlID() == GetControlID()) {
            m_manager->ClearTooltip();
        }
    }
    UpdateControl(0, 0);
}

int MTabCtrl::OnControlMouseMove(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    // Outside the control's own rect, such as over a page panel, the hover index is cleared.
    SetHover(GetRect().PtInRect(pt) ? ItemAt(pt) : -1);
    return m_hover >= 0 ? 1 : 0;
}

int MTabCtrl::OnControlLButtonDown(unsigned, CPoint pt) {
    // Presses only matter on tab buttons; selecting a tab waits for the button-up.
    if (!IsEnabled() || !m_tabButtons) return 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        TabItemInfo& item = *m_items[static_cast<size_t>(i)];
        if (!item.visible || !item.buttonRect.PtInRect(pt)) continue;
        item.buttonState = 2;
        UpdateControl(1, 0);
        SendMessageW(CN_ICON_PRESSED, static_cast<unsigned>(i), 0);
        return 1;
    }
    return 0;
}

int MTabCtrl::OnControlLButtonUp(unsigned, CPoint pt) {
    if (!IsEnabled()) return 0;
    bool released = false;
    for (auto& item : m_items)
        if (item->buttonState == 2) item->buttonState = 0, released = true;
    if (released) UpdateControl(1, 0);
    // A tab is selected only when the pointer is released over the tab that is currently hovered.
    if (Valid(m_hover) && m_items[static_cast<size_t>(m_hover)]->rect.PtInRect(pt)) SetSelectItem(m_hover);
    return 1;
}

int MTabCtrl::OnControlScroll(int bar, unsigned dir, CPoint pt) {
    if (!Valid(m_select)) return 0;
    const TabItemInfo& item = *m_items[static_cast<size_t>(m_select)];
    // Scrolling is passed on only while the pointer is over the selected tab itself.
    if (!item.panel || !item.rect.PtInRect(pt)) return 0;
    return item.panel->OnControlScroll(bar, dir, pt);
}

int MTabCtrl::OnControlKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (!Valid(m_select)) return 0;
    MControl* panel = m_items[static_cast<size_t>(m_select)]->panel;
    return panel ? panel->OnKeyDown(key, repeat, flags) : 0;
}

void MTabCtrl::PaintTabButton(MCanvas& canvas, const CRect& box, int state) {
    if (box.IsRectEmpty()) return;
    if (m_buttonImage) {
        const int fw = m_buttonImage->GetWidth() / kButtonFrames;
        const int frame = std::clamp(state, 0, kButtonFrames - 1);
        canvas.DrawImage(m_buttonImage.get(), box, CRect(frame * fw, 0, (frame + 1) * fw, m_buttonImage->GetHeight()));
        return;
    }
    // Without a strip, the button is a theme-coloured circle with an X drawn 3.5 px inside it.
    const ARGB color = Theme().buttonFace[state & 3];
    canvas.FillEllipse(box.left, box.top, box.Width(), box.Height(), color);
    canvas.DrawLine(box.left + 3.5, box.top + 3.5, box.right - 3.5, box.bottom - 3.5, Theme().text, 1.5);
    canvas.DrawLine(box.right - 3.5, box.top + 3.5, box.left + 3.5, box.bottom - 3.5, Theme().text, 1.5);
}

MFont MTabCtrl::GetTitleFont() const {
    // Vertical titles use the manager's font at 13 px with this control's style; horizontal titles
    // use the control's own draw font.
    return m_type == TAB_TYPE_VERTICAL ? MFont{Manager::GetFontName(), kTitleFontSize, m_fontStyle} : GetDrawFont();
}

void MTabCtrl::PaintVerticalSlot(MCanvas& canvas, const CRect& rc, int slot) {
    const CRect mine = GetRect();
    const MFont font = GetTitleFont();
    // Slot 3 is the disabled control: idle frames, grey titles.
    const bool disabled = slot == kVerticalSlots - 1;
    const ARGB titleColor = slot == 0 ? kTitleIdle : disabled ? Theme().textDisabled : kTitleActive;
    for (const auto& item : m_items) {
        if (!item->visible) continue;
        CRect tab = item->rect;
        // Tab rects are in window coordinates; shifting by rc minus the control's origin places
        // them inside this slot of the cache.
        tab.OffsetRect(rc.left - mine.left, rc.top - mine.top);
        int imageH = 0;
        if (item->image) {
            const int fw = item->frameWidth;
            const int fh = item->frameHeight;
            // Slot k uses frame k, limited to the strip: with 2 frames, slot 2 reuses frame 1. The
            // disabled slot uses frame 0.
            const int frame = disabled ? 0 : std::min(slot, item->frameCount - 1);
            const int x = tab.left + (tab.Width() - fw) / 2;
            // Worked example: for a 100 px tab and a 40 px image, the image top is tab.top +
            // (100-25-40)/2 = +17, and the title top is tab.top + 3 + 40 + (100-40-20)/2 = +63.
            const int y = tab.top + (tab.Height() - kImageLift - fh) / 2;
            canvas.DrawImage(item->image.get(), CRect(x, y, x + fw, y + fh),
                             CRect(frame * fw, 0, (frame + 1) * fw, fh));
            imageH = fh;
        } else {
            // A plain tab: the state's face behind the title.
            if (slot > 0) canvas.FillRect(tab, Theme().buttonFace[slot == 3 ? 3 : 1]);
        }
        if (!item->title.IsEmpty()) {
            const int top = item->image ? tab.top + kTitleGap + imageH + (tab.Height() - imageH - kTitleHeight) / 2
                                        : tab.top + (tab.Height() - kTitleHeight) / 2;
            canvas.DrawString(item->title, CRect(tab.left, top, tab.right, top + kTitleHeight), font, titleColor,
                              kAlignCenter, kAlignVCenter, kTextNoWrap | kTextEllipsis);
        }
        if (m_tabButtons) {
            CRect button = item->buttonRect;
            button.OffsetRect(rc.left - mine.left, rc.top - mine.top);
            PaintTabButton(canvas, button, item->buttonState);
        }
    }
}

void MTabCtrl::PaintHorizontalBand(MCanvas& canvas, const CRect& rc, int band) {
    const CRect mine = GetRect();
    int index = 0;
    for (const auto& item : m_items) {
        const bool last = ++index == GetItemCount();
        if (!item->visible) continue;
        CRect tab = item->rect;
        tab.OffsetRect(rc.left - mine.left, rc.top - mine.top);
        if (item->image) {
            const int fw = item->frameWidth;
            const int fh = item->frameHeight;
            // A single-frame strip shows frame 0 in both bands.
            const int frame = item->frameCount > 1 ? band : 0;
            const int x = tab.left + (tab.Width() - fw) / 2;
            // The image top is measured from the padding rather than the tab, which is the same
            // place because RefreshItems puts every tab at the top padding.
            const int y = rc.top + m_padTop + kHorizontalImageTop;
            canvas.DrawImage(item->image.get(), CRect(x, y, x + fw, y + fh),
                             CRect(frame * fw, 0, (frame + 1) * fw, fh));
        } else {
            // Without its strip a tab shows a plain face and its title.
            CRect face = tab;
            face.DeflateRect(1, 1);
            canvas.FillRoundRect(face.left, face.top, face.Width(), face.Height(), 3, 3,
                                 Theme().buttonFace[band == 0 ? 0 : 1]);
            canvas.DrawString(item->title, tab, GetDrawFont(), band == 0 ? GetTextColor() : kTitleActive, kAlignCenter,
                              kAlignVCenter, kTextNoWrap | kTextEllipsis);
        }
        // The separator fills the gap RefreshItems left after each tab except the final index.
        if (m_separator > 0 && !last)
            canvas.FillRect(CRect(tab.right, tab.top, tab.right + m_separator, tab.bottom), m_separatorColor);
        if (m_tabButtons) {
            CRect button = item->buttonRect;
            button.OffsetRect(rc.left - mine.left, rc.top - mine.top);
            PaintTabButton(canvas, button, item->buttonState);
        }
    }
}

void MTabCtrl::CopyTabFromSlot(HDC& hdc, int index, int slot, double alpha) {
    MCanvas* cache = GetMemDC();
    if (!Valid(index) || !cache || !hdc) return;
    const CRect mine = GetRect();
    CRect tab;
    if (!tab.IntersectRect(m_items[static_cast<size_t>(index)]->rect, mine)) return;
    CRect src = tab;
    // The cache holds the slots side by side, one control width apart. For a control at x=100, 200
    // px wide, a tab at x=120 in slot 2 is read from x = 120 + 400 - 100 = 420.
    src.OffsetRect(slot * mine.Width() - mine.left, -mine.top);
    // Fully opaque copies are plain blits; partial alpha blends the slot over what is already
    // drawn.
    if (alpha >= 1.0)
        hdc->CopyCanvas(*cache, src, tab.TopLeft());
    else
        hdc->DrawCanvas(*cache, tab, src, alpha);
}

void MTabCtrl::DrawControl(HDC& hdc, CRect) {
    if (m_type == TAB_TYPE_VERTICAL) {
        // A disabled control passes slot 3 as the base, which PaintVerticalSlot paints with grey
        // titles and idle frames; no hover or selection is layered on it.
        const int base = IsEnabled() ? 0 : 3;
        DrawCached(hdc, kVerticalSlots, base,
                   [this](MCanvas& canvas, const CRect& rc, int slot) { PaintVerticalSlot(canvas, rc, slot); });
        if (!IsEnabled()) return;
        CopyTabFromSlot(hdc, m_hover, 1, 1.0);
        // During a fade the selected tab is blended in at step/8, e.g. 0.25 at step 2; with no
        // fade it is copied fully.
        const double fade = m_animateStep > 0 ? static_cast<double>(m_animateStep) / kAnimateSteps : 1.0;
        CopyTabFromSlot(hdc, m_select, 2, fade);
        return;
    }
    DrawCached(hdc, kHorizontalBands, 0,
               [this](MCanvas& canvas, const CRect& rc, int band) { PaintHorizontalBand(canvas, rc, band); });
    if (!IsEnabled()) return;
    CopyTabFromSlot(hdc, m_hover, 1, 1.0);
    const double fade = m_animateStep > 0 ? static_cast<double>(m_animateStep) / kAnimateSteps : 1.0;
    // The horizontal cache has only two bands, so the selected tab comes from band 1 like the
    // hovered one.
    CopyTabFromSlot(hdc, m_select, 1, fade);
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(MTabCtrl, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    // The text argument is ignored; tabs are added later through InsertItem.
    return static_cast<MControl*>(new MTabCtrl(p, id, rc, v, e));
});
