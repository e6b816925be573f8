/*
 * Holds a list of images loaded from files, each split horizontally into equal frames, found by
 * index or by id. One mutex guards the list: lookups take it, and DrawItemIcon copies an entry's
 * fields under it and draws after releasing it. Entries are destroyed only by DelAllImages or with
 * the list.
 */
#include "ui/render/MImageList.h"

#include <algorithm>

#include "ui/core/MCanvas.h"
#include "ui/core/MImage.h"

MImageList::~MImageList() = default;

// Loads the file outside the list's lock, so a slow load does not block drawing. The frame width
// divides the image width by the frame count: 100 px with 4 frames gives 25. A failed load leaves
// image null and the frame sizes unset here.
std::unique_ptr<_M_IAMGELIST> MImageList::MakeEntry(const char16_t* path, int id, int count) {
    auto entry = std::make_unique<_M_IAMGELIST>();
    entry->path = path;
    entry->id = id;
    // A count of 0 or below is raised to 1.
    entry->count = std::max(1, count);
    entry->image = MImage::FromFile(entry->path.ToUtf8());
    if (entry->image) {
        entry->frameWidth = entry->image->GetWidth() / entry->count;
        entry->frameHeight = entry->image->GetHeight();
    }
    return entry;
}

// Returns the new entry's index; a null path returns -1 and adds nothing.
int MImageList::AddImage(const char16_t* path, int id, int count) {
    if (!path) return -1;
    auto entry = MakeEntry(path, id, count);
    std::lock_guard guard(m_lock);
    m_images.push_back(std::move(entry));
    return static_cast<int>(m_images.size()) - 1;
}

int MImageList::InsertImage(int position, const char16_t* path, int id, int count) {
    if (!path) return -1;
    // Position -1 appends, like AddImage.
    if (position == -1) return AddImage(path, id, count);
    auto entry = MakeEntry(path, id, count);
    std::lock_guard guard(m_lock);
    // An out-of-range position discards the loaded entry.
    if (position < 0 || position >= static_cast<int>(m_images.size())) return -1;
    m_images.insert(m_images.begin() + position, std::move(entry));
    return -1;
}

void MImageList::DrawItemIcon(HDC hdc, CRect rc, int index) {
    // State 0 draws the first frame.
    DrawItemIcon(hdc, rc, index, 0);
}

void MImageList::DrawItemIcon(HDC hdc, CRect rc, int index, int state) {
    MImage* image = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    int count = 1;
    {
        std::lock_guard guard(m_lock);
        if (index < 0 || index >= static_cast<int>(m_images.size())) return;
        const auto& e = m_images[static_cast<size_t>(index)];
        image = e->image.get();
        frameWidth = e->frameWidth;
        frameHeight = e->frameHeight;
        count = e->count;
    }
    // Drawn after the lock is released (entries live until DelAllImages).
    if (!hdc || !image || frameWidth <= 0) return;
    // The state picks a frame, clamped to the frames there are: with 3 frames, state 5 draws frame
    // 2, source columns 2*frameWidth to 3*frameWidth.
    const int frame = std::clamp(state, 0, count - 1);
    hdc->DrawImage(image, rc, CRect(frame * frameWidth, 0, (frame + 1) * frameWidth, frameHeight));
}

_M_IAMGELIST* MImageList::GetItemImageData(int index) {
    std::lock_guard guard(m_lock);
    if (index < 0 || index >= static_cast<int>(m_images.size())) return nullptr;
    return m_images[static_cast<size_t>(index)].get();
}

_M_IAMGELIST* MImageList::GetImageDataByID(int id) {
    std::lock_guard guard(m_lock);
    for (auto& e : m_images)
        if (e->id == id) return e.get();
    return nullptr;
}

CString MImageList::GetImagePath(int index) {
    _M_IAMGELIST* e = GetItemImageData(index);
    // An index with no entry gives an empty string.
    return e ? e->path : CString();
}

CString MImageList::GetImagePathByID(int id) {
    _M_IAMGELIST* e = GetImageDataByID(id);
    return e ? e->path : CString();
}

int MImageList::GetImageCount() {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_images.size());
}

void MImageList::DelAllImages() {
    std::lock_guard guard(m_lock);
    // Destroys every entry and its image, so pointers returned by GetItemImageData or
    // GetImageDataByID refer to destroyed entries afterwards.
    m_images.clear();
}
