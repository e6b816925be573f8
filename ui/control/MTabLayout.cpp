/*
 * A panel that lets its children decide mouse hit tests: it answers for a point only when a child
 * under that point responds, and registers itself with the control factory.
 */
#include "ui/control/MTabLayout.h"

#include "ui/core/PaintManager.h"

MTabLayout::MTabLayout(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled)
    : MPanel(parent, id, rect, title, visible, enabled) {
    m_runTimer = 1;
}

int MTabLayout::OnCheckMouseResponse(unsigned flags, CPoint pt) {
    for (MControl* child : ChildSnapshot())
        if (child->PtInRect(pt) && child->OnCheckMouseResponse(flags, pt)) return 1;
    return 0;
}

ORBEL_REGISTER_CONTROL(MTabLayout, [](MObject* p, unsigned id, CRect rc, const char16_t* t, int v, int e) {
    return static_cast<MControl*>(new MTabLayout(p, id, rc, t, v, e));
});
