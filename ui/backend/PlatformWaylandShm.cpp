// Platform: presenting on Wayland from shared memory. The back buffer's
// dirty rectangle is copied into a wl_shm buffer that is attached to the
// window's own surface with only that rectangle damaged: no GL, no full
// frame drawn per present (a renderer draws the whole window each time,
// which under a software GL costs milliseconds per hover).
//
// The buffers' release events come on a queue of our own; SDL reads the
// connection in its event pump, and a present reads what is there without
// waiting. A buffer the compositor still holds is never written: a further
// one is made (up to kMaxBuffers), and only past that does a present wait.
#include "ui/backend/Platform_p.h"

#if defined(ORBELUI_WAYLAND_SHM)

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace platform_detail {

namespace {

// Two are enough while the compositor keeps up (it holds the shown one);
// a third covers a present that comes before a release.
constexpr size_t kMaxBuffers = 3;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool busy = false;
    // What changed in the frame since this buffer was last written.
    CRect stale;
};

void OnRelease(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto** shm = static_cast<wl_shm**>(data);
    if (!*shm && std::strcmp(interface, wl_shm_interface.name) == 0)
        *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

struct ShmPresenter {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    wl_event_queue* queue = nullptr;
    wl_shm* shm = nullptr;
    std::vector<std::unique_ptr<ShmBuffer>> buffers;

    ~ShmPresenter() {
        DropBuffers();
        if (shm) wl_shm_destroy(shm);
        if (queue) wl_event_queue_destroy(queue);
    }
    void DropBuffers() {
        for (auto& b : buffers) {
            if (b->buffer) wl_buffer_destroy(b->buffer);
            if (b->data) munmap(b->data, b->bytes);
        }
        buffers.clear();
    }
    // Reads what the compositor has sent without waiting, and runs the
    // handlers of our queue (buffer releases).
    void ReadPending() {
        // A connection in error dispatches nothing and would never let the
        // read be prepared.
        while (wl_display_prepare_read_queue(display, queue) != 0)
            if (wl_display_dispatch_queue_pending(display, queue) < 0) return;
        wl_display_flush(display);
        pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_queue_pending(display, queue);
    }
    ShmBuffer* MakeBuffer(int w, int h) {
        auto b = std::make_unique<ShmBuffer>();
        b->width = w;
        b->height = h;
        b->stride = w * 4;
        b->bytes = static_cast<size_t>(b->stride) * static_cast<size_t>(h);
        const int fd = memfd_create("orbelui-frame", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
            close(fd);
            return nullptr;
        }
        b->data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (b->data == MAP_FAILED) {
            b->data = nullptr;
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(b->bytes));
        b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, b->stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        if (!b->buffer) {
            munmap(b->data, b->bytes);
            return nullptr;
        }
        wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
        b->stale = CRect(0, 0, w, h);
        buffers.push_back(std::move(b));
        return buffers.back().get();
    }
    // A buffer of that size the compositor does not hold.
    ShmBuffer* FreeBuffer(int w, int h) {
        // Buffers of another size (the window was resized) go.
        if (!buffers.empty() && (buffers.front()->width != w || buffers.front()->height != h)) DropBuffers();
        ReadPending();
        for (int round = 0; round < 100; ++round) {
            for (auto& b : buffers)
                if (!b->busy) return b.get();
            if (buffers.size() < kMaxBuffers) return MakeBuffer(w, h);
            // All held: wait for the compositor to give one back.
            if (wl_display_roundtrip_queue(display, queue) < 0) return nullptr;
        }
        return nullptr;
    }
};

ShmPresenter* MakeShmPresenter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display ||
        !info.info.wl.surface)
        return nullptr;
    auto presenter = std::make_unique<ShmPresenter>();
    presenter->display = info.info.wl.display;
    presenter->surface = info.info.wl.surface;
    presenter->queue = wl_display_create_queue(presenter->display);
    if (!presenter->queue) return nullptr;
    // The registry on our queue, so that SDL's dispatching never sees it.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(presenter->display));
    if (!wrapper) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), presenter->queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (!registry) return nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &presenter->shm);
    const int ok = wl_display_roundtrip_queue(presenter->display, presenter->queue);
    wl_registry_destroy(registry);
    if (ok < 0 || !presenter->shm) return nullptr;
    return presenter.release();
}

void DestroyShmPresenter(ShmPresenter* presenter) {
    delete presenter;
}

bool ShmPresent(ShmPresenter* p, MCanvas& back, const CRect& update) {
    const int w = back.PixelWidth();
    const int h = back.PixelHeight();
    ShmBuffer* target = p->FreeBuffer(w, h);
    if (!target) return false;
    CRect dirty;
    dirty.IntersectRect(update, CRect(0, 0, w, h));
    for (auto& b : p->buffers) b->stale.UnionRect(b->stale, dirty);
    CRect copy;
    copy.IntersectRect(target->stale, CRect(0, 0, w, h));
    const auto* src = reinterpret_cast<const uint8_t*>(back.Pixels());
    auto* dst = static_cast<uint8_t*>(target->data);
    for (int y = copy.top; y < copy.bottom; ++y)
        std::memcpy(
            dst + static_cast<size_t>(y) * static_cast<size_t>(target->stride) + static_cast<size_t>(copy.left) * 4,
            src + static_cast<size_t>(y) * static_cast<size_t>(back.Stride()) + static_cast<size_t>(copy.left) * 4,
            static_cast<size_t>(copy.Width()) * 4);
    target->stale = CRect();
    target->busy = true;
    wl_surface_attach(p->surface, target->buffer, 0, 0);
    wl_surface_damage_buffer(p->surface, dirty.left, dirty.top, dirty.Width(), dirty.Height());
    wl_surface_commit(p->surface);
    wl_display_flush(p->display);
    return true;
}

}  // namespace platform_detail

#else

namespace platform_detail {

ShmPresenter* MakeShmPresenter(SDL_Window*) {
    return nullptr;
}
void DestroyShmPresenter(ShmPresenter*) {}
bool ShmPresent(ShmPresenter*, MCanvas&, const CRect&) {
    return false;
}

}  // namespace platform_detail

#endif
