// Requests through the tastra-http helper against a server in this process:
// the sink sees what the in-process transfer gives it, a refusing sink, an
// abandon and a dying or garbled helper end the transfer, and this process
// never loads libcurl.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/Http.h"
#include "platform/linux/HttpCurl.h"
#include "tests/support/TestEnv.h"
#include "tests/updater/TestHttpServer.h"

namespace {

using testhttp::Response;
using testhttp::TestHttpServer;

// A 2 s connect timeout, with lowSpeedSeconds 60 so the low-speed check never ends these tests.
// They stop by refusal, abandon, kill or the server's own answer instead.
http::Timeouts Quick() {
    http::Timeouts timeouts;
    timeouts.connectMs = 2000;
    timeouts.lowSpeedSeconds = 60;
    return timeouts;
}

// The helper is looked for in the same folder as the test binary, under http::kHelperName.
std::string HelperPath() {
    return testenv::BinDir() + "/" + http::kHelperName;
}

// Records the calls; refuses data after `refuseAfter` bytes and, once told,
// says the transfer is abandoned.
class Recorder : public http::BodySink {
public:
    // Counts starts and keeps the announced length. The cases expect 0 when the server sent no
    // length.
    bool OnStart(uint64_t contentLength) override {
        ++starts;
        length = contentLength;
        return true;
    }
    // A call is bad when it comes before exactly one OnStart, carries no bytes or exceeds
    // kChunkBytes. The transfer must therefore split bodies into pieces of at most kChunkBytes.
    bool OnData(const char* bytes, size_t count) override {
        if (starts != 1 || count == 0 || count > http::kChunkBytes) badCall = true;
        if (refused) badCall = true;  // nothing may follow a refusal
        body.append(bytes, count);
        ++pieces;
        if (onData) onData();
        // The piece that crosses refuseAfter is still appended; only then does OnData return
        // false, telling the transfer to stop.
        if (body.size() > refuseAfter) refused = true;
        return !refused;
    }
    // Counts polls so a test can show the transfer asked at all. It returns a flag another thread
    // sets, which is why both members are atomic.
    bool Abandoned() override {
        ++asked;
        return abandon.load();
    }

    int starts = 0;
    uint64_t length = 0;
    std::string body;
    int pieces = 0;
    bool badCall = false;
    bool refused = false;
    // SIZE_MAX means no refusal, since body.size() can never exceed it.
    size_t refuseAfter = SIZE_MAX;
    std::atomic<bool> abandon{false};
    std::atomic<int> asked{0};
    std::function<void()> onData;
};

// Scans this process's memory map for any line naming libcurl. A hit means the library was loaded
// here.
bool CurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcurl") != std::string::npos) return true;
    }
    return false;
}

// Every helper the transfer started has been reaped.
bool NoChildLeft() {
    // waitpid(-1, WNOHANG) returns -1 with ECHILD only when this process has no children at all. A
    // running child gives 0, and an exited but unreaped one gives its pid.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::string Body(size_t size) {
    std::string body(size, '\0');
    // Byte i is 'a' + (i * 7) % 26. For example, i = 4 gives 28 % 26 = 2, which is 'c', so
    // neighbouring pieces differ and misplaced data shows.
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
    return body;
}

