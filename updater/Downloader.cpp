/*
 * Runs the updater's two transfers over http::Get, each through a body sink with a byte cap.
 * TextSink collects a small body in memory for FetchText, and FileSink streams a package to disk
 * for DownloadToFile. FileSink reaches back into its Downloader for the limits, the cancel state
 * and Post. Post keeps the last progress value so that progress for each piece is posted only when
 * it changes. DownloadToFile closes the sink itself and deletes the file the sink created when the
 * transfer fails.
 */
#include "updater/Downloader.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace updater {
namespace {

// Refuses a body over maxBytes, judged both by the announced length and by what arrives. m_body
// never grows past the cap, so the subtraction in OnData cannot wrap.
class TextSink final : public http::BodySink {
public:
    explicit TextSink(size_t maxBytes) : m_maxBytes(maxBytes) {}
    bool OnStart(uint64_t contentLength) override { return contentLength <= m_maxBytes; }
    bool OnData(const char* bytes, size_t count) override {
        if (count > m_maxBytes - m_body.size()) return false;
        m_body.append(bytes, count);
        return true;
    }
    [[nodiscard]] const std::string& Body() const noexcept { return m_body; }

private:
    size_t m_maxBytes;
    std::string m_body;
};

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// The package file is created only once the server has answered with a
// 2xx status, so an error page never becomes a package.
class Downloader::FileSink final : public http::BodySink {
public:
    FileSink(Downloader& owner, std::string path, ProgressSink* progress)
        : m_owner(owner), m_path(std::move(path)), m_progress(progress) {}
    ~FileSink() override { Close(); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Runs once the answer starts. A length over the cap is refused before any file exists. A zero
    // length is kept as unannounced, which Complete then accepts.
    bool OnStart(uint64_t contentLength) override {
        m_owner.Post(m_progress, kProgressUrlOpen, false);
        if (m_owner.Cancelled()) return false;
        if (contentLength > m_owner.m_limits.maxDownloadBytes) return false;
        m_contentLength = contentLength;
        RemoveFile(m_path);
        m_file = std::fopen(m_path.c_str(), "wb");
        if (!m_file) return false;
        m_created = true;
        m_owner.Post(m_progress, kProgressFileCreated, false);
        return true;
    }

    bool OnData(const char* bytes, size_t count) override {
        if (m_owner.Cancelled()) return false;
        // The cap also holds across pieces when no length was announced. Comparing against the
        // remaining room avoids overflow in m_received + count.
        if (count > m_owner.m_limits.maxDownloadBytes - m_received) return false;
        if (std::fwrite(bytes, 1, count, m_file) != count) return false;
        m_received += count;
        // Example: 500 of 1000 bytes gives 10 + 90 x 500 / 1000 = 55. The full 1000 gives 100,
        // which is held to 99, so only DownloadToFile posts 100.
        if (m_contentLength > 0) {
            const uint64_t share =
                10 + 90 * (m_received < m_contentLength ? m_received : m_contentLength) / m_contentLength;
            const int value = share > kProgressLastBeforeDone ? kProgressLastBeforeDone : static_cast<int>(share);
            m_owner.Post(m_progress, value, true);
        }
        return true;
    }

    bool Abandoned() override { return m_owner.Cancelled(); }

    // True when the file was created and written out completely.
    bool Close() {
        if (!m_file) return false;
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }
    [[nodiscard]] bool Created() const noexcept { return m_created; }
    // The body is as long as the answer announced (when it did).
    [[nodiscard]] bool Complete() const noexcept { return m_contentLength == 0 || m_received == m_contentLength; }

private:
    Downloader& m_owner;
    std::string m_path;
    ProgressSink* m_progress;
    std::FILE* m_file = nullptr;
    bool m_created = false;
    uint64_t m_contentLength = 0;
    uint64_t m_received = 0;
};

// m_lastProgress spans every download of this Downloader. Fixed points pass onlyChanges as false,
// so they are posted even when the value repeats.
void Downloader::Post(ProgressSink* progress, int value, bool onlyChanges) {
    if (!progress || (onlyChanges && value == m_lastProgress)) return;
    m_lastProgress = value;
    progress->PostProgress(value);
}

// Empties text first, so any failure leaves it empty. The whole request is bounded by
// textDeadlineMs instead of the default total.
int Downloader::FetchText(const CString& url, CString* text) {
    text->Empty();
    TextSink sink(m_limits.maxTextBytes);
    http::Timeouts timeouts = m_limits.timeouts;
    timeouts.totalMs = m_limits.textDeadlineMs;
    const int result = http::Get(url.ToUtf8(), sink, timeouts);
    if (result == http::kGetNoClient) return kTransferNoClient;
    if (result != http::kGetOk) return kTransferFailed;
    *text = CString::FromUtf8(sink.Body());
    return kTransferOk;
}

int Downloader::DownloadToFile(const CString& url, const CString& path, ProgressSink* progress) {
    const std::string file = path.ToUtf8();
    Post(progress, kProgressStart, false);
    Post(progress, kProgressClientOpen, false);
    FileSink sink(*this, file, progress);
    http::Timeouts timeouts = m_limits.timeouts;
    timeouts.totalMs = m_limits.packageBaseMs;
    timeouts.extraMsPerMiB = m_limits.packageMsPerMiB;
    const int result = http::Get(url.ToUtf8(), sink, timeouts);
    // Created is read before Close, and Close runs before the removal so the file is no longer
    // open. The destructor's later Close then does nothing.
    const bool created = sink.Created();
    const bool written = sink.Close();
    if (result == http::kGetOk && written && sink.Complete()) {
        Post(progress, kProgressDone, false);
        return kTransferOk;
    }
    // A half-written or refused package must not be mistaken for one.
    if (created) RemoveFile(file);
    return result == http::kGetNoClient ? kTransferNoClient : kTransferFailed;
}

}  // namespace updater
