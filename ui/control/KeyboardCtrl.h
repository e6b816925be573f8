// KeyboardCtrl: the picture of the keyboard with one hit area per key. The
// program picks keys on it to remap them, paints per-key colours on it and
// watches the lighting preview on it.
//
// Index: the key record; drawing modes; keys; light preview; colours;
// checks and selection; tips; input hooks.
//
// Notifications to the owner: CN_CLICKED (left release inside; wParam = the
// selected key's position or -1, lParam = its key value or 0), CN_RCLICK
// (right release inside without a band; same parameters), CN_FRAME_SELECTED
// (right release that ends a band drag; 0, 0).
//
// Threads: everything runs on the UI thread except OnControlTimer (the
// preview tick, on the timer thread). The key list, every key record, the
// light data and the frame counters sit behind the key lock; the tip window
// and repaint requests are used only after the lock is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/control/MPanel.h"

class MImage;
class CKeyboardTips;

// One key of the picture; the control owns each record.
struct KEY_INFO {
    int index = 0;        // position in the key list when it was added
    DWORD keyValue = 0;   // the program's key code; lookups use it (first match wins)
    CString name;         // drawn on the key in mode 100
    CString description;  // first line of the key tip
    CString tipLine1;     // optional extra tip lines (SetTipKey)
    CString tipLine2;
    CRect rect;  // in picture coordinates
    int check = 0;
    COLORREF color = 0x00E1FF;  // RGB(255, 225, 0)
    std::unique_ptr<MImage> icon;
    int iconWidth = 0;
    int iconHeight = 0;
};

class KeyboardCtrl : public MPanel {
public:
    // Drawing modes.
    static constexpr int kModeNone = 100;       // blue boxes with labels, no picture
    static constexpr int kModeCustom = 101;     // picture; checked, hovered, selected keys outlined
    static constexpr int kModeLight = 102;      // picture; outlines lit from the preview frames
    static constexpr int kModeUserLight = 103;  // picture; outlines in each key's colour, clicks paint
    static constexpr int kModeMusic = 104;      // picture; outlines in each key's colour

    KeyboardCtrl(MObject* parent, unsigned id, CRect rect, int visible = 1);
    ~KeyboardCtrl() override;
    [[nodiscard]] const char16_t* GetClassNameW() const override { return u"KeyboardCtrl"; }

    void InitControl(PaintManager* manager) override;
    void SetControlRect(CRect rc) override;
    // A hidden picture takes its key tip with it.
    void SetControlVisible(int visible) override;
    void DrawControl(HDC& hdc, CRect clip) override;
    // The picture covers its rect with its cache (copied, not blended), so
    // nothing under it need be drawn once the cache holds what lay there.
    [[nodiscard]] int IsOpaque() const override;
    // The light preview's steps write the changed keys into the window.
    [[nodiscard]] int DrawsChangesInPlace() const override { return m_mode == kModeLight; }
    // The scroll bars stay hidden (no content size) and nothing else is a
    // child: no children are drawn.
    void DrawSubControls(HDC&, CRect) override {}

    // Picture and keys.
    void SetKeyboardImage(const CString& file);
    void SetWidthAndHeight(int w, int h);
    // Appends a key; returns its position.
    int AddKeyItem(const char16_t* name, const char16_t* desc, DWORD keyValue, CRect rect,
                   const CString& iconFile = CString());
    void ClearItem();
    [[nodiscard]] std::vector<KEY_INFO*> GetKeyItems();
    [[nodiscard]] int GetKeyCount() const;
    void SetKeyboardCtrlMode(int mode);
    [[nodiscard]] int GetKeyboardCtrlMode() const { return m_mode; }

    // Light preview: a frame-major table of brightness bytes, one per key
    // and frame (byte frame * keys + position).
    void SetLightModeData(const unsigned char* data, int len);
    // 0 slowest ... 4 and above one frame per tick.
    void SetLightSpeed(int speed);
    [[nodiscard]] int GetFrameCount() const;
    [[nodiscard]] int GetFrameIndex() const;
    [[nodiscard]] int GetTickDivisor() const;
    // The brightness the last paint gave the key at `position` (-1 when it
    // was not drawn lit).
    [[nodiscard]] int GetDrawnBrightness(int position) const;

