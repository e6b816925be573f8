// MImage: a decoded picture of one or more frames (PNG: one, GIF: one per
// frame, already composed), held as premultiplied ARGB surfaces of the back
// end. Loading never throws: a missing, truncated or hostile file gives null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MImage {
public:
    ~MImage();
    MImage(const MImage&) = delete;
    MImage& operator=(const MImage&) = delete;

    // By file name extension and content (PNG or GIF signature). On a
    // scaled display a PNG's double-resolution twin ("name@2x.png") is taken
    // where it exists: same size in toolkit pixels, twice the pixels.
    [[nodiscard]] static std::unique_ptr<MImage> FromFile(const std::string& utf8Path);
    [[nodiscard]] static std::unique_ptr<MImage> FromMemory(const uint8_t* data, size_t size);
    // A blank image (fully transparent) of one frame.
    [[nodiscard]] static std::unique_ptr<MImage> Create(int width, int height);

    [[nodiscard]] int GetWidth() const noexcept { return m_width; }
    [[nodiscard]] int GetHeight() const noexcept { return m_height; }
    [[nodiscard]] int GetFrameCount() const noexcept { return static_cast<int>(m_frames.size()); }
    // Surface pixels per image pixel (2 for a "@2x" twin, else 1).
    [[nodiscard]] int GetScale() const noexcept { return m_scale; }
    // Which frame draws; out-of-range values are ignored.
    void SelectActiveFrame(int frame) noexcept;
    [[nodiscard]] int GetActiveFrame() const noexcept { return m_activeFrame; }
    // Unpremultiplied ARGB of a pixel of the active frame (0 outside).
    [[nodiscard]] uint32_t GetPixel(int x, int y) const noexcept;

    // Back-end surface of a frame (a cairo_surface_t*), for the canvas.
    [[nodiscard]] void* FrameSurface(int frame) const noexcept;

private:
    MImage() = default;
    [[nodiscard]] static std::unique_ptr<MImage> ReadFile(const std::string& utf8Path);
    friend class MImageLoader;
    int m_width = 0;
    int m_height = 0;
    int m_activeFrame = 0;
    int m_scale = 1;
    std::vector<void*> m_frames;
};
