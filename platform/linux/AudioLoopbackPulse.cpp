// Loopback recording over the PulseAudio protocol, served by PulseAudio or by
// PipeWire's pulse server: a recording stream on the monitor of the default
// sink, run by a threaded main loop.
//
// The monitor is found by name (server info -> default sink -> its
// monitor_source_name) and recorded with DONT_MOVE, so the stream never
// drifts to another source behind the program's back; PipeWire refuses
// DONT_MOVE on "@DEFAULT_MONITOR@". A subscription on server and sink
// events re-reads the default sink and tells the owner when it differs from
// the last one seen: PulseAudio announces a new default with a server event,
// PipeWire's pulse server too when its session manager changes it, but a
// sink that appears or goes away is checked as well rather than trusting one
// kind of event.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/AudioLoopback.h"

namespace {

// The names the sound server shows for this client and its stream.
constexpr const char* kClientName = "Tastra";
constexpr const char* kStreamName = "Tastra lighting";
// Packets kept for a reader that falls behind (about a second of sound).
constexpr size_t kMaxQueuedPackets = 128;
// Bound on every wait for a server answer in WaitLocked.
constexpr pa_usec_t kServerTimeoutUsec = 3 * PA_USEC_PER_SEC;

// Context, stream and the sink bookkeeping are touched only with the threaded main loop locked;
// the queue, flags, format and status sit under m_queueMutex; each owner callback has its own
// mutex. On the loop thread, OnReadable takes the packet callback mutex and then m_queueMutex.
class AudioLoopbackPulse final : public AudioLoopback {
public:
    // When the loop cannot be created or started, m_loop stays null: every Open then fails with
    // kFailed, and Close and the destructor do nothing.
    explicit AudioLoopbackPulse(std::string server) : m_server(std::move(server)) {
        m_loop = pa_threaded_mainloop_new();
        if (m_loop && pa_threaded_mainloop_start(m_loop) != 0) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
    }