    // Colours (COLORREF).
    void SetLightModeColor(int white, COLORREF c);
    void SetKeyColor(DWORD keyValue, COLORREF c);
    [[nodiscard]] COLORREF GetKeyColor(DWORD keyValue) const;
    void ResetAllItemsColor(COLORREF c);
    void SetAllSelectColor(COLORREF c);
    void SetCustomColor(COLORREF c) { m_customColor = c; }
    [[nodiscard]] COLORREF GetCustomColor() const { return m_customColor; }
    void SetMusicBrightness(int b);

    // Checks and selection.
    void SetKeyCheck(DWORD keyValue, int check);
    [[nodiscard]] int GetKeyCheck(DWORD keyValue) const;
    void ResetAllItemCheck() { ResetAllItemCheck(0); }
    void ResetAllItemCheck(int check);
    [[nodiscard]] int GetCheckItemCount() const;
    void SetSelectItem(int index);
    [[nodiscard]] int GetSelectItem() const { return m_selected; }
    [[nodiscard]] int GetHoverItem() const { return m_hover; }
    [[nodiscard]] DWORD GetCurrentKeyValue() const { return m_currentKeyValue; }

    // Texts.
    void SetKeyDesc(DWORD keyValue, const CString& text);
    void SetTipKey(DWORD keyValue, const CString& line1, const CString& line2);
    void ResetTipKey();
    void EnableFrameSelect(int enable) { m_frameSelect = enable; }
    void EnableKBTips(bool enable) { m_tipsEnabled = enable; }
    // The tip window (null until a tip was first shown).
    [[nodiscard]] CKeyboardTips* GetTipWindow() const { return m_tips.get(); }

    // The band rect in window coordinates (empty when no band is active).
    [[nodiscard]] CRect GetBandRect() const;

    int OnControlTimer() override;
    int OnControlMouseMove(unsigned flags, CPoint pt) override;
    int OnControlLButtonDown(unsigned flags, CPoint pt) override;
    int OnControlLButtonUp(unsigned flags, CPoint pt) override;
    int OnControlLButtonDblClk(unsigned flags, CPoint pt) override { return OnControlLButtonDown(flags, pt); }
    int OnControlRButtonDown(unsigned flags, CPoint pt) override;
    int OnControlRButtonUp(unsigned flags, CPoint pt) override;
    int OnControlRButtonDblClk(unsigned flags, CPoint pt) override { return OnControlRButtonDown(flags, pt); }
    int OnControlScroll(int, unsigned, CPoint) override { return 0; }

protected:
    [[nodiscard]] CRect GetRealRect(CRect r) const;

private:
    // Band selection distance before a drag counts as a band.
    static constexpr int kBandStartDistance = 20;
    static constexpr int kBandMinSize = 6;

