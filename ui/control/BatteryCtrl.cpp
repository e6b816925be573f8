/*
 * Draws a battery gauge from a skinned outline, a fill image cut to the level and a charging icon.
 * Any image that is absent is replaced by a plain shape in theme colours. SetBatteryIcon and
 * SetBatteryInfo store their values and ask for a rebuild. DrawControl paints through the base
 * class's cache, which calls PaintGauge with the area to fill. While charging, the fill and the
 * percentage are left out and the icon is drawn to the right of the outline.
 */
#include "ui/control/BatteryCtrl.h"

#include <algorithm>
#include <cstdint>

#include "ui/control/ButtonPaint.h"
#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"
#include "ui/core/MTheme.h"
#include "ui/core/PaintManager.h"
#include "ui/core/SkinPath.h"

namespace {
constexpr int kChargingGap = 5;  // between the outline and the charging icon
constexpr int kPlainWidth = 30;  // the plain gauge's outline without images
constexpr int kPlainHeight = 16;
constexpr int kPlainTip = 3;  // the plain gauge's terminal

// An empty name gives no image and no report; a file that fails to load is reported once and gives
// null, so the plain drawing takes its place.
std::unique_ptr<MImage> LoadOwned(const CString& file) {
    if (file.IsEmpty()) return nullptr;
    auto image = MImage::FromFile(skin::SkinPath(file));
    if (!image) buttonpaint::ReportOnce(file, "is missing; drawing a plain battery");
    return image;
}
}  // namespace

BatteryCtrl::BatteryCtrl(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    m_imageCount = 1;
    m_fontSize = 14;
}

BatteryCtrl::~BatteryCtrl() = default;

void BatteryCtrl::SetBatteryIcon(const char16_t* fillFile, const char16_t* chargingFile) {
    m_fillFile = fillFile ? fillFile : u"";
    m_chargingFile = chargingFile ? chargingFile : u"";
    m_fill = LoadOwned(m_fillFile);
    m_charging = LoadOwned(m_chargingFile);
    UpdateControl(1, 0);
}

void BatteryCtrl::SetBatteryInfo(int level, int state) {
    // The clamp runs before the change test, so e.g. 120 followed by 100 counts as no change and
    // causes no rebuild.
    level = std::clamp(level, 0, 100);
    if (level == m_level && state == m_state) return;
    m_level = level;
    m_state = state;
    UpdateControl(1, 0);
}

CSize BatteryCtrl::OutlineSize() const {
    // The skinned outline is one frame of the base class's image strip; without one the fixed
    // plain size is used.
    if (m_image && m_frameWidth > 0) return {m_frameWidth, m_frameHeight};
    return {kPlainWidth, kPlainHeight};
}

int BatteryCtrl::GetFillWidth() const {
    if (m_state == kStateCharging) return 0;
    // The plain fill is inset 2 pixels on each side and stops before the tip: 30 - 3 - 4 = 23
    // pixels, so level 50 gives 23 * 50 / 100 = 11. The product is computed in 64 bits.
    const int width = m_fill ? m_fill->GetWidth() : OutlineSize().cx - kPlainTip - 4;
    return static_cast<int>(int64_t{m_level} * std::max(0, width) / 100);
}

void BatteryCtrl::PaintGauge(MCanvas& canvas, const CRect& rc) {
    const CSize outline = OutlineSize();
    const bool skinned = m_image && m_frameWidth > 0;
    // Lets StripUsable report a strip that was asked for but cannot be used; its result is not
    // needed because `skinned` has already chosen the plain path.
    if (!skinned && !m_imagePath.IsEmpty()) buttonpaint::StripUsable(*this);
    // The plain outline is centred vertically in rc, while a skinned one is drawn from rc's top.
    const int top = rc.top + (skinned ? 0 : (rc.Height() - outline.cy) / 2);
    const int fillW = GetFillWidth();
    if (skinned) {
        canvas.DrawImage(m_image, CRect(rc.left, rc.top, rc.left + outline.cx, rc.top + outline.cy),
                         CRect(0, 0, outline.cx, outline.cy));
    } else {
        const CRect body(rc.left, top, rc.left + outline.cx - kPlainTip, top + outline.cy);
        canvas.DrawRect(body, Theme().text, 1.0);
        canvas.FillRect(CRect(body.right, top + outline.cy / 3, body.right + kPlainTip, top + 2 * outline.cy / 3),
                        Theme().text);
    }
    if (fillW > 0) {
        // The fill image is placed at rc's top-left at its own height and cut from its left edge
        // to fillW; the plain fill sits 2 pixels inside the body.
        if (m_fill) {
            const int fh = m_fill->GetHeight();
            canvas.DrawImage(m_fill.get(), CRect(rc.left, rc.top, rc.left + fillW, rc.top + fh),
                             CRect(0, 0, fillW, fh));
        } else {
            canvas.FillRect(CRect(rc.left + 2, top + 2, rc.left + 2 + fillW, top + outline.cy - 2), Theme().checkMark);
        }
    }
    if (m_state == kStateCharging) {
        const int x = rc.left + outline.cx + kChargingGap;
        if (m_charging) {
            const int w = m_charging->GetWidth();
            const int h = m_charging->GetHeight();
            const int y = rc.top + (rc.Height() - h) / 2;
            canvas.DrawImage(m_charging.get(), CRect(x, y, x + w, y + h), CRect(0, 0, w, h));
        } else {
            // A plain bolt.
            const int y = rc.top + rc.Height() / 2;
            // Six vertices of a bolt about 10 pixels wide and 14 tall around rc's vertical centre,
            // starting kChargingGap to the right of the outline.
            const CPoint bolt[] = {{x + 6, y - 7}, {x, y + 1},      {x + 5, y + 1},
                                   {x + 4, y + 7}, {x + 10, y - 1}, {x + 5, y - 1}};
            canvas.FillPolygon(bolt, 6, Theme().progressBar);
        }
    } else if (m_level != 0) {
        canvas.DrawString(CString::FromInt(m_level) + u"%", CRect(rc.left, rc.top, rc.left + outline.cx, rc.bottom),
                          GetDrawFont(), GetTextColor(), kAlignCenter, kAlignVCenter, kTextNoWrap);
    }
}

void BatteryCtrl::DrawControl(HDC& hdc, CRect) {
    // The clip rect is not used; painting happens through the base class's cache.
    DrawCached(hdc, 1, 0, [this](MCanvas& canvas, const CRect& rc, int) { PaintGauge(canvas, rc); });
}

// Joins the factory under its own name.
ORBEL_REGISTER_CONTROL(BatteryCtrl, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new BatteryCtrl(p, id, rc, v, e));
});
