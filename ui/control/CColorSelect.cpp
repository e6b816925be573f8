/*
 * Builds a horizontal row of CColorButton children sharing one group and relays their presses as a
 * colour choice. SetColorIndex creates swatches on demand, with control ids counted from
 * kFirstChoiceId, which lets OnBaseMessage turn a child's id back into its index. The constructor
 * fills the row with seven colours. SetSelectColor only checks the matching swatches, while a
 * press on one sends CN_COLOR_CHANGED with its colour.
 */
#include "ui/control/CColorSelect.h"

#include "ui/control/CColorButton.h"
#include "ui/core/PaintManager.h"

namespace {
constexpr unsigned kFirstChoiceId = 1;
constexpr int kMaxChoices = 64;
}  // namespace

CColorSelect::CColorSelect(MObject* parent, unsigned id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, u"", visible, enabled, 1) {
    // Each call passes the current count, so each call appends one swatch.
    for (COLORREF c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu, 0xFFFF00u, 0xFFFFFFu})
        SetColorIndex(GetChoiceCount(), c);
}

CColorButton* CColorSelect::GetChoice(int index) const {
    return index >= 0 && index < GetChoiceCount() ? m_swatches[static_cast<size_t>(index)] : nullptr;
}

bool CColorSelect::SetColorIndex(int index, COLORREF color) {
    // At most 64 choices; an index out of range returns false and creates nothing.
    if (index < 0 || index >= kMaxChoices) return false;
    while (GetChoiceCount() <= index) {
        const CRect rc = GetRect();
        // Swatches sit side by side on the control's top edge; index 2 starts at x = left + 2 *
        // (24 + 6) = left + 60.
        const int x = rc.left + GetChoiceCount() * (kSwatch + kGap);
        auto* swatch = new CColorButton(this, kFirstChoiceId + static_cast<unsigned>(GetChoiceCount()),
                                        CRect(x, rc.top, x + kSwatch, rc.top + kSwatch));
        swatch->SetGroupName(u"clr_sel_group");
        AddControl(swatch);
        // A manager set later reaches the swatches through InitControl.
        if (m_manager) swatch->SetManager(m_manager);
        m_swatches.push_back(swatch);
    }
    m_swatches[static_cast<size_t>(index)]->SetColor(color);
    return true;
}

void CColorSelect::SetSelectColor(COLORREF color) {
    m_color = color;
    // Every swatch of that colour is checked and all others unchecked, without CN_PRESSED, a
    // notification or a group reset.
    for (CColorButton* s : m_swatches) s->SetControlCheck(s->GetColor() == color);
}

void CColorSelect::InitControl(PaintManager* manager) {
    MControlFont::InitControl(manager);
    for (CColorButton* s : m_swatches) s->SetManager(manager);
}

long CColorSelect::OnBaseMessage(unsigned ctrlId, unsigned msg, unsigned, long) {
    if (msg != CN_PRESSED) return 0;
    // Ids below kFirstChoiceId or past the row give an index GetChoice rejects, so nothing is sent
    // for them, though CN_PRESSED is still reported as handled.
    const int index = static_cast<int>(ctrlId - kFirstChoiceId);
    if (CColorButton* s = GetChoice(index)) {
        m_color = s->GetColor();
        SendMessageW(CN_COLOR_CHANGED, 0, static_cast<long>(m_color));
    }
    return 1;
}

ORBEL_REGISTER_CONTROL(CColorSelect, [](MObject* p, unsigned id, CRect rc, const char16_t*, int v, int e) {
    return static_cast<MControl*>(new CColorSelect(p, id, rc, v, e));
});
