// CPhotoFrame: a picture inside a frame image drawn as a nine-patch,
// which takes a press and a click as a push button does (CN_PRESSED on the
// press, CN_CLICKED on a release inside); the frame strip's frames follow
// the state (normal, hover, pressed) as far as it has them.
#pragma once

#include "ui/control/MPicture.h"

class CPhotoFrame : public MPicture {
public:
    CPhotoFrame(MObject* parent, unsigned id, CRect rect, int visible = 1, int enabled = 1);
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"CPhotoFrame"; }

    void SetPhotoFrame(const char16_t* file, int count);
    void SetPhotoFrame(unsigned resId, const CString& resType, int count);
    // 0 normal, 1 hover, 2 pressed.
    [[nodiscard]] int GetState() const { return m_state; }

    void InitControl(PaintManager* manager) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;

private:
    void LoadFrame();
    void SetState(int state);

    CString m_framePath;
    unsigned m_frameResId = 0;
    CString m_frameResType;
    int m_frameCount = 1;
    MImage* m_frameImage = nullptr;
    int m_frameW = 0;
    int m_frameH = 0;
    int m_state = 0;
};
