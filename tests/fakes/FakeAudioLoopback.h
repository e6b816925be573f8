// An in-process stand-in for the loopback recording: the test queues
// packets, makes Open fail, ends the stream or announces a new default
// output, and reports the matching status. Safe to use from the test and a capture thread at once.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/AudioLoopback.h"

class FakeAudioLoopback final : public AudioLoopback {
public:
    // What the test sees; shared so it outlives a loopback handed over.
    struct State {
        // Guards every field except onPacket, which has its own mutex.
        std::mutex mutex;
        std::deque<std::vector<uint8_t>> packets;
        bool openFails = false;
        // What a failing Open reports.
        Status failure{AudioLoopback::State::kNoServer, "Connection refused"};
        Status status;
        // Set by Fail and cleared by the next Open; while set, IsOpen is false and ReadPacket
        // fails.
        bool failed = false;
        bool open = false;
        int opens = 0;
        int closes = 0;
        Format format;
        std::function<void()> onDefaultChanged;

        PacketArrived onPacket;
        // A separate lock, so the packet callback runs without holding mutex and may itself call
        // Pending or ReadPacket.
        std::mutex packetCallbackMutex;

        // Queues a packet, shown first to the packet callback (on the
        // caller's thread, as the real one shows it on its own).
        template <class T>
        void Push(const std::vector<T>& values) {
            // Raw bytes of the values; three int16_t values become 6 bytes, and the copy is
            // skipped for an empty vector.
            std::vector<uint8_t> bytes(values.size() * sizeof(T));
            if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
            {
                std::lock_guard seen(packetCallbackMutex);
                // The callback's pointer is valid only for the duration of the call, because the
                // bytes are moved into the queue afterwards.
                if (onPacket) onPacket(bytes.data(), bytes.size());
            }
            std::lock_guard lock(mutex);
            // Packets are queued even while closed; ReadPacket then reports kFailed instead of
            // handing them out.
            packets.push_back(std::move(bytes));
        }
        void Fail() {
            std::lock_guard lock(mutex);
            failed = true;
        }
        void FireDefaultChanged() {
            // Copied under the lock and called outside it, so the callback may call back into the
            // loopback.
            std::function<void()> callback;
            {
                std::lock_guard lock(mutex);
                callback = onDefaultChanged;
            }
            if (callback) callback();
        }
        void FailOpens(bool fails, Status why = {AudioLoopback::State::kNoServer, "Connection refused"}) {
            std::lock_guard lock(mutex);
            openFails = fails;
            failure = std::move(why);
        }
        int Opens() {
            std::lock_guard lock(mutex);
            return opens;
        }
        size_t Pending() {
            std::lock_guard lock(mutex);
            return packets.size();
        }
    };

    // By default each loopback gets its own State; passing one in lets several loopbacks share it.
    explicit FakeAudioLoopback(std::shared_ptr<State> state = std::make_shared<State>()) : m_state(std::move(state)) {}

    [[nodiscard]] const std::shared_ptr<State>& Shared() const { return m_state; }

    bool Open(const Format& format) override {
        std::lock_guard lock(m_state->mutex);
        // Every attempt is counted, and the format is recorded even when the open fails.
        ++m_state->opens;
        m_state->format = format;
        m_state->failed = false;
        m_state->open = !m_state->openFails;
        m_state->status = m_state->open ? Status{AudioLoopback::State::kRecording, {}} : m_state->failure;
        return m_state->open;
    }
    void Close() override {
        std::lock_guard lock(m_state->mutex);
        ++m_state->closes;
        m_state->open = false;
        // A failure status stays after Close, so the test can still read why Open failed.
        if (m_state->status.state == AudioLoopback::State::kRecording) m_state->status = {};
    }
    [[nodiscard]] bool IsOpen() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->open && !m_state->failed;
    }
    [[nodiscard]] Format CurrentFormat() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->format;
    }
    ReadStatus ReadPacket(std::vector<uint8_t>& out) override {
        std::lock_guard lock(m_state->mutex);
        // A failure is reported before an empty queue.
        if (!m_state->open || m_state->failed) return ReadStatus::kFailed;
        if (m_state->packets.empty()) return ReadStatus::kEmpty;
        out = std::move(m_state->packets.front());
        m_state->packets.pop_front();
        return ReadStatus::kPacket;
    }
    [[nodiscard]] Status CurrentStatus() const override {
        std::lock_guard lock(m_state->mutex);
        // A stream ended by Fail is reported without overwriting the stored status, which shows
        // again after the next Open or Close.
        if (m_state->open && m_state->failed) return {AudioLoopback::State::kFailed, "stream ended"};
        return m_state->status;
    }
    void SetDefaultDeviceChanged(std::function<void()> callback) override {
        std::lock_guard lock(m_state->mutex);
        m_state->onDefaultChanged = std::move(callback);
    }
    void SetPacketArrived(PacketArrived callback) override {
        // Guarded by the packet-callback mutex, so a callback cannot be swapped while Push is
        // showing a packet.
        std::lock_guard lock(m_state->packetCallbackMutex);
        m_state->onPacket = std::move(callback);
    }

private:
    std::shared_ptr<State> m_state;
};
