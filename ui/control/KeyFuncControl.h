// KeyFuncControl: the on-screen keyboard the user picks a key's new
// function from: a row of 18 multimedia and launch buttons (icons, codes
// 232-249) above a full 104-key layout of text buttons (HID usage codes).
//
// Notification to the owner: CN_PRESSED when the left button goes down
// inside (wParam = the pressed item, -1 for none; lParam 0); the owner then
// reads the item with GetCurItemData.
//
// Threads: UI thread only; the item lock guards the item list.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "ui/control/MPanel.h"

class MImage;

class KeyFuncControl : public MPanel {
public:
    // One picker button; the control owns it.
    struct Item {
        CString name;  // drawn on text items; the tooltip of function items
        int code = 0;  // HID usage (text items) or the program's function code (232-249)
        int data2 = 0;
        int data3 = 0;
        std::unique_ptr<MImage> icon;
        CRect rect;  // relative to the control's top-left
        // The font size the name fits its key with, and the name and base
        // size it was found for (0: not yet).
        int fitSize = 0;
        int fitFor = 0;
        CString fitName;
        CString fitText;  // the name as laid out, with its break places
    };
    // Codes above this one are function items (they show tooltips).
    static constexpr int kLastKeyCode = 231;

    KeyFuncControl(MObject* parent, unsigned id, CRect rect, int visible = 1);
    ~KeyFuncControl() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"KeyFuncControl"; }

    void InitControl(PaintManager* manager) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    void DrawSubControls(HDC&, CRect) override {}

    // Clears the items, then adds the built-in ones (icons from the skin).
    void InitItemInfo();
    void ClearItems();
    // The name of the first item with that code.
    void SetItemDesc(int code, const CString& text);
    // Clears the pressed and checked marks; with a non-zero code the first
    // item matching all three values becomes the checked one. Repaints.
    void SetItemCheckByItemData(int code, int data2, int data3);
    // False (nothing written) when no item is pressed; type is never written.
    bool GetCurItemData(int& type, int& code, int& data2, int& data3, CString& name) const;

    [[nodiscard]] int GetItemCount() const;
    // Position of the first item with that code, -1 for none.
    [[nodiscard]] int FindItem(int code) const;
    [[nodiscard]] CString GetItemName(int position) const;
    // Whether the item shows an icon rather than its name.
    [[nodiscard]] bool IsIconItem(int position) const;
    // The font a text item's name is drawn with: the control's, made
    // smaller when the name, wrapped at its spaces and where a capital
    // starts a new word, would not fit the key.
    [[nodiscard]] MFont GetItemFont(int position);
    // The item's rect in window coordinates (empty for an invalid position).
    [[nodiscard]] CRect GetItemRect(int position) const;
    [[nodiscard]] int GetHoverItem() const { return m_hover; }
    [[nodiscard]] int GetPressedItem() const { return m_pressed; }
    [[nodiscard]] int GetCheckedItem() const { return m_checked; }

    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override { return OnControlLButtonDown(flags, pt); }
    int OnControlLButtonUp(unsigned, CPoint) override { return 0; }
    int OnControlScroll(int, unsigned, CPoint) override { return 1; }

private:
    [[nodiscard]] int ItemAtLocked(CPoint pt) const;
    [[nodiscard]] CRect WindowRectLocked(size_t position) const;
    [[nodiscard]] MFont ItemFontLocked(Item& item);

    mutable std::recursive_mutex m_itemLock;
    std::vector<std::unique_ptr<Item>> m_items;
    int m_tooltipItem = -1;
    int m_hover = -1;
    int m_pressed = -1;
    int m_checked = -1;
};
