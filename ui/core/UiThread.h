// RunOnUiThread: how a thread other than the UI thread (the controller's
// worker, the audio and visualizer callbacks, the animation timer for
// anything beyond its tick) changes controls and windows. Controls and
// windows are touched only on the UI thread; these calls carry the work
// there.
//
// Threads: both functions are safe on any thread.
#pragma once

#include <functional>

// Queues fn to run on the UI thread and returns at once; on the UI thread
// itself fn is queued too (it runs after the message being handled). False
// when the toolkit is not started; fn is then dropped.
bool RunOnUiThread(std::function<void()> fn);

// Runs fn on the UI thread and waits until it has returned. On the UI thread
// it runs fn at once. False when fn did not run: the toolkit is not started,
// or the loop ended before it came to fn. A caller must not hold a lock the
// UI thread may wait for.
bool RunOnUiThreadAndWait(std::function<void()> fn);
