// LightingPage's keyboard picture as the layout loader places and fills it
// (the same loader, and the same key items, as the other pages' pictures).
#pragma once

#include "app/pages/LightingPage.h"
#include "model/KeyboardPicture.h"
#include "ui/control/KeyboardCtrl.h"

class LightingPage::PictureAdapter final : public KeyboardPicture {
public:
    explicit PictureAdapter(KeyboardCtrl& picture) : m_picture(picture) {}
    void SetRect(const CRect& rect) override { m_picture.SetRect(rect); }
    void SetKeyboardImage(const CString& file) override { m_picture.SetKeyboardImage(file); }
    void SetWidthAndHeight(int width, int height) override { m_picture.SetWidthAndHeight(width, height); }
    void ClearItem() override { m_picture.ClearItem(); }
    void AddKeyItem(const KeyItem& item) override {
        m_picture.AddKeyItem(item.name.c_str(), item.description.c_str(), static_cast<DWORD>(item.code), item.rect,
                             item.imageName);
    }

private:
    KeyboardCtrl& m_picture;
};