    // Key at a window point (first in list order), -1 for none; key lock held.
    [[nodiscard]] int KeyAtLocked(CPoint pt) const;
    [[nodiscard]] CRect KeyWindowRectLocked(size_t position) const;
    [[nodiscard]] KEY_INFO* FindKeyLocked(DWORD keyValue) const;
    // The light frame count after the key list or the data changed.
    void RecountFramesLocked();
    // The picture (modes 101-104) and the keys over it.
    void PaintPicture(MCanvas& canvas);
    // The keys into the control's cache (every mode but the preview).
    void PaintKeys(MCanvas& canvas);
    static void StrokeOutline(MCanvas& canvas, const CRect& r, ARGB color);
    // The brightness key `position` shows in the current frame; key lock held.
    [[nodiscard]] int LevelLocked(size_t position) const;
    // Every key's preview outline at full brightness as lists of device
    // pixels of a canvas like `like` (size and resolution); key lock held.
    void BuildOutlinesLocked(const MCanvas& like);
    [[nodiscard]] bool OutlinesFitLocked(const MCanvas& like) const;
    // Brings the lit picture up to the current frame: only the keys whose
    // level changed since it was last drawn are drawn again. With shownOn
    // (a canvas that shows the lit picture at the control's rect, as this
    // control last drew it there) they are drawn there instead, only its
    // device pixels in shownArea written, and true is returned; false when
    // the lit picture must be copied to show the frame.
    bool UpdateLitPicture(bool rebuilt, MCanvas* shownOn, const CRect& shownArea);
    // The window area of the keys whose level differs from what the lit
    // picture shows (the whole control when it must be rebuilt); key lock held.
    [[nodiscard]] CRect StaleKeysRectLocked() const;
    // Whether the cache is built for the control's current size.
    [[nodiscard]] bool CacheReady(const CRect& rc) const;
    void CalFrameSelect();
    void ClearBand();
    void SetTips(int position, bool show);
    // Repaint for a change of hover or selection, which only mode 101 shows.
    void RepaintForPointer();

    mutable std::recursive_mutex m_keyLock;
    std::vector<std::unique_ptr<KEY_INFO>> m_keys;
    std::atomic<DWORD> m_currentKeyValue{0};
    COLORREF m_customColor = 0x0000FF;
    bool m_tipsEnabled = false;
    int m_keyCount = 0;
    int m_hover = -1;
    int m_selected = -1;
    std::unique_ptr<MImage> m_picture;
    std::atomic<int> m_mode{kModeNone};
    int m_offsetX = 6;
    int m_offsetY = 6;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    double m_scale = 1.0;
    std::vector<uint8_t> m_lightData;
    bool m_hasLightData = false;
    int m_frameIndex = 0;
    int m_frameCount = 0;
    int m_musicBrightness = 255;
    int m_tickCounter = 0;
    int m_tickDivisor = 0;
    int m_stepsUnshown = 0;  // frame steps since the last one that asked for a repaint
    std::atomic<int> m_ticking{0};
    int m_frameSelect = 0;
    bool m_bandAnchored = false;
    bool m_bandActive = false;
    CPoint m_bandAnchor;
    CPoint m_bandCorner;
    // The preview outlines: each key's visible pixels as runs along the rows
    // of the control's canvases (device pixels), with each pixel's coverage
    // (the outline's one colour at full brightness covers it that much) and
    // the cached picture's pixel under it (taken when the lit picture is
    // rebuilt). All keys' runs and pixels lie in one array each, key after
    // key and run after run: a step over every key reads them in order.
    struct OutlineRun {
        int x = 0;
        int y = 0;
        int count = 0;
    };
    struct Outline {
        size_t firstRun = 0;
        size_t runs = 0;
        size_t firstPixel = 0;  // index of its first pixel in m_outlineCover and m_outlineUnder
    };
    std::vector<int> m_drawnBrightness;
    // The levels the lit picture holds, and those the canvas it was last
    // drawn on shows (ahead of the lit picture after steps drawn in place).
    std::vector<int> m_litLevels;
    std::vector<int> m_shownLevels;
    // Per key position; rebuilt when the keys or the layout change.
    std::vector<Outline> m_outlines;
    std::vector<OutlineRun> m_outlineRuns;
    std::vector<uint8_t> m_outlineCover;
    std::vector<uint32_t> m_outlineUnder;
    bool m_outlinesValid = false;
    CSize m_outlinesSize;
    double m_outlinesScale = 1.0;
    // The cached picture with the preview outlines at their drawn levels.
    std::unique_ptr<MCanvas> m_lit;
    bool m_litValid = false;
    // The canvas and the rect the lit picture was last drawn on (compared,
    // never used): only there can a frame step draw just what changed.
    const MCanvas* m_litDrawnOn = nullptr;
    CRect m_litDrawnAt;
    std::unique_ptr<CKeyboardTips> m_tips;
};
