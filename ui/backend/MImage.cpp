/*
 * Decodes PNG and GIF bytes into MImage objects that each hold one or more cairo ARGB32 surfaces,
 * one per frame. FromFile tries an "@2x" twin first on scaled displays, ReadFile loads the file's
 * bytes, and FromMemory picks a decoder by the leading signature. MImageLoader then fills in
 * width, height and the frame list. GIF frames are composed in order onto a full logical screen,
 * so each surface is a complete picture. MImage owns its surfaces, and GetPixel reads whichever
 * frame SelectActiveFrame last chose.
 */
#include "ui/core/MImage.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ui/core/MCanvas.h"

namespace {

// Pictures beyond this size are refused rather than allocated.
constexpr int kMaxImageSide = 8192;
// Frames past this count are dropped; the image itself is still accepted.
constexpr int kMaxGifFrames = 1024;

// A read cursor over caller-owned bytes, shared by both decode callbacks; each callback advances
// offset by at most what remains, so offset never passes size.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

// cairo expects exactly length bytes, so a short remainder fails the read. Testing size - offset
// rather than offset + length keeps the check from overflowing.
cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<MemoryReader*>(closure);
    if (r->size - r->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// giflib may get fewer bytes than it asked for near the end of the buffer, and the count copied is
// returned; a negative length copies nothing.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), r->size - r->offset);
    std::memcpy(out, r->data + r->offset, n);
    r->offset += n;
    return static_cast<int>(n);
}

}  // namespace

// Builds MImage objects; the only code that fills their frames.
class MImageLoader {
public:
    // Any decode failure or out-of-range side frees the surface; otherwise the image takes
    // ownership of it.
    static std::unique_ptr<MImage> FromPng(const uint8_t* data, size_t size) {
        MemoryReader reader{data, size, 0};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        const int w = cairo_image_surface_get_width(s);
        const int h = cairo_image_surface_get_height(s);
        if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        std::unique_ptr<MImage> image(new MImage);
        image->m_width = w;
        image->m_height = h;
        image->m_frames.push_back(s);
        return image;
    }

    // Every frame composed onto the logical screen as a viewer shows it,
    // honouring transparency and the disposal of the previous frame.
    static std::unique_ptr<MImage> FromGif(const uint8_t* data, size_t size) {
        MemoryReader reader{data, size, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
        if (!gif) return nullptr;
        std::unique_ptr<MImage> image;
        // A file cut short keeps the frames before the one it cut.
        const bool complete = DGifSlurp(gif) == GIF_OK;
        // A failed slurp drops the last counted frame, so ImageCount 5 leaves 4 usable.
        const int usable = complete ? gif->ImageCount : gif->ImageCount - 1;
        if (usable > 0) image = Compose(gif, usable);
        DGifCloseFile(gif, &error);
        return image;
    }

private:
    // screen holds the logical screen as opaque ARGB, where 0 means transparent. Each frame is
    // drawn over it, copied into a new surface, and then disposed as its control block says.
    static std::unique_ptr<MImage> Compose(GifFileType* gif, int usable) {
        const int w = gif->SWidth;
        const int h = gif->SHeight;
        if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || gif->ImageCount <= 0) return nullptr;
        std::unique_ptr<MImage> image(new MImage);
        image->m_width = w;
        image->m_height = h;
        // The size_t product holds the largest case: 8192 × 8192 = 67,108,864 pixels.
        std::vector<uint32_t> screen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        std::vector<uint32_t> saved;
        const int frames = std::min(usable, kMaxGifFrames);
        for (int f = 0; f < frames; ++f) {
            const SavedImage& frame = gif->SavedImages[f];
            if (!frame.RasterBits) break;  // truncated file: keep the frames before
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, f, &gcb);
            // A local colour table wins over the global one; with neither, the frame draws nothing
            // but still yields a surface.
            const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
            const int fx = frame.ImageDesc.Left;
            const int fy = frame.ImageDesc.Top;
            const int fw = frame.ImageDesc.Width;
            const int fh = frame.ImageDesc.Height;
            // The screen as it was before this frame is kept so it can be restored once the frame
            // has been captured.
            if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = screen;
            if (map && map->Colors && fw > 0 && fh > 0) {
                for (int y = 0; y < fh; ++y) {
                    const int sy = fy + y;
                    if (sy < 0 || sy >= h) continue;
                    for (int x = 0; x < fw; ++x) {
                        const int sx = fx + x;
                        if (sx < 0 || sx >= w) continue;
                        // RasterBits rows are fw wide and local to the frame. For a frame at Left
                        // -2, its columns 0 and 1 fall off screen and are skipped.
                        const int index =
                            frame.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(fw) + static_cast<size_t>(x)];
                        // The transparent index leaves the pixel beneath untouched, and an index
                        // past the table is treated the same way.
                        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                        const GifColorType& c = map->Colors[index];
                        // Red 0x12, green 0x34, blue 0x56 gives 0xFF123456; full alpha means no
                        // premultiplying is needed.
                        screen[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)] =
                            0xFF000000u | (static_cast<uint32_t>(c.Red) << 16) | (c.Green << 8) | c.Blue;
                    }
                }
            }
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(s);
                // A failed allocation ends composition but keeps the frames already made.
                break;
            }
            // Flushing before the direct write and marking dirty afterwards keeps cairo in step.
            // Rows are copied one at a time because stride can exceed w * 4.
            cairo_surface_flush(s);
            auto* px = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (int y = 0; y < h; ++y)
                std::memcpy(px + static_cast<ptrdiff_t>(y) * stride,
                            &screen[static_cast<size_t>(y) * static_cast<size_t>(w)], static_cast<size_t>(w) * 4);
            cairo_surface_mark_dirty(s);
            image->m_frames.push_back(s);
            // Disposal runs after capture, so it affects only the next frame. Clearing the
            // background sets the frame's clipped rectangle to transparent.
            if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
                for (int y = std::max(0, fy); y < std::min(h, fy + fh); ++y)
                    for (int x = std::max(0, fx); x < std::min(w, fx + fw); ++x)
                        screen[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0;
            } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
                screen = saved;
            }
        }
        // No surface made, e.g. the first frame had no raster data, means no image.
        if (image->m_frames.empty()) return nullptr;
        return image;
    }
};