    // Stream and context callbacks are unset under the loop lock before the loop thread is stopped
    // and freed.
    ~AudioLoopbackPulse() override {
        if (!m_loop) return;
        pa_threaded_mainloop_lock(m_loop);
        DropStreamLocked();
        DropContextLocked();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    // Channel counts of 0 or above PA_CHANNELS_MAX and a zero rate are refused before the server
    // is asked.
    bool Open(const Format& format) override {
        if (!m_loop || format.channels == 0 || format.channels > PA_CHANNELS_MAX || format.rate == 0) {
            SetStatus({State::kFailed, "unusable sample format or no main loop"});
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        // Any earlier stream is dropped and the queue and failure flag are reset first, so packets
        // or a failure of the old stream do not show up as the new one's.
        DropStreamLocked();
        {
            std::lock_guard lock(m_queueMutex);
            m_packets.clear();
            m_failed = false;
        }
        Status status = OpenLocked(format);
        // A half-made stream is dropped; the context is kept for the next attempt unless it was
        // the connection that failed.
        if (status.state != State::kRecording) DropStreamLocked();
        pa_threaded_mainloop_unlock(m_loop);
        const bool ok = status.state == State::kRecording;
        // Status, open flag and format are published together, so IsOpen, CurrentFormat and
        // CurrentStatus agree.
        std::lock_guard lock(m_queueMutex);
        m_status = std::move(status);
        m_open = ok;
        if (ok) m_format = format;
        return ok;
    }

    // The context stays connected, so default-output changes are still reported while no stream is
    // open.
    void Close() override {
        if (!m_loop) return;
        pa_threaded_mainloop_lock(m_loop);
        DropStreamLocked();
        pa_threaded_mainloop_unlock(m_loop);
        std::lock_guard lock(m_queueMutex);
        m_packets.clear();
        m_open = false;
        // Only a recording state goes back to kClosed; a failure reason stays readable after
        // Close.
        if (m_status.state == State::kRecording) m_status = {};
    }

    [[nodiscard]] bool IsOpen() const override {
        std::lock_guard lock(m_queueMutex);
        // False as soon as a loop callback marked the stream or server as ended, even before the
        // owner calls Close.
        return m_open && !m_failed;
    }

    [[nodiscard]] Format CurrentFormat() const override {
        std::lock_guard lock(m_queueMutex);
        return m_format;
    }

    // Packets already queued are handed out even after a failure; kFailed comes only once the
    // queue is empty.
    ReadStatus ReadPacket(std::vector<uint8_t>& out) override {
        std::lock_guard lock(m_queueMutex);
        if (!m_packets.empty()) {
            out = std::move(m_packets.front());
            m_packets.pop_front();
            return ReadStatus::kPacket;
        }
        return m_open && !m_failed ? ReadStatus::kEmpty : ReadStatus::kFailed;
    }

    [[nodiscard]] Status CurrentStatus() const override {
        std::lock_guard lock(m_queueMutex);
        return m_status;
    }

    void SetDefaultDeviceChanged(std::function<void()> callback) override {
        std::lock_guard lock(m_callbackMutex);
        m_onDefaultChanged = std::move(callback);
    }

    void SetPacketArrived(PacketArrived callback) override {
        std::lock_guard lock(m_packetCallbackMutex);
        m_onPacket = std::move(callback);
    }

private:
    // One server query whose answer comes on the loop thread.
    struct SinkQuery {
        pa_threaded_mainloop* loop = nullptr;
        bool done = false;
        bool found = false;
        std::string monitor;
    };

    void SetStatus(Status status) {
        std::lock_guard lock(m_queueMutex);
        m_status = std::move(status);
    }

    // The text of the context's last error, or "no connection" when there is no context.
    [[nodiscard]] std::string ServerErrorLocked() const {
        return m_context ? pa_strerror(pa_context_errno(m_context)) : "no connection";
    }

    // Steps: connect, ask the default sink's name, ask that sink's monitor, connect the stream.
    // For example, a server without a default sink gives kNoDefaultOutput with an empty message,
    // and a sink without a monitor gives kNoDefaultOutput with the sink's name as the message.
    Status OpenLocked(const Format& format) {
        if (!EnsureContextLocked()) {
            Status status{State::kNoServer, ServerErrorLocked()};
            DropContextLocked();
            return status;
        }
        // The current default sink, asked now rather than taken from the
        // last event: the last of several quick changes wins.
        bool infoDone = false;
        std::string defaultSink;
        // OnServerInfo calls this waiter, so one callback serves both this question and the
        // subscription's re-queries. It is cleared after the wait, so later answers never reach
        // these locals.
        m_serverInfoWaiter = [&](const pa_server_info* info) {
            if (info && info->default_sink_name) defaultSink = info->default_sink_name;
            infoDone = true;
        };
        RequestServerInfoLocked();
        bool answered = WaitLocked([&] { return infoDone; });
        m_serverInfoWaiter = nullptr;
        if (!answered) return {State::kNoServer, ServerErrorLocked()};
        if (defaultSink.empty()) return {State::kNoDefaultOutput, {}};

        SinkQuery sink;
        sink.loop = m_loop;
        // The operation is released at once; its callback still runs, and completion is tracked
        // through sink.done.
        if (pa_operation* op = pa_context_get_sink_info_by_name(m_context, defaultSink.c_str(),
                                                                &AudioLoopbackPulse::OnSinkInfo, &sink))
            pa_operation_unref(op);
        else
            return {State::kNoServer, ServerErrorLocked()};
        if (!WaitLocked([&] { return sink.done; })) return {State::kNoServer, ServerErrorLocked()};
        // A sink that went away between the two answers, or one without a
        // monitor, cannot be recorded: wait for the next default.
        if (!sink.found || sink.monitor.empty()) return {State::kNoDefaultOutput, defaultSink};
        return ConnectStreamLocked(format, sink.monitor);
    }

    // Waits on the loop (unlocked meanwhile) until done() holds, the
    // connection breaks or the server leaves the question unanswered.
    template <class Done>
    bool WaitLocked(Done done) {
        // pa_threaded_mainloop_wait releases the loop lock while it sleeps. Every loop callback
        // here signals, so the condition is checked again after each event, after the timer fires
        // or when the context fails or terminates. The result is done() itself, so an answer that
        // arrives together with the time-out still counts.
        bool timedOut = false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        timeval when{};
        // Absolute deadline: now plus kServerTimeoutUsec.
        pa_timeval_add(pa_gettimeofday(&when), kServerTimeoutUsec);
        m_timedOut = &timedOut;
        pa_time_event* timer = api->time_new(api, &when, &AudioLoopbackPulse::OnTimeout, this);
        while (!done() && !timedOut && m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_threaded_mainloop_wait(m_loop);
        // The timer is freed so it cannot fire into a later wait; m_timedOut is cleared for the
        // same reason.
        if (timer) api->time_free(timer);
        m_timedOut = nullptr;
        return done();
    }

    // A READY context is reused; any other one is dropped and a new connection made.
    // PA_CONTEXT_NOAUTOSPAWN keeps the call from starting a server.
    bool EnsureContextLocked() {
        if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) return true;
        DropContextLocked();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), kClientName);
        if (!m_context) return false;
        pa_context_set_state_callback(m_context, &AudioLoopbackPulse::OnContextState, this);
        // An empty server name passes null, which is the library's usual server lookup.
        if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0)
            return false;
        if (!WaitLocked([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; })) return false;
        pa_context_set_subscribe_callback(m_context, &AudioLoopbackPulse::OnSubscription, this);
        auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK);
        if (pa_operation* op = pa_context_subscribe(m_context, mask, nullptr, nullptr)) pa_operation_unref(op);
        // The first server answer on the new connection only records the baseline default sink; it
        // does not count as a change.
        m_haveDefaultSink = false;
        return true;
    }

    Status ConnectStreamLocked(const Format& format, const std::string& monitor) {
        pa_sample_spec sampleSpec{};
        // The two Sample values map to the server's little-endian formats.
        sampleSpec.format = format.sample == Sample::kS16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
        sampleSpec.channels = static_cast<uint8_t>(format.channels);
        sampleSpec.rate = format.rate;
        if (!pa_sample_spec_valid(&sampleSpec)) return {State::kFailed, "unusable sample format"};
        m_stream = pa_stream_new(m_context, kStreamName, &sampleSpec, nullptr);
        if (!m_stream) return {State::kFailed, ServerErrorLocked()};
        pa_stream_set_read_callback(m_stream, &AudioLoopbackPulse::OnReadable, this);
        pa_stream_set_state_callback(m_stream, &AudioLoopbackPulse::OnStreamState, this);
        pa_buffer_attr attr{};
        // -1 leaves these sizes to the server; only fragsize is asked for. With the default
        // Format, 480 frames × 2 channels × 2 bytes gives 1920 bytes. The max keeps a packetFrames
        // of 0 from asking for 0 bytes.
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = std::max<uint32_t>(1, format.packetFrames) * format.BlockAlign();
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, monitor.c_str(), &attr, flags) < 0)
            return {State::kFailed, ServerErrorLocked()};
        // Settled means ready, or a failed or terminated state; the state is then read again to
        // tell which.
        bool settled = WaitLocked([&] {
            auto state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (settled && pa_stream_get_state(m_stream) == PA_STREAM_READY) return {State::kRecording, {}};
        return {State::kFailed, ServerErrorLocked()};
    }

    // Callbacks are unset first, so neither OnReadable nor OnStreamState runs for a stream being
    // dropped; only a stream in a good state is disconnected before its reference is released.
    void DropStreamLocked() {
        if (!m_stream) return;
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // The same order for the context: callbacks unset, then disconnect and release.
    void DropContextLocked() {
        if (!m_context) return;
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    // The answer comes to OnServerInfo with this object.
    void RequestServerInfoLocked() {
        if (pa_operation* op = pa_context_get_server_info(m_context, &AudioLoopbackPulse::OnServerInfo, this))
            pa_operation_unref(op);
    }

    // The callback is copied under its mutex and run outside it, so SetDefaultDeviceChanged never
    // waits for a running call; it runs on the loop thread with the loop locked.
    void NotifyDefaultChanged() {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_callbackMutex);
            callback = m_onDefaultChanged;
        }
        if (callback) callback();
    }

    // The callbacks below run on the main loop thread, with the loop locked.

    static void OnTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
        auto* self = static_cast<AudioLoopbackPulse*>(user);
        // m_timedOut is null when no wait is running; the signal still wakes nobody harmful.
        if (self->m_timedOut) *self->m_timedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void OnContextState(pa_context* context, void* user) {
        auto* self = static_cast<AudioLoopbackPulse*>(user);
        // Only an open stream that had not yet failed gets a new status, so the first reason is
        // kept; m_failed is set in every case and is reset only by Open.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            // The server went away: a stream of it is over too.
            std::lock_guard lock(self->m_queueMutex);
            if (self->m_open && !self->m_failed)
                self->m_status = {State::kNoServer, pa_strerror(pa_context_errno(context))};
            self->m_failed = true;
        }
        // Wakes a WaitLocked that may be waiting for the connection.
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void OnReadable(pa_stream* stream, size_t, void* user) {
        auto* self = static_cast<AudioLoopbackPulse*>(user);
        // Drains everything readable in one call. A null pointer with a non-zero size is a hole
        // and becomes zeros; a size of 0 means the buffer is empty.
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0) break;
            if (bytes == 0) break;
            std::vector<uint8_t> packet(bytes, 0);  // a hole stays zeros (silence)
            if (data) std::memcpy(packet.data(), data, bytes);
            pa_stream_drop(stream);
            {
                // Held while the owner looks, so removing the callback
                // waits for this call.
                std::lock_guard seen(self->m_packetCallbackMutex);
                // The owner sees each packet before it is queued, and while it is being queued.
                if (self->m_onPacket) self->m_onPacket(packet.data(), packet.size());
            }
            std::lock_guard lock(self->m_queueMutex);
            // A full queue drops its oldest packet, so a slow reader gets the newest sound. At the
            // default 480 frames and 48000 Hz, 128 packets of 10 ms are 1.28 s.
            if (self->m_packets.size() >= kMaxQueuedPackets) self->m_packets.pop_front();
            self->m_packets.push_back(std::move(packet));
        }
    }

    static void OnStreamState(pa_stream* stream, void* user) {
        auto* self = static_cast<AudioLoopbackPulse*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            // Its source was removed (the output went away) or the server
            // ended it.
            pa_context* context = pa_stream_get_context(stream);
            // A stream ended while its context is still good is the stream's own end (kFailed);
            // otherwise the server went away (kNoServer).
            const State why = PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ? State::kFailed : State::kNoServer;
            std::lock_guard lock(self->m_queueMutex);
            if (self->m_open && !self->m_failed) self->m_status = {why, pa_strerror(pa_context_errno(context))};
            self->m_failed = true;
        }
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    // Called once per matching sink with info and then with eol non-zero, also on an error. A sink
    // that no longer exists ends the query with found still false.
    static void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* query = static_cast<SinkQuery*>(user);
        if (info) {
            query->found = true;
            query->monitor = info->monitor_source_name ? info->monitor_source_name : "";
        }
        if (eol != 0) query->done = true;
        pa_threaded_mainloop_signal(query->loop, 0);
    }

    // Server events of any kind, and sinks appearing or being removed, trigger a fresh server-info
    // request; a sink's change events (volume and the like) do not.
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user) {
        auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        bool serverChange = facility == PA_SUBSCRIPTION_EVENT_SERVER;
        bool sinkComesOrGoes = facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (!serverChange && !sinkComesOrGoes) return;
        if (pa_operation* op = pa_context_get_server_info(context, &AudioLoopbackPulse::OnServerInfo, user))
            pa_operation_unref(op);
    }

    // Serves both Open's question and the subscription's re-queries. After the baseline, only a
    // differing name notifies: with "A" recorded, an answer "B" notifies once and a second "B"
    // does not, and "A" changing to an empty name notifies too.
    static void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<AudioLoopbackPulse*>(user);
        if (self->m_serverInfoWaiter) self->m_serverInfoWaiter(info);
        pa_threaded_mainloop_signal(self->m_loop, 0);
        // A failed query records nothing.
        if (!info) return;
        std::string sink = info->default_sink_name ? info->default_sink_name : "";
        bool first = !self->m_haveDefaultSink;
        bool changed = !first && sink != self->m_defaultSink;
        self->m_defaultSink = sink;
        self->m_haveDefaultSink = true;
        if (changed) self->NotifyDefaultChanged();
    }

    // Empty means the usual server lookup.
    std::string m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    // Guarded by the main loop lock (or touched only on the loop's thread).
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::string m_defaultSink;
    bool m_haveDefaultSink = false;
    bool* m_timedOut = nullptr;
    std::function<void(const pa_server_info*)> m_serverInfoWaiter;

    // Mutable so the const getters can lock it.
    mutable std::mutex m_queueMutex;
    std::deque<std::vector<uint8_t>> m_packets;
    bool m_open = false;
    bool m_failed = false;
    Format m_format;
    Status m_status;

    std::mutex m_callbackMutex;
    std::function<void()> m_onDefaultChanged;
    std::mutex m_packetCallbackMutex;
    PacketArrived m_onPacket;
};

}  // namespace

// The main loop thread starts here, even if the stream is never opened.
std::unique_ptr<AudioLoopback> CreateAudioLoopback(const std::string& server) {
    return std::make_unique<AudioLoopbackPulse>(server);
}
