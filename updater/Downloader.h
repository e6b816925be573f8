// The updater's transfers: a version file into memory, a package to disk.
//
// Only a 2xx answer counts; on any failure no file is left at the target
// path. Sizes are capped, so a broken or hostile server can fill neither
// memory nor the disk.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Http.h"
#include "ui/base/CString.h"
#include "updater/ProgressSink.h"

namespace updater {

// Result codes of FetchText and DownloadToFile.
inline constexpr int kTransferOk = 1;
inline constexpr int kTransferFailed = -1;   // url not opened, error status, read or write failure, too large
inline constexpr int kTransferNoClient = 0;  // no HTTP client

// Progress values posted at the fixed points of a download.
inline constexpr int kProgressStart = 0;
inline constexpr int kProgressClientOpen = 2;
inline constexpr int kProgressUrlOpen = 8;
inline constexpr int kProgressFileCreated = 10;
inline constexpr int kProgressDone = 100;
// In between: 10 + 90 x received / content length, never above this.
inline constexpr int kProgressLastBeforeDone = 99;

struct TransferLimits {
    size_t maxTextBytes = 4096;                       // a version file is a few characters
    uint64_t maxDownloadBytes = uint64_t{512} << 20;  // largest package taken
    http::Timeouts timeouts;
    // Whole-request deadlines: a text fetch runs on the worker and must not
    // hold detection and key writes; a package gets a base time plus time
    // per MiB it announces (30 s per MiB is about 35 KB/s).
    long textDeadlineMs = 20000;
    long packageBaseMs = 60000;
    long packageMsPerMiB = 30000;
};

class Downloader {
public:
    explicit Downloader(TransferLimits limits = {}) : m_limits(limits) {}

    // The body of `url` as UTF-16 (taken as UTF-8) in `text`.
    [[nodiscard]] int FetchText(const CString& url, CString* text);

    // Writes the body of `url` to `path` (replacing a file there), posting
    // progress to `progress` when one is given.
    [[nodiscard]] int DownloadToFile(const CString& url, const CString& path, ProgressSink* progress);

    [[nodiscard]] const TransferLimits& Limits() const noexcept { return m_limits; }

    // While *cancel is true a package download stops at its next piece and
    // fails, leaving no file (null: never). Set before transfers start.
    void SetCancelFlag(const std::atomic<bool>* cancel) noexcept { m_cancel = cancel; }
    // The user's cancel (any thread): the running or next package download
    // stops at its next piece, or within about a second while the server
    // sends nothing, and fails leaving no file. It holds until ResetCancel.
    void Cancel() noexcept { m_userCancel = true; }
    void ResetCancel() noexcept { m_userCancel = false; }
    // Either cancel holds.
    [[nodiscard]] bool Cancelled() const noexcept { return (m_cancel && m_cancel->load()) || m_userCancel.load(); }

private:
    class FileSink;

    void Post(ProgressSink* progress, int value, bool onlyChanges);

    TransferLimits m_limits;
    int m_lastProgress = -1;  // last value posted, so that only changes follow
    const std::atomic<bool>* m_cancel = nullptr;
    std::atomic<bool> m_userCancel{false};
};

}  // namespace updater