// Each frame surface belongs to this image alone.
MImage::~MImage() {
    for (void* s : m_frames) cairo_surface_destroy(static_cast<cairo_surface_t*>(s));
}

std::unique_ptr<MImage> MImage::FromMemory(const uint8_t* data, size_t size) {
    // Fewer than 8 bytes cannot hold the PNG signature, so such input is refused before any
    // comparison.
    if (!data || size < 8) return nullptr;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(data, kPng, 8) == 0) return MImageLoader::FromPng(data, size);
    if (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)
        return MImageLoader::FromGif(data, size);
    return nullptr;
}

namespace {

// "dir/name.png" -> "dir/name@2x.png"; empty for other names.
std::string DoubleResolutionName(const std::string& path) {
    const std::string ext = ".png";
    // Only a lowercase ".png" with at least one character before it qualifies.
    if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0) return {};
    return path.substr(0, path.size() - ext.size()) + "@2x" + ext;
}

}  // namespace

std::unique_ptr<MImage> MImage::FromFile(const std::string& utf8Path) {
    // Any scale above 1, such as 1.25, tries the twin.
    if (MCanvas::DefaultScale() > 1.0) {
        const std::string twin = DoubleResolutionName(utf8Path);
        if (!twin.empty()) {
            std::unique_ptr<MImage> image = ReadFile(twin);
            // Only an even-sized single picture can stand for its original.
            if (image && image->GetFrameCount() == 1 && image->m_width % 2 == 0 && image->m_height % 2 == 0) {
                image->m_width /= 2;
                image->m_height /= 2;
                image->m_scale = 2;
                cairo_surface_set_device_scale(static_cast<cairo_surface_t*>(image->m_frames[0]), 2, 2);
                return image;
            }
        }
    }
    return ReadFile(utf8Path);
}

std::unique_ptr<MImage> MImage::ReadFile(const std::string& utf8Path) {
    // Skins are small; a file beyond this is not one of ours.
    constexpr std::streamoff kMaxFileBytes = 64 << 20;
    std::ifstream in(utf8Path, std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg returns -1 on failure; that case and empty files are caught by size <= 0.
    if (size <= 0 || size > kMaxFileBytes) return nullptr;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
    return FromMemory(bytes.data(), bytes.size());
}

std::unique_ptr<MImage> MImage::Create(int width, int height) {
    // Blank images obey the same side limit as decoded ones and hold a single frame.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    std::unique_ptr<MImage> image(new MImage);
    image->m_width = width;
    image->m_height = height;
    image->m_frames.push_back(s);
    return image;
}

void MImage::SelectActiveFrame(int frame) noexcept {
    // An out-of-range index leaves the active frame unchanged.
    if (frame >= 0 && frame < GetFrameCount()) m_activeFrame = frame;
}

// x and y are logical pixels; at scale 2 this reads the top-left device pixel of each 2×2 block.
// Colours are un-premultiplied: alpha 128 with stored red 64 gives (64·255 + 64) / 128 = 128,
// capped at 255.
uint32_t MImage::GetPixel(int x, int y) const noexcept {
    auto* s = static_cast<cairo_surface_t*>(FrameSurface(m_activeFrame));
    if (!s || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    // Flushing puts pending cairo drawing into memory before it is read.
    cairo_surface_flush(s);
    const auto* row =
        cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y) * m_scale * cairo_image_surface_get_stride(s);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x * m_scale];
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
}

// An out-of-range index yields null, which GetPixel turns into 0.
void* MImage::FrameSurface(int frame) const noexcept {
    return frame >= 0 && frame < GetFrameCount() ? m_frames[static_cast<size_t>(frame)] : nullptr;
}
