// CIconButton: a push button with a latch: a click latches it and releases
// the other latched icon buttons of its group (same owner, class and group
// name), so a row of them acts as a selector. Checked (SetCheck) it shows
// its disabled-look slot. With tips on, hovering it shows a small window
// with its three tip texts (title, text, key) at its top centre; leaving it,
// pressing it or hiding it hides the window.
#pragma once

#include <memory>

#include "ui/control/MButton.h"

class MTipWindow;

class CIconButton : public MButton {
public:
    CIconButton(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible = 1, int enabled = 1);
    ~CIconButton() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"IconButton"; }

    int SetCheck(int check);
    [[nodiscard]] int GetCheck() const { return m_check; }
    // Clears the latch and the state.
    void SetDownState(int down);
    // Sets the latch (and the pressed state) without touching the group.
    void SetControlCheck(int latch);
    [[nodiscard]] int GetLatch() const { return m_latch; }
    void SetGroupName(const char16_t* name) { m_group = name ? name : u""; }
    [[nodiscard]] CString GetGroupName() const { return m_group; }
    // Releases the visible, enabled members of the group.
    void ResetGroupCheck();
    // The hover tips: off until SetShowTips(true); their three texts.
    void SetShowTips(bool show);
    void SetTips(const CString& title, const CString& text, const CString& key);
    void SetTips(bool show) { SetShowTips(show); }
    // The tips window, created on the first hover with tips on and kept;
    // null before that.
    [[nodiscard]] MTipWindow* GetTipsWindow() const { return m_tipsWindow.get(); }

    void SetControlVisible(int visible) override;
    void SetControlEnabled(int enabled) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;

protected:
    [[nodiscard]] int ShownSlot() const override { return m_check ? 3 : m_latch ? 1 : m_state; }
    void PaintSlot(MCanvas& canvas, const CRect& rc, int slot) override;

private:
    int m_check = 0;
    int m_latch = 0;
    CString m_group;
    bool m_showTips = false;
    CString m_tipTitle;
    CString m_tipText;
    CString m_tipKey;
    std::unique_ptr<MTipWindow> m_tipsWindow;

    void ShowTips();
    void HideTips();
    [[nodiscard]] CString TipsText() const;
};
