/*
 * Implements the title, font and image-strip state of a control that draws text. The image strip
 * is looked up through the paint manager, so SetImage called before a manager is attached only
 * records the source. InitControl, which SetManager calls, then loads the strip if none is loaded
 * yet. The title is read and written under the base's m_stateLock. The font fields are plain
 * members, and setting them requests no repaint.
 */
#include "ui/control/MControlFont.h"

#include <algorithm>

#include "ui/core/MImage.h"
#include "ui/core/Manager.h"
#include "ui/core/PaintManager.h"

// Font name and size start from the global Manager settings, not from any per-control default.
MControlFont::MControlFont(MObject* parent, unsigned id, CRect rect, const char16_t* title, int visible, int enabled,
                           int response)
    : MControl(parent, id, rect, visible, enabled, response),
      m_title(title),
      m_fontName(Manager::GetFontName()),
      m_fontSize(Manager::GetFontWidth()) {}

void MControlFont::InitControl(PaintManager*) {
    // Loads only once, and only when a path or resource id has been set; otherwise m_image stays
    // null.
    if (!m_image && (!m_imagePath.IsEmpty() || m_imageResId)) LoadImageStrip();
}

void MControlFont::LoadImageStrip() {
    if (!m_manager) return;
    // A resource id takes priority over a path. Image and frame size come from the same
    // ImgResInfo, so all three fields are set together, and a failed lookup leaves them null and
    // zero.
    ImgResInfo* info = m_imageResId ? m_manager->AddImgResInfo(m_imageResId, m_imageResType, m_imageCount, 1)
                                    : m_manager->AddImgResInfo(m_imagePath.c_str(), m_imageCount);
    m_image = info ? info->image : nullptr;
    m_frameWidth = info ? info->frameWidth : 0;
    m_frameHeight = info ? info->frameHeight : 0;
}

void MControlFont::SetImage(unsigned resId, const CString& resType, int count) {
    m_imageResId = resId;
    m_imageResType = resType;
    // The count is kept at least 1 so frame-width division never divides by zero. The path is
    // emptied so that a later InitControl picks the resource.
    m_imageCount = std::max(1, count);
    m_imagePath.Empty();
    LoadImageStrip();
    UpdateControl(1, 0);
}

void MControlFont::SetImage(const char16_t* file, int count) {
    m_imagePath = file;
    m_imageResId = 0;
    m_imageCount = std::max(1, count);
    // Cleared before loading, so an empty path leaves no image from the previous source.
    m_image = nullptr;
    m_frameWidth = m_frameHeight = 0;
    if (!m_imagePath.IsEmpty()) LoadImageStrip();
    UpdateControl(1, 0);
}

void MControlFont::SetControlTitle(const char16_t* title) {
    std::lock_guard guard(m_stateLock);
    m_title = title;
}

CString MControlFont::GetControlTitle() const {
    std::lock_guard guard(m_stateLock);
    return m_title;
}

void MControlFont::SetFont(const char16_t* name, int size, int style) {
    // A null name keeps the current family. Size and style are always replaced, and no repaint is
    // requested.
    if (name) m_fontName = name;
    m_fontSize = size;
    m_fontStyle = style;
}

CString MControlFont::GetFontFamily(const char16_t*) {
    // The argument is not used. The family comes from the manager's temporary-font lookup of
    // m_fontName, or from the global font name when no manager is attached.
    return m_manager ? m_manager->FindTempFont(m_fontName) : Manager::GetFontName();
}

MFont MControlFont::GetDrawFont() const {
    // Uses the global font name, not m_fontName, together with this control's own size and style.
    return {Manager::GetFontName(), m_fontSize, m_fontStyle};
}

void MControlFont::SetImageCount(int count) {
    m_imageCount = std::max(1, count);
    // With a strip loaded, the frame width is the image width split evenly, e.g. a 400-pixel strip
    // with count 4 gives 100-pixel frames. The frame height is left unchanged.
    if (m_image) m_frameWidth = m_image->GetWidth() / m_imageCount;
}
