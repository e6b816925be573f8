#include "ui/core/UiThread.h"

#include <future>
#include <memory>

#include "ui/backend/Platform.h"

namespace {

// Tells the waiter whether the function ran, also when the queued task is
// destroyed unrun (the loop ended).
struct WaitedTask {
    std::function<void()> fn;
    std::promise<bool> done;
    bool ran = false;
    ~WaitedTask() {
        if (!ran) done.set_value(false);
    }
    void Run() {
        fn();
        ran = true;
        done.set_value(true);
    }
};

}  // namespace

bool RunOnUiThread(std::function<void()> fn) {
    return Platform::PostTask(std::move(fn));
}

bool RunOnUiThreadAndWait(std::function<void()> fn) {
    if (!fn) return false;
    if (Platform::IsUiThread()) {
        fn();
        return true;
    }
    auto task = std::make_shared<WaitedTask>();
    task->fn = std::move(fn);
    std::future<bool> done = task->done.get_future();
    // The queue holds the only other reference: running or discarding the
    // task settles the promise.
    if (!Platform::PostTask([task]() mutable {
            task->Run();
            task.reset();
        }))
        return false;
    task.reset();
    return done.get();
}
