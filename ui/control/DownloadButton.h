// DownloadButton: a push button that turns into a progress bar with its
// percentage while a download runs (percentage > 0); then the progress look
// shows whatever the pointer does.
#pragma once

#include "ui/control/MButton.h"

class DownloadButton : public MButton {
public:
    DownloadButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"DownloadButton"; }
    // Clamped to 0..100; 0 and below give the plain button back.
    void SetDownloadProcess(int percent);
    [[nodiscard]] int GetDownloadProcess() const { return m_percent; }

protected:
    [[nodiscard]] int SlotCount() const override { return m_percent > 0 ? 1 : 4; }
    [[nodiscard]] int ShownSlot() const override { return m_percent > 0 ? 0 : m_state; }
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    int m_percent = 0;
};
