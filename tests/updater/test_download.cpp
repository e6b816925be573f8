// The updater's transfers against a server in this process: request
// headers, error statuses, size caps, a stalled server, the user's cancel,
// progress values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"
#include "updater/Downloader.h"

namespace {

using testhttp::Response;
using testhttp::TestHttpServer;
using updater::Downloader;
using updater::TransferLimits;

// Collects every progress value the downloader posts, in arrival order. The mutex guards the list,
// so posting and reading cannot race if they happen on different threads.
class RecordedProgress : public updater::ProgressSink {
public:
    void PostProgress(int value) override {
        std::lock_guard lock(m_mutex);
        m_values.push_back(value);
    }
    // Returns a copy taken under the lock, so the test can inspect it while the list keeps its own
    // storage.
    std::vector<int> Values() {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_values;
};

// Appends a path given without its leading slash: "sw/version" reaches the route served as
// "/sw/version", so the tests rely on BaseUrl ending in a slash. The result is converted from
// UTF-8 because the downloader takes CString urls.
CString Url(const TestHttpServer& server, const std::string& path) {
    return CString::FromUtf8(server.BaseUrl() + path);
}

// Short limits for tests: a 2 s connect timeout and a low-speed check that fails a transfer
// averaging under 1 byte/s for 1 s. A silent server then ends a test in about a second instead of
// running into the program's own limits.
TransferLimits QuickLimits() {
    TransferLimits limits;
    limits.timeouts.connectMs = 2000;
    limits.timeouts.lowSpeedBytesPerSec = 1;
    limits.timeouts.lowSpeedSeconds = 1;
    return limits;
}

// The body ends in a two-byte UTF-8 sequence, and the expected CString holds it as the single
// character U+00E9. The text must therefore be decoded as UTF-8, not taken byte by byte.
TEST(FetchText, SendsTheProgramsRequestAndDecodesUtf8) {
    TestHttpServer server;
    server.Serve("/sw/version", Response{200, "1.0.\xC3\xA9"});
    Downloader downloader(QuickLimits());
    CString text;
    ASSERT_EQ(updater::kTransferOk, downloader.FetchText(Url(server, "sw/version"), &text));
    EXPECT_EQ(CString(u"1.0.\u00e9"), text);

    // Exactly one request may reach the server. Its raw text must contain each header line exactly
    // as written, CRLF ending included, so any other value or spelling fails the match.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].find("User-Agent: IIC2.0/PC 5.5.0000\r\n"));
    EXPECT_NE(std::string::npos, requests[0].find("Accept: */*\r\n"));
    EXPECT_NE(std::string::npos, requests[0].find("Pragma: no-cache\r\n"));
    EXPECT_NE(std::string::npos, requests[0].find("Cache-Control: no-cache\r\n"));
}

// text starts as "old" and must be empty after every failure, so a caller never keeps a stale or
// partial value. The 5000-byte body fails with and without a Content-Length, which means the
// default maxTextBytes must be below 5000 and must be enforced while reading, not only from the
// announced length.
TEST(FetchText, ErrorStatusesOversizedBodiesAndOtherSchemesFail) {
    TestHttpServer server;
    server.Serve("/404", Response{404, "1.0.2"});
    server.Serve("/500", Response{500, "1.0.2"});
    server.Serve("/big", Response{200, std::string(5000, '1')});
    server.Serve("/big-unsized", Response{200, std::string(5000, '1'), false});
    server.Serve("/empty", Response{200, ""});
    Downloader downloader(QuickLimits());
    CString text = u"old";
    for (const char* path : {"404", "500", "big", "big-unsized"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(updater::kTransferFailed, downloader.FetchText(Url(server, path), &text));
        EXPECT_TRUE(text.IsEmpty());
    }
    // An empty 200 body counts as success: the result is kTransferOk and text is left empty.
    EXPECT_EQ(updater::kTransferOk, downloader.FetchText(Url(server, "empty"), &text));
    EXPECT_TRUE(text.IsEmpty());

    // No request at all for what is not an http(s) url (an empty base url
    // leaves just "version").
    const size_t before = server.Requests().size();
    // Each url is rejected with kTransferFailed. The count comparison after the loop shows the
    // server received no new request from any of them.
    for (const char16_t* url : {u"version", u"file:///etc/hostname", u"ftp://127.0.0.1/version"}) {
        EXPECT_EQ(updater::kTransferFailed, downloader.FetchText(url, &text));
    }
    EXPECT_EQ(before, server.Requests().size());
}

// One 100000-byte body is served with a length, without one, and as a three-byte file. For each,
// the test checks the file's content and the shape of the progress sequence.
TEST(DownloadToFile, WritesTheBodyAndPostsProgressInOrder) {
    TestHttpServer server;
    std::string body;
    // The letters repeat a to z, so a dropped or reordered piece changes the content. For example,
    // i = 27 gives 'b'.
    for (int i = 0; i < 100000; ++i) body += static_cast<char>('a' + i % 26);
    server.Serve("/pkg.zip", Response{200, body, true, 7000, 1});
    server.Serve("/unsized.zip", Response{200, body, false, 7000, 1});
    server.Serve("/tiny.zip", Response{200, "abc"});
    const std::string dir = testenv::MakeTempDir("download");

    // A fresh downloader and recorder for each file, so progress values from one download never
    // mix with the next.
    for (const char* name : {"pkg.zip", "unsized.zip", "tiny.zip"}) {
        SCOPED_TRACE(name);
        RecordedProgress progress;
        Downloader downloader(QuickLimits());
        const std::string path = dir + "/" + name;
        ASSERT_EQ(updater::kTransferOk,
                  downloader.DownloadToFile(Url(server, name), CString::FromUtf8(path), &progress));
        EXPECT_EQ(std::string(name) == "tiny.zip" ? "abc" : body, testenv::ReadFile(path));

        // The contract: at least five values, where the first four are exactly 0, 2, 8, 10
        // whatever the size, and the last is 100. Anything between rises strictly and stays at or
        // below 99, so 100 appears only when the file is complete.
        const std::vector<int> values = progress.Values();
        ASSERT_GE(values.size(), 5u);
        EXPECT_EQ((std::vector<int>{0, 2, 8, 10}), std::vector<int>(values.begin(), values.begin() + 4));
        EXPECT_EQ(100, values.back());
        const std::vector<int> between(values.begin() + 4, values.end() - 1);
        for (size_t i = 0; i < between.size(); ++i) {
            // The first middle value must exceed the fixed 10; each later one must exceed its
            // predecessor. For example, 10, 23, 41 passes but 10, 23, 23 fails.
            EXPECT_GT(between[i], i == 0 ? 10 : between[i - 1]);
            EXPECT_LE(between[i], 99);
        }
        // tiny.zip has no middle-count rule, since three bytes may come in one piece. For the
        // other two, a known length must yield at least three intermediate percentages, and an
        // unknown length must yield none.
        if (std::string(name) == "pkg.zip") {
            EXPECT_GE(between.size(), 3u);  // several steps on a 100 kB body
        } else if (std::string(name) == "unsized.zip") {
            EXPECT_TRUE(between.empty());  // nothing to divide by without a length
        }
    }
}

// maxDownloadBytes 4096 makes both 5000-byte bodies too large, whether or not a Content-Length
// announces it. missing.zip is never served. Every case must fail without leaving a file at the
// target path.
TEST(DownloadToFile, FailuresKeepNoFile) {
    TestHttpServer server;
    server.Serve("/404.zip", Response{404, "<html>missing</html>"});
    server.Serve("/500.zip", Response{500, "<html>broken</html>"});
    server.Serve("/huge.zip", Response{200, std::string(5000, 'x')});
    server.Serve("/huge-unsized.zip", Response{200, std::string(5000, 'x'), false, 1000});
    const std::string dir = testenv::MakeTempDir("failed");
    TransferLimits limits = QuickLimits();
    limits.maxDownloadBytes = 4096;

    for (const char* name : {"404.zip", "500.zip", "huge.zip", "huge-unsized.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        RecordedProgress progress;
        Downloader downloader(limits);
        const std::string path = dir + "/" + name;
        EXPECT_EQ(updater::kTransferFailed,
                  downloader.DownloadToFile(Url(server, name), CString::FromUtf8(path), &progress));
        EXPECT_FALSE(testenv::FileExists(path)) << "an error body or a part of a package was kept";
        // The test expects at least one value to have been posted even on failure, and the last
        // one must not be 100, which is reserved for a finished file.
        EXPECT_NE(100, progress.Values().back());
    }
}

TEST(DownloadToFile, ACancelStopsAtTheNextPieceAndKeepsNoFile) {
    // The flag is raised once the first pieces have arrived, as a quit would.
    class CancellingProgress final : public updater::ProgressSink {
    public:
        // Holds a reference to the test's flag, so the flag must outlive the sink.
        explicit CancellingProgress(std::atomic<bool>& cancel) : m_cancel(cancel) {}
        void PostProgress(int value) override {
            // Raising the flag from inside the progress callback means the downloader must recheck
            // it between body pieces, not only before the transfer starts.
            if (value > updater::kProgressFileCreated) m_cancel = true;
        }

    private:
        std::atomic<bool>& m_cancel;
    };
    TestHttpServer server;
    server.Serve("/slow.zip", Response{200, std::string(100000, 'x'), true, 10000, 50});
    const std::string path = testenv::MakeTempDir("cancel") + "/slow.zip";
    std::atomic<bool> cancel{false};
    CancellingProgress progress(cancel);
    Downloader downloader(QuickLimits());
    // The downloader gets a pointer to a flag owned by the test, which stays alive for the whole
    // DownloadToFile call.
    downloader.SetCancelFlag(&cancel);
    EXPECT_EQ(updater::kTransferFailed,
              downloader.DownloadToFile(Url(server, "slow.zip"), CString::FromUtf8(path), &progress));
    EXPECT_TRUE(cancel);
    // A cancelled download must remove what it already wrote.
    EXPECT_FALSE(testenv::FileExists(path));
}

// Cancel() from another thread must end a transfer that is waiting on a silent server. The cancel
// then stays in force for later downloads on the same object until ResetCancel().
TEST(DownloadToFile, TheUsersCancelStopsADownloadWhileTheServerSendsNothingAndHoldsUntilReset) {
    TestHttpServer server;
    Response stalled{200, std::string(20000, 'x')};
    stalled.stallMs = 60000;  // longer than any limit of the default transfer
    server.Serve("/stalled.zip", stalled);
    server.Serve("/quick.zip", Response{200, "PK"});
    const std::string dir = testenv::MakeTempDir("user-cancel");
    Downloader downloader;  // the program's own limits: 30 s before a stall counts
    // Each fetch runs DownloadToFile on its own thread through std::launch::async, so the main
    // thread stays free to cancel. The reference captures are valid because every future is waited
    // on before the test returns, and a null progress sink is passed.
    auto fetch = [&](const char* name) {
        return std::async(std::launch::async, [&downloader, &server, &dir, name] {
            return downloader.DownloadToFile(Url(server, name), CString::FromUtf8(dir + "/" + name), nullptr);
        });
    };
    auto running = fetch("stalled.zip");
    // Polls until the server has seen the request, so the cancel lands while the transfer is in
    // flight rather than before it starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.RequestCount("/stalled.zip") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1, server.RequestCount("/stalled.zip"));
    downloader.Cancel();
    // The wait shares the 20 s deadline with the polling above, which stays below the 30 s stall
    // limit. A ready future therefore means the cancel, not a timeout, ended the transfer.
    ASSERT_EQ(std::future_status::ready, running.wait_until(deadline)) << "the cancel did not reach a stalled transfer";
    EXPECT_EQ(updater::kTransferFailed, running.get());
    EXPECT_FALSE(testenv::FileExists(dir + "/stalled.zip"));
    // Still cancelled: the next download does not run either, until reset.
    EXPECT_EQ(updater::kTransferFailed, fetch("quick.zip").get());
    // After ResetCancel the same downloader object downloads normally.
    downloader.ResetCancel();
    EXPECT_EQ(updater::kTransferOk, fetch("quick.zip").get());
    EXPECT_EQ("PK", testenv::ReadFile(dir + "/quick.zip"));
}

// Under a 50 bytes/s limit over a 1 s window, both a server that goes silent after its first piece
// and one that sends 100 bytes every 3 s must fail. Neither may leave a file behind.
TEST(DownloadToFile, AStalledServerHitsTheLowSpeedLimit) {
    TestHttpServer server;
    Response stalled{200, std::string(20000, 'x')};
    stalled.chunkBytes = 10000;
    stalled.stallMs = 60000;  // far longer than the limit; the server's stop cuts it short
    server.Serve("/stalled.zip", stalled);
    Response dripping{200, std::string(50000, 'x')};
    dripping.chunkBytes = 100;
    dripping.pauseMs = 3000;  // 100 bytes every 3 s: below 1 byte/s over a 1 s window
    server.Serve("/dripping.zip", dripping);
    const std::string dir = testenv::MakeTempDir("slow");
    TransferLimits limits = QuickLimits();
    limits.timeouts.lowSpeedBytesPerSec = 50;

    for (const char* name : {"stalled.zip", "dripping.zip"}) {
        SCOPED_TRACE(name);
        Downloader downloader(limits);
        const std::string path = dir + "/" + name;
        EXPECT_EQ(updater::kTransferFailed,
                  downloader.DownloadToFile(Url(server, name), CString::FromUtf8(path), nullptr));
        EXPECT_FALSE(testenv::FileExists(path));
    }
    CString text;
    // FetchText on the stalled route fails too, so the low-speed limit also applies to text
    // fetches.
    EXPECT_EQ(updater::kTransferFailed, Downloader(limits).FetchText(Url(server, "stalled.zip"), &text));
}

}  // namespace

namespace {

// A server that drips a few bytes at a time, fast enough for the low-speed
// limit, never gets past the whole-request deadline: the version check and
// the package download give up instead of holding the worker.
TEST(Deadlines, ADrippingServerCannotHoldTheCaller) {
    TestHttpServer server;
    Response dripping{200, std::string(400, '1')};
    dripping.chunkBytes = 4;
    dripping.pauseMs = 50;  // 80 bytes/s: above the low-speed limit, 5 s for the body
    server.Serve("/version", dripping);
    server.Serve("/package.zip", dripping);
    // The low-speed check is loosened to 1 byte/s over 30 s, so the drip at 80 bytes/s cannot trip
    // it. maxTextBytes 1000 admits the 400-byte body, ruling out the size cap. The only limits
    // left to stop the 5 s body are the 500 ms text deadline and the package deadline settings.
    TransferLimits limits = QuickLimits();
    limits.maxTextBytes = 1000;
    limits.timeouts.lowSpeedBytesPerSec = 1;
    limits.timeouts.lowSpeedSeconds = 30;
    limits.textDeadlineMs = 500;
    limits.packageBaseMs = 500;
    limits.packageMsPerMiB = 100;

    CString text;
    EXPECT_EQ(updater::kTransferFailed, Downloader(limits).FetchText(Url(server, "version"), &text));
    const std::string path = testenv::MakeTempDir("deadline") + "/package.zip";
    EXPECT_EQ(updater::kTransferFailed,
              Downloader(limits).DownloadToFile(Url(server, "package.zip"), CString::FromUtf8(path), nullptr));
    // A package stopped by its deadline must leave no partial file.
    EXPECT_FALSE(testenv::FileExists(path));
}

}  // namespace