TEST(HttpChild, DeliversTheAnswerAsTheInProcessTransferDoes) {
    // FindHelper must pick the helper beside the test before any case relies on it.
    ASSERT_EQ(HelperPath(), http::FindHelper()) << "the helper beside the test is not found";
    TestHttpServer server;
    struct Case {
        const char* name;
        Response response;
        int result;
        int starts;
        uint64_t length;
    };
    Response unsized{200, Body(25000)};
    unsized.sendLength = false;
    Response trickled{200, Body(30001)};
    trickled.chunkBytes = 7000;
    trickled.pauseMs = 5;
    // "/sized" is three full pieces plus 17 bytes, so the last piece is partial. Error statuses
    // must call neither OnStart nor OnData.
    const Case cases[] = {
        {"/sized", Response{200, Body(3 * http::kChunkBytes + 17)}, http::kGetOk, 1, 3 * http::kChunkBytes + 17},
        {"/unsized", unsized, http::kGetOk, 1, 0},
        {"/trickled", trickled, http::kGetOk, 1, 30001},
        {"/empty", Response{204, ""}, http::kGetOk, 1, 0},
        {"/missing", Response{404, "not here"}, http::kGetFailed, 0, 0},
        {"/broken", Response{500, "error page"}, http::kGetFailed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(c.name, c.response);
        Recorder sink;
        // c.name + 1 skips the route's leading slash, because BaseUrl already ends in one.
        EXPECT_EQ(c.result, http::Get(server.BaseUrl() + (c.name + 1), sink, Quick()));
        EXPECT_EQ(c.starts, sink.starts);
        EXPECT_EQ(c.length, sink.length);
        EXPECT_FALSE(sink.badCall);
        EXPECT_EQ(c.starts ? c.response.body : "", sink.body);
    }
    Recorder sink;
    // An ftp url and a closed port both fail before any OnStart.
    EXPECT_EQ(http::kGetFailed, http::Get("ftp://127.0.0.1/x", sink, Quick()));
    EXPECT_EQ(http::kGetFailed, http::Get("http://127.0.0.1:1/", sink, Quick()));  // nobody listens
    EXPECT_EQ(0, sink.starts);
    EXPECT_TRUE(NoChildLeft());
    // No transfer above loaded libcurl into this process, so they ran in the helper.
    EXPECT_FALSE(CurlMapped()) << "the transfers ran in this process";
}

TEST(HttpChild, ASinkRefusingMidBodyEndsTheTransfer) {
    TestHttpServer server;
    Response large{200, Body(200000)};
    large.chunkBytes = 4000;
    large.pauseMs = 20;  // some four seconds in all
    server.Serve("/large", large);
    Recorder sink;
    sink.refuseAfter = 15000;
    const auto start = std::chrono::steady_clock::now();
    // A 200000-byte body sent over roughly four seconds, refused after 15000 bytes, must end
    // within 3 s. This shows the rest was not drained after the refusal.
    EXPECT_EQ(http::kGetFailed, http::GetThroughHelper(HelperPath(), server.BaseUrl() + "large", sink, Quick()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the rest was read";
    EXPECT_TRUE(sink.refused);
    EXPECT_FALSE(sink.badCall);
    EXPECT_TRUE(NoChildLeft());
}

TEST(HttpChild, AnAbandonReachesAStalledTransfer) {
    TestHttpServer server;
    Response stalled{200, Body(1000)};
    stalled.stallMs = 60000;
    server.Serve("/stalled", stalled);
    Recorder sink;
    // Default Timeouts are used, and the 3 s wait below must still see the transfer end, so the
    // abandon has to end it.
    auto running = std::async(std::launch::async, [&] {
        return http::GetThroughHelper(HelperPath(), server.BaseUrl() + "stalled", sink, http::Timeouts{});
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.RequestCount("/stalled") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(1, server.RequestCount("/stalled"));
    sink.abandon = true;
    ASSERT_EQ(std::future_status::ready, running.wait_for(std::chrono::seconds(3)))
        << "the abandon did not reach a silent helper";
    EXPECT_EQ(http::kGetFailed, running.get());
    // The transfer must have polled Abandoned while no data arrived.
    EXPECT_GT(sink.asked.load(), 0);
    EXPECT_TRUE(NoChildLeft());
}

TEST(HttpChild, AHelperKilledMidTransferFails) {
    TestHttpServer server;
    Response slow{200, Body(100000)};
    slow.chunkBytes = 2000;
    slow.pauseMs = 50;
    server.Serve("/slow", slow);
    // The helper behind a script that leaves its process id (exec keeps it).
    const std::string dir = testenv::MakeTempDir("helper");
    const std::string pidFile = dir + "/pid";
    const std::string wrapper = dir + "/wrapped-helper";
    testenv::WriteFile(wrapper, "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec '" + HelperPath() + "' \"$@\"\n");
    ASSERT_EQ(0, chmod(wrapper.c_str(), 0755));
    Recorder sink;
    // Kills the helper with SIGKILL while the first piece is being delivered. The short body must
    // be reported as a failure, and the dead child must be reaped.
    sink.onData = [&] {
        if (sink.pieces == 1) kill(std::stoi(testenv::ReadFile(pidFile)), SIGKILL);
    };
    EXPECT_EQ(http::kGetFailed, http::GetThroughHelper(wrapper, server.BaseUrl() + "slow", sink, Quick()));
    EXPECT_EQ(1, sink.starts);
    EXPECT_LT(sink.body.size(), slow.body.size());
    EXPECT_TRUE(NoChildLeft());
}

TEST(HttpChild, AGarbledOrMissingHelperFails) {
    const std::string dir = testenv::MakeTempDir("fake");
    struct Case {
        const char* name;
        const char* output;  // printf format the fake helper writes
        int result;
    };
    // Each fake helper is a shell script that prints a fixed byte sequence with printf. Only the
    // "complete" case may succeed, and "no client" must map to kGetNoClient.
    const Case cases[] = {
        {"complete", "S\\005\\0\\0\\0\\0\\0\\0\\0D\\005\\0\\0\\0helloE\\001\\0\\0\\0", http::kGetOk},
        {"no end", "S\\005\\0\\0\\0\\0\\0\\0\\0D\\005\\0\\0\\0hello", http::kGetFailed},
        {"oversized piece", "S\\0\\0\\0\\0\\0\\0\\0\\0D\\377\\377\\377\\177", http::kGetFailed},
        {"data first", "D\\001\\0\\0\\0xE\\001\\0\\0\\0", http::kGetFailed},
        {"two starts", "S\\0\\0\\0\\0\\0\\0\\0\\0S\\0\\0\\0\\0\\0\\0\\0\\0E\\001\\0\\0\\0", http::kGetFailed},
        {"success without start", "E\\001\\0\\0\\0", http::kGetFailed},
        {"unknown kind", "Z", http::kGetFailed},
        {"no client", "E\\0\\0\\0\\0", http::kGetNoClient},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own script file, so no case runs an earlier case's output.
        const std::string fake = dir + "/fake" + std::to_string(index++);
        testenv::WriteFile(fake, std::string("#!/bin/sh\nprintf '") + c.output + "'\n");
        ASSERT_EQ(0, chmod(fake.c_str(), 0755));
        Recorder sink;
        EXPECT_EQ(c.result, http::GetThroughHelper(fake, "http://127.0.0.1/", sink, Quick()));
        EXPECT_FALSE(sink.badCall);
        if (c.result == http::kGetOk) {
            EXPECT_EQ("hello", sink.body);
        }
    }
    Recorder sink;
    // A helper path that does not exist also gives kGetNoClient.
    EXPECT_EQ(http::kGetNoClient, http::GetThroughHelper(dir + "/absent", "http://127.0.0.1/", sink, Quick()));
    EXPECT_TRUE(NoChildLeft());
}

}  // namespace
