// The tray icon on a private session bus, seen the way a tray host sees it:
// a minimal StatusNotifierWatcher of the test's own takes registrations, and
// a client connection reads the item's properties, walks its menu and clicks.
#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Tray.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// The bus names, object paths and interfaces that the item publishes and that the test's watcher
// claims.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// kPatience bounds every wait in these tests; kCallTimeoutMs gives blocking calls the same 10
// seconds.
constexpr auto kPatience = 10s;
constexpr int kCallTimeoutMs = 10000;

// A Message owns one reference and drops it when destroyed; a null Message stands for a missing
// reply or signal.
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Threads of this process, to see that the tray leaves none behind.
int ThreadCount() {
    // Counts the entries of /proc/self/task other than "." and ".."; if the folder cannot be
    // opened, the count is 0.
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// A dbus-daemon of the test's own with a session configuration in a
// temporary folder; DBUS_SESSION_BUS_ADDRESS points at it while it runs.
class PrivateBus {
public:
    // The configuration listens on a unix socket in the temporary folder, and its policy allows
    // any send, eavesdropping and ownership of any name, so both the watcher and the item can
    // claim theirs. The constructor forks the daemon, reads the address it prints and exports it.
    // Any failure leaves m_pid or m_address unset, and Running() then reports false.
    PrivateBus() {
        const std::string dir = testenv::MakeTempDir("bus");
        const std::string config = dir + "/session.conf";
        testenv::WriteFile(config,
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=" +
                               dir +
                               "</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::string configArg = "--config-file=" + config;
        // argv is built before fork, so the child does no allocation of its own before it calls
        // exec.
        std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), configArg.data(), const_cast<char*>("--nofork"),
                                   const_cast<char*>("--print-address"), nullptr};
        m_pid = fork();
        if (m_pid == 0) {
            // The daemon ends with the test process, even one that crashed,
            // so it never holds the test's output open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Only stdout goes to the pipe; dup2 clears close-on-exec on the copy, so the daemon
            // can write its address while the original pipe ends close on exec.
            dup2(out[1], STDOUT_FILENO);
            execvp(argv[0], argv.data());
            // When exec fails, _exit ends the child without running the parent's exit handlers or
            // test teardown.
            _exit(127);
        }
        // The parent closes its write end, so the read loop gets end of file if the daemon dies
        // before printing anything instead of blocking for good.
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            return;
        }
        // The daemon prints its address once it listens.
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
        // The address is the first line the daemon prints, read byte by byte; if nothing arrives,
        // it stays empty.
        close(out[0]);
        // Overwritten, so every later session connection in this process, the tray's and the
        // test's, goes to this daemon.
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~PrivateBus() {
        if (m_pid <= 0) return;
        // SIGTERM, then waitpid reaps the daemon, so no zombie outlives the suite.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] bool Running() const { return m_pid > 0 && !m_address.empty(); }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

// A StatusNotifierWatcher that only records who registered.
class TestWatcher {
public:
    // The connection is private, so the destructor can close it, and closing it gives up the
    // watcher name on the bus.
    TestWatcher() {
        DBusError error;
        dbus_error_init(&error);
        m_bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (!m_bus) return;
        // Without this, libdbus would end the whole test process when this connection drops.
        dbus_connection_set_exit_on_disconnect(m_bus, FALSE);
        // DO_NOT_QUEUE makes the request fail at once if another connection holds the name, rather
        // than queueing; Owned() reports whether this watcher got it.
        m_owned = dbus_bus_request_name(m_bus, kWatcherName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                  DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
        DBusObjectPathVTable table{};
        table.message_function = &TestWatcher::Handle;
        // Handle receives this object as its user data.
        dbus_connection_register_object_path(m_bus, kWatcherPath, &table, this);
        // The dispatch loop wakes at least every 20 ms to check m_stop, and it also ends when the
        // connection is disconnected.
        m_thread = std::thread([this] {
            while (!m_stop && dbus_connection_read_write_dispatch(m_bus, 20)) {
            }
        });
    }
    ~TestWatcher() {
        // The thread is stopped and joined before the connection is closed, so the loop never uses
        // a closed connection.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_bus) {
            dbus_connection_close(m_bus);
            dbus_connection_unref(m_bus);
        }
    }
    TestWatcher(const TestWatcher&) = delete;
    TestWatcher& operator=(const TestWatcher&) = delete;

    [[nodiscard]] bool Owned() const { return m_owned; }
    // The service names registered so far, once there are at least `count`.
    std::vector<std::string> WaitForRegistrations(size_t count) {
        // Returns after at most kPatience even with fewer than count entries, so callers check the
        // size themselves.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] { return m_services.size() >= count; });
        return m_services;
    }

private:
    static DBusHandlerResult Handle(DBusConnection* bus, DBusMessage* message, void* self) {
        // Any other message is left unhandled for libdbus to deal with. A registration whose
        // argument is not a string is not recorded but is still answered, and a reply goes out
        // unless the caller asked for none.
        if (!dbus_message_is_method_call(message, kWatcherName, "RegisterStatusNotifierItem"))
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const char* service = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID)) {
            auto* watcher = static_cast<TestWatcher*>(self);
            // The name is recorded and waiters are notified under the mutex, so a waiter that
            // checks its predicate cannot miss the change.
            std::lock_guard lock(watcher->m_mutex);
            watcher->m_services.emplace_back(service);
            watcher->m_changed.notify_all();
        }
        if (!dbus_message_get_no_reply(message)) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusConnection* m_bus = nullptr;
    bool m_owned = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_services;
};

// What the tray's callbacks reported, waited for from the test thread.
class Reports {
public:
    // The callbacks capture this object, so it has to outlive the tray; each one records under the
    // mutex and wakes the test thread's waits.
    TraySetup Setup(std::vector<TrayMenuItem> menu, std::string iconPath) {
        TraySetup setup;
        setup.appId = "tastra";
        setup.toolTip = u"Tastra";
        setup.iconPath = std::move(iconPath);
        setup.menu = std::move(menu);
        setup.onActivate = [this] {
            std::lock_guard lock(m_mutex);
            ++m_activations;
            m_changed.notify_all();
        };
        setup.onMenuItem = [this](int id) {
            std::lock_guard lock(m_mutex);
            m_chosen.push_back(id);
            m_changed.notify_all();
        };
        return setup;
    }
    std::vector<int> WaitForChosen(size_t count) {
        std::unique_lock lock(m_mutex);
        // Returns the ids in the order the callbacks ran, after at most kPatience even if fewer
        // have arrived.
        m_changed.wait_for(lock, kPatience, [&] { return m_chosen.size() >= count; });
        return m_chosen;
    }
    int WaitForActivations(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kPatience, [&] { return m_activations >= count; });
        return m_activations;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_chosen;
    int m_activations = 0;
};

// The host's side: calls on the test thread, signals read on demand.
class Client {
public:
    // A private connection to the daemon in DBUS_SESSION_BUS_ADDRESS; if that bus cannot be
    // reached, m_bus stays null and Connected() reports false.
    Client() {
        DBusError error;
        dbus_error_init(&error);
        m_bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (m_bus) dbus_connection_set_exit_on_disconnect(m_bus, FALSE);
    }
    ~Client() {
        if (!m_bus) return;
        dbus_connection_close(m_bus);
        dbus_connection_unref(m_bus);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The reply, or null with the error's name in *errorName.
    Message Call(const std::string& destination, const char* path, const char* interface, const char* member,
                 const std::function<void(DBusMessageIter*)>& args = {}, std::string* errorName = nullptr) {
        // The args callback appends the arguments after the call is built. The call then blocks
        // for up to kCallTimeoutMs, and an error reply or timeout yields a null Message.
        Message call(dbus_message_new_method_call(destination.c_str(), path, interface, member));
        if (args) {
            DBusMessageIter iter;
            dbus_message_iter_init_append(call.get(), &iter);
            args(&iter);
        }
        DBusError error;
        dbus_error_init(&error);
        Message reply(dbus_connection_send_with_reply_and_block(m_bus, call.get(), kCallTimeoutMs, &error));
        // error.name is set only when libdbus filled in an error, so a successful call leaves an
        // empty name.
        if (errorName) *errorName = error.name ? error.name : "";
        dbus_error_free(&error);
        return reply;
    }
    Message GetProperty(const std::string& destination, const char* path, const char* interface, const char* name) {
        // The reply to Properties.Get is a single variant wrapping the property's value.
        return Call(destination, path, "org.freedesktop.DBus.Properties", "Get", [&](DBusMessageIter* iter) {
            AppendString(iter, interface);
            AppendString(iter, name);
        });
    }
    // Every message the destination was sent before this returns has been
    // handled by it (one connection handles its messages in order).
    bool Ping(const std::string& destination) {
        return Call(destination, "/", "org.freedesktop.DBus.Peer", "Ping") != nullptr;
    }
    // The match is added without an error argument, so a bad rule fails silently and a later
    // WaitForSignal just times out.
    void AddMatch(const std::string& rule) { dbus_bus_add_match(m_bus, rule.c_str(), nullptr); }
    // The first signal `member` of `interface` that arrives (or has arrived
    // since the match was added) and satisfies `accept`.
    Message WaitForSignal(const char* interface, const char* member,
                          const std::function<bool(DBusMessage*)>& accept = {}) {
        // Every queued message is popped, and those that do not fit, signals rejected by accept
        // included, are dropped for good. Between passes the connection waits for input for the
        // time that is left, recomputed each pass because read_write can return early; the result
        // is null at the deadline or on disconnect.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            while (DBusMessage* raw = dbus_connection_pop_message(m_bus)) {
                Message message(raw);
                if (dbus_message_is_signal(raw, interface, member) && (!accept || accept(raw))) return message;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !dbus_connection_read_write(m_bus, static_cast<int>(left.count()))) return {};
        }
    }

    static void AppendString(DBusMessageIter* iter, const std::string& value) {
        // append_basic takes the address of a char pointer, so the pointer needs a local.
        const char* text = value.c_str();
        dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
    }
    static void AppendInt(DBusMessageIter* iter, dbus_int32_t value) {
        dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
    }

    [[nodiscard]] bool Connected() const { return m_bus != nullptr; }

private:
    DBusConnection* m_bus = nullptr;
};

// --- Reading replies -------------------------------------------------------

// A string or object path, directly or inside a variant.
std::string StringOf(DBusMessageIter* iter) {
    // Variants are unwrapped recursively; any other non-string type yields the "<not a string>"
    // sentinel rather than failing.
    if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        return StringOf(&inner);
    }
    const int type = dbus_message_iter_get_arg_type(iter);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return "<not a string>";
    const char* value = nullptr;
    dbus_message_iter_get_basic(iter, &value);
    return value;
}

std::string FirstString(DBusMessage* reply) {
    DBusMessageIter iter;
    // A null reply, or one with no arguments, gives "<no reply>".
    if (!reply || !dbus_message_iter_init(reply, &iter)) return "<no reply>";
    return StringOf(&iter);
}

// The variant's signature of a property reply.
std::string VariantSignature(DBusMessage* reply) {
    // Example: a Get of "Menu" returns a variant holding an object path, so the result is "o". The
    // signature string is allocated by libdbus and released with dbus_free.
    DBusMessageIter iter, inner;
    if (!reply || !dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return "";
    dbus_message_iter_recurse(&iter, &inner);
    char* signature = dbus_message_iter_get_signature(&inner);
    std::string result = signature ? signature : "";
    dbus_free(signature);
    return result;
}

// width and height come from the struct, bytes is the length of its byte array, and anyOpaque
// records whether any pixel has a fully opaque alpha.
struct Pixmap {
    dbus_int32_t width = 0;
    dbus_int32_t height = 0;
    int bytes = 0;
    bool anyOpaque = false;
};

// Pixmaps of an a(iiay) inside a variant.
std::vector<Pixmap> PixmapsOf(DBusMessageIter* variant) {
    // Each struct is width, height and a byte array. Pixels are ARGB in network byte order, so
    // every fourth byte from 0 is alpha; for a 2×1 icon, bytes is 8 and data[0] and data[4] are
    // checked. A variant that holds no array yields an empty list.
    std::vector<Pixmap> pixmaps;
    DBusMessageIter array, entry, bytes;
    dbus_message_iter_recurse(variant, &array);
    if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_ARRAY) return pixmaps;
    dbus_message_iter_recurse(&array, &entry);
    for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&entry)) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&entry, &field);
        Pixmap pixmap;
        dbus_message_iter_get_basic(&field, &pixmap.width);
        dbus_message_iter_next(&field);
        dbus_message_iter_get_basic(&field, &pixmap.height);
        dbus_message_iter_next(&field);
        dbus_message_iter_recurse(&field, &bytes);
        const uint8_t* data = nullptr;
        dbus_message_iter_get_fixed_array(&bytes, &data, &pixmap.bytes);
        for (int i = 0; i < pixmap.bytes; i += 4) pixmap.anyOpaque = pixmap.anyOpaque || data[i] == 0xff;
        pixmaps.push_back(pixmap);
    }
    return pixmaps;
}

struct MenuEntry {
    int id = 0;
    std::string label;
    bool operator==(const MenuEntry& other) const { return id == other.id && label == other.label; }
};

// The label of an a{sv} of item properties.
std::string LabelOf(DBusMessageIter* props) {
    // The first dict entry keyed "label" wins, and its variant's string is returned; with no such
    // entry the result is "<no label>".
    DBusMessageIter dict;
    dbus_message_iter_recurse(props, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&dict, &entry);
        if (StringOf(&entry) != "label") continue;
        dbus_message_iter_next(&entry);
        return StringOf(&entry);
    }
    return "<no label>";
}

// GetLayout's reply: its revision and the root's children.
std::pair<dbus_uint32_t, std::vector<MenuEntry>> LayoutOf(DBusMessage* reply) {
    // The reply is the revision followed by the root node (ia{sv}av). The two nexts skip the
    // root's id and properties to reach its children, each a variant holding a node of the same
    // shape whose id and label are read. A null reply yields revision 0 with no entries.
    std::pair<dbus_uint32_t, std::vector<MenuEntry>> layout{0, {}};
    DBusMessageIter iter, root, children;
    if (!reply || !dbus_message_iter_init(reply, &iter)) return layout;
    dbus_message_iter_get_basic(&iter, &layout.first);
    dbus_message_iter_next(&iter);
    dbus_message_iter_recurse(&iter, &root);  // (ia{sv}av)
    dbus_message_iter_next(&root);
    dbus_message_iter_next(&root);
    dbus_message_iter_recurse(&root, &children);
    for (; dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT; dbus_message_iter_next(&children)) {
        DBusMessageIter variant, node;
        dbus_message_iter_recurse(&children, &variant);
        dbus_message_iter_recurse(&variant, &node);
        MenuEntry item;
        dbus_message_iter_get_basic(&node, &item.id);
        dbus_message_iter_next(&node);
        item.label = LabelOf(&node);
        layout.second.push_back(item);
    }
    return layout;
}

std::vector<TrayMenuItem> EnglishMenu() {
    // The layout test expects these ids as 200 and 100, in this order.
    return {{kTrayItemCloseBehaviour, u"Close behaviour"}, {kTrayItemExit, u"Exit"}};
}

void AppendEvent(DBusMessageIter* iter, int id, const char* eventId) {
    // The arguments of one menu event, as Event and each EventGroup entry take them: item id,
    // event name, a variant holding the int 0 as data, and timestamp 0.
    Client::AppendInt(iter, id);
    Client::AppendString(iter, eventId);
    DBusMessageIter data;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "i", &data);
    Client::AppendInt(&data, 0);
    dbus_message_iter_close_container(iter, &data);
    const dbus_uint32_t timestamp = 0;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &timestamp);
}

class TrayTest : public ::testing::Test {
protected:
    // One daemon serves the whole suite. Fixture members are built after this has run, so m_client
    // connects to the private bus.
    static void SetUpTestSuite() { s_bus = new PrivateBus; }
    static void TearDownTestSuite() {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs when the bus or the client is
        // missing.
        ASSERT_TRUE(s_bus->Running()) << "dbus-daemon could not be started";
        ASSERT_TRUE(m_client.Connected());
    }

    // Shows a tray with the English menu and the build's icon.
    std::unique_ptr<Tray> ShowTray(std::string iconPath = testenv::DataRoot() + "/skins/theme1/Tastra.png") {
        // Every test keeps the returned tray in a local, so it is destroyed before m_reports,
        // whose object its callbacks point at.
        std::unique_ptr<Tray> tray = CreateTray();
        EXPECT_TRUE(tray->Show(m_reports.Setup(EnglishMenu(), std::move(iconPath))));
        return tray;
    }

    static PrivateBus* s_bus;
    Client m_client;
    Reports m_reports;
};

PrivateBus* TrayTest::s_bus = nullptr;

TEST_F(TrayTest, RegistersWithTheWatcherAndServesItsProperties) {
    // The watcher exists before the tray is shown, so the item's first registration is the one
    // recorded.
    TestWatcher watcher;
    ASSERT_TRUE(watcher.Owned());
    std::unique_ptr<Tray> tray = ShowTray();
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u);
    const std::string& item = services[0];
    // Only the prefix, the process id and the dash after it are checked; the rest of the service
    // name is the item's own.
    EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << item;
    EXPECT_TRUE(tray->Available());

    struct Case {
        const char* name;
        const char* signature;
        const char* value;  // nullptr: not a string
    };
    // IconName is empty here because the item has a pixmap, and ItemIsMenu, ToolTip and IconPixmap
    // are checked by signature only.
    for (const Case& c : std::initializer_list<Case>{{"Category", "s", "ApplicationStatus"},
                                                     {"Id", "s", "tastra"},
                                                     {"Title", "s", "Tastra"},
                                                     {"Status", "s", "Active"},
                                                     {"IconName", "s", ""},
                                                     {"Menu", "o", "/MenuBar"},
                                                     {"ItemIsMenu", "b", nullptr},
                                                     {"ToolTip", "(sa(iiay)ss)", nullptr},
                                                     {"IconPixmap", "a(iiay)", nullptr}}) {
        SCOPED_TRACE(c.name);
        const Message reply = m_client.GetProperty(item, kItemPath, kItemInterface, c.name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(VariantSignature(reply.get()), c.signature);
        if (c.value) {
            EXPECT_EQ(FirstString(reply.get()), c.value);
        }
    }

    // The tooltip's title is the product name; the icon is the skin's image.
    Message reply = m_client.GetProperty(item, kItemPath, kItemInterface, "ToolTip");
    // The tooltip is (s, a(iiay), s, s); two nexts step past the icon name and the pixmaps to the
    // title.
    DBusMessageIter iter, variant, tip;
    ASSERT_TRUE(dbus_message_iter_init(reply.get(), &iter));
    dbus_message_iter_recurse(&iter, &variant);
    dbus_message_iter_recurse(&variant, &tip);
    dbus_message_iter_next(&tip);
    dbus_message_iter_next(&tip);
    EXPECT_EQ(StringOf(&tip), "Tastra");
    reply = m_client.GetProperty(item, kItemPath, kItemInterface, "IconPixmap");
    ASSERT_TRUE(dbus_message_iter_init(reply.get(), &iter));
    const std::vector<Pixmap> pixmaps = PixmapsOf(&iter);
    ASSERT_EQ(pixmaps.size(), 1u);
    EXPECT_GT(pixmaps[0].width, 0);
    // Four bytes per pixel, so a 32×32 icon would carry 4096 bytes.
    EXPECT_EQ(pixmaps[0].bytes, pixmaps[0].width * pixmaps[0].height * 4);
    EXPECT_TRUE(pixmaps[0].anyOpaque) << "an icon of transparent pixels only";

    std::string error;
    // An unknown property comes back as an error reply, so the result is null.
    EXPECT_FALSE(m_client.GetProperty(item, kItemPath, kItemInterface, "NoSuchProperty"));
    EXPECT_FALSE(m_client.Call(item, kItemPath, kItemInterface, "NoSuchMethod", {}, &error));
    EXPECT_EQ(error, DBUS_ERROR_UNKNOWN_METHOD);
    // The menu object also answers Properties calls; its Version is an unsigned integer.
    const Message version = m_client.GetProperty(item, kMenuPath, kMenuInterface, "Version");
    EXPECT_EQ(VariantSignature(version.get()), "u");
}

TEST_F(TrayTest, WithoutItsIconFileShowsAThemedIcon) {
    TestWatcher watcher;
    std::unique_ptr<Tray> tray = ShowTray(testenv::MakeTempDir("icon") + "/missing.png");
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u);
    // With no readable icon file, the item names a themed icon and serves an empty pixmap list.
    EXPECT_EQ(FirstString(m_client.GetProperty(services[0], kItemPath, kItemInterface, "IconName").get()),
              "input-keyboard");
    const Message reply = m_client.GetProperty(services[0], kItemPath, kItemInterface, "IconPixmap");
    DBusMessageIter iter;
    ASSERT_TRUE(reply && dbus_message_iter_init(reply.get(), &iter));
    EXPECT_TRUE(PixmapsOf(&iter).empty());
}

TEST_F(TrayTest, MenuListsItsItemsAndReportsClicksAndActivation) {
    TestWatcher watcher;
    std::unique_ptr<Tray> tray = ShowTray();
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u);
    const std::string& item = services[0];

    const auto getLayout = [&](int parent) {
        // Depth -1 together with an empty list of property names asks for the whole tree with
        // every property.
        return m_client.Call(item, kMenuPath, kMenuInterface, "GetLayout", [&](DBusMessageIter* iter) {
            Client::AppendInt(iter, parent);
            Client::AppendInt(iter, -1);
            DBusMessageIter names;
            dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "s", &names);
            dbus_message_iter_close_container(iter, &names);
        });
    };
    const std::vector<MenuEntry> expected = {{200, "Close behaviour"}, {100, "Exit"}};
    EXPECT_EQ(LayoutOf(getLayout(0).get()).second, expected);
    // A parent that does not exist gets an error reply, so the Message is null.
    EXPECT_FALSE(getLayout(999)) << "a layout below an item that does not exist";

    // Only "clicked" on an existing item chooses it; events arrive in order,
    // so the callbacks' list shows which events counted.
    const struct {
        int id;
        const char* event;
        bool accepted;
    } events[] = {{200, "hovered", true},
                  {200, "clicked", true},
                  {999, "clicked", false},
                  {100, "opened", true},
                  {100, "clicked", true}};
    // An error reply, as for id 999, is a refusal. "hovered" and "opened" are answered without
    // being reported, so only the two clicks reach the callbacks.
    for (const auto& e : events) {
        SCOPED_TRACE(std::to_string(e.id) + " " + e.event);
        const Message reply = m_client.Call(item, kMenuPath, kMenuInterface, "Event",
                                            [&](DBusMessageIter* iter) { AppendEvent(iter, e.id, e.event); });
        EXPECT_EQ(reply != nullptr, e.accepted);
    }
    EXPECT_EQ(m_reports.WaitForChosen(2), (std::vector<int>{200, 100}));

    // A group of events: the unknown id is reported back, the others count.
    const Message group = m_client.Call(item, kMenuPath, kMenuInterface, "EventGroup", [&](DBusMessageIter* iter) {
        // The reply lists the ids that could not be used; 999 is the only one, and the click on
        // 100 still counts.
        DBusMessageIter array, event;
        dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(isvu)", &array);
        for (const int id : {100, 999}) {
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &event);
            AppendEvent(&event, id, "clicked");
            dbus_message_iter_close_container(&array, &event);
        }
        dbus_message_iter_close_container(iter, &array);
    });
    ASSERT_TRUE(group);
    dbus_int32_t* idErrors = nullptr;
    int idErrorCount = 0;
    ASSERT_TRUE(dbus_message_get_args(group.get(), nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &idErrors, &idErrorCount,
                                      DBUS_TYPE_INVALID));
    ASSERT_EQ(idErrorCount, 1);
    EXPECT_EQ(idErrors[0], 999);
    EXPECT_EQ(m_reports.WaitForChosen(3), (std::vector<int>{200, 100, 100}));

    // A middle click does not restore the window; a left click does.
    const auto click = [&](const char* member) {
        // The two integers are the click's x and y, 10 and 20.
        return m_client.Call(item, kItemPath, kItemInterface, member, [](DBusMessageIter* iter) {
            Client::AppendInt(iter, 10);
            Client::AppendInt(iter, 20);
        });
    };
    // The middle click and the context menu are answered but must not activate; the left click is
    // expected to.
    EXPECT_TRUE(click("SecondaryActivate"));
    EXPECT_TRUE(click("ContextMenu"));
    EXPECT_TRUE(click("Activate"));
    EXPECT_EQ(m_reports.WaitForActivations(1), 1);
    // After the ping has been answered, every earlier call has been handled, so the check that
    // follows would see a late second activation.
    ASSERT_TRUE(m_client.Ping(item));
    EXPECT_EQ(m_reports.WaitForActivations(1), 1);
    // Nothing chosen since the group's 100: clicks on the icon do not reach the menu callback.
    EXPECT_EQ(m_reports.WaitForChosen(3).size(), 3u) << "a click on the icon chose a menu item";
}

TEST_F(TrayTest, NewTextsAreAnnouncedAndServed) {
    TestWatcher watcher;
    std::unique_ptr<Tray> tray = ShowTray();
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u);
    const std::string& item = services[0];
    // Signals from the item's name are now queued on the client connection, ready for
    // WaitForSignal.
    m_client.AddMatch("type='signal',sender='" + item + "'");
    const auto getLayout = [&] {
        return LayoutOf(m_client
                            .Call(item, kMenuPath, kMenuInterface, "GetLayout",
                                  [](DBusMessageIter* iter) {
                                      Client::AppendInt(iter, 0);
                                      Client::AppendInt(iter, -1);
                                      DBusMessageIter names;
                                      dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "s", &names);
                                      dbus_message_iter_close_container(iter, &names);
                                  })
                            .get());
    };
    // The revision before the change, so the signal's revision can be shown to be newer.
    const dbus_uint32_t before = getLayout().first;

    // A language switch; "_" marks a mnemonic in a menu label, so a literal
    // one goes out doubled.
    tray->SetMenu({{kTrayItemCloseBehaviour, u"Fermeture"}, {kTrayItemExit, u"Quitter_vite"}});
    // The new labels go out as one relayout of the root, id 0.
    const Message updated = m_client.WaitForSignal(kMenuInterface, "LayoutUpdated");
    ASSERT_TRUE(updated) << "no LayoutUpdated";
    dbus_uint32_t revision = 0;
    dbus_int32_t parent = -1;
    ASSERT_TRUE(dbus_message_get_args(updated.get(), nullptr, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent,
                                      DBUS_TYPE_INVALID));
    EXPECT_GT(revision, before);
    EXPECT_EQ(parent, 0);
    const auto after = getLayout();
    EXPECT_EQ(after.first, revision);
    // "Quitter_vite" is served as "Quitter__vite", its underscore doubled.
    EXPECT_EQ(after.second, (std::vector<MenuEntry>{{200, "Fermeture"}, {100, "Quitter__vite"}}));

    tray->SetToolTip(u"Tastra Pro");
    // The Title property follows the new tooltip text.
    ASSERT_TRUE(m_client.WaitForSignal(kItemInterface, "NewToolTip")) << "no NewToolTip";
    EXPECT_EQ(FirstString(m_client.GetProperty(item, kItemPath, kItemInterface, "Title").get()), "Tastra Pro");
}

TEST_F(TrayTest, RegistersAgainWhenTheWatcherComesBack) {
    auto watcher = std::make_unique<TestWatcher>();
    std::unique_ptr<Tray> tray = ShowTray();
    const std::vector<std::string> first = watcher->WaitForRegistrations(1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(tray->Available());

    // The panel goes away: once the bus has told the item (a ping answered
    // after the bus's notice), it reports no tray host.
    m_client.AddMatch(std::string("type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                      kWatcherName + "'");
    // Destroying the watcher closes its connection, and the bus then releases the watcher name.
    watcher.reset();
    ASSERT_TRUE(m_client.WaitForSignal(DBUS_INTERFACE_DBUS, "NameOwnerChanged"));
    ASSERT_TRUE(m_client.Ping(first[0]));
    EXPECT_FALSE(tray->Available());

    // The panel restarts: the new watcher hears from the same item.
    TestWatcher restarted;
    ASSERT_TRUE(restarted.Owned());
    const std::vector<std::string> second = restarted.WaitForRegistrations(1);
    ASSERT_EQ(second.size(), 1u);
    // The item registers again under the same service name, and Available turns true again.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_TRUE(tray->Available());
}

TEST_F(TrayTest, WithoutAWatcherIsUnavailableUntilOneAppears) {
    std::unique_ptr<Tray> tray = ShowTray();
    // Show still succeeds without a watcher, but Available stays false until a watcher takes the
    // registration.
    EXPECT_FALSE(tray->Available());
    TestWatcher watcher;
    ASSERT_TRUE(watcher.Owned());
    EXPECT_EQ(watcher.WaitForRegistrations(1).size(), 1u);
    EXPECT_TRUE(tray->Available());
}

TEST_F(TrayTest, RemovingLeavesTheBusAndEndsItsThread) {
    TestWatcher watcher;
    // Counted after the watcher's own dispatch thread has started, so the rise below is the tray's
    // alone.
    const int threadsBefore = ThreadCount();
    std::unique_ptr<Tray> tray = ShowTray();
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u);
    const std::string& item = services[0];
    EXPECT_GT(ThreadCount(), threadsBefore);

    // The watcher learns of the removal from the item's name losing its owner.
    m_client.AddMatch("type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" + item + "'");
    tray->Remove();
    EXPECT_FALSE(tray->Available());
    // Only a notice whose new owner is empty counts, meaning the name was released; any other
    // NameOwnerChanged is dropped.
    const Message gone = m_client.WaitForSignal(DBUS_INTERFACE_DBUS, "NameOwnerChanged", [](DBusMessage* signal) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        return dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                     DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
               newOwner[0] == '\0';
    });
    EXPECT_TRUE(gone) << "the item's name is still owned";
    // Back to the earlier count by the time the name is gone, so the tray's thread has already
    // ended; a second Remove and the destruction that follows leave the count unchanged.
    EXPECT_EQ(ThreadCount(), threadsBefore);
    tray->Remove();
    tray.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// The real program in the tray, on the private bus and its own X server:
// the item registers, closing with "exit_mode" 1 hides the window, a left
// click on the icon brings it back, and the menu's exit ends the program
// with 0.
TEST_F(TrayTest, TastraHidesToTheTrayComesBackAndExitsFromItsMenu) {
    // The test needs a running X server of its own and is skipped when none starts.
    testenv::XvfbServer x;
    if (!x.Start(1280, 720)) GTEST_SKIP() << "Xvfb did not start";
    TestWatcher watcher;
    ASSERT_TRUE(watcher.Owned());
    const std::string base = testenv::MakeTempDir("tray-app");
    // Private data, config and runtime folders, with a settings file that asks for closing to hide
    // the window.
    for (const char* sub : {"/data", "/config", "/config/Tastra", "/runtime"}) mkdir((base + sub).c_str(), 0700);
    testenv::WriteFile(base + "/config/Tastra/settings.ini", "exit_mode=1\r\n");
    const std::vector<std::string> env = {"DISPLAY=" + x.Display(),
                                          "TASTRA_UI_HEADLESS=0",
                                          "SDL_VIDEODRIVER=x11",
                                          "TASTRA_EVENT_LOG=1",
                                          "XDG_DATA_HOME=" + base + "/data",
                                          "XDG_CONFIG_HOME=" + base + "/config",
                                          "XDG_RUNTIME_DIR=" + base + "/runtime",
                                          "LANG=en_US.UTF-8"};
    testenv::ChildProcess app;
    const std::string err = base + "/stderr.txt";
    ASSERT_TRUE(
        app.Start({"/bin/sh", "-c", "exec \"$0\" --simulate none 2>\"$1\"", testenv::BinDir() + "/tastra", err}, env));
    // The program prints event lines such as this one, and the test waits on them.
    ASSERT_TRUE(app.WaitForLine("tastra: event first-frame", 30000)) << testenv::ReadFile(err);
    const std::vector<std::string> services = watcher.WaitForRegistrations(1);
    ASSERT_EQ(services.size(), 1u) << testenv::ReadFile(err);
    const std::string& item = services[0];
    const auto shown = [&] {
        // The search exits 0 only when a visible window of the program's process exists.
        return testenv::RunToEnd({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app.Pid())}, env) == 0;
    };
    const auto shownBecomes = [&](bool expected) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (shown() != expected && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        return shown() == expected;
    };
    EXPECT_TRUE(shownBecomes(true));

    // The close button (w - 50, 20, w - 20, 50) of the window centred on a
    // screen of its size.
    ASSERT_EQ(testenv::RunToEnd({"xdotool", "mousemove", "640", "600", "sleep", "0.1", "mousemove", "1245", "35",
                                 "sleep", "0.2", "click", "1"},
                                env),
              0);
    // On a 1280-wide screen the window sits at 0,0, so its close button spans x 1230–1260 and y
    // 20–50, and 1245,35 is its centre.
    ASSERT_TRUE(app.WaitForLine("tastra: event hidden", 15000));
    EXPECT_TRUE(shownBecomes(false));

    ASSERT_TRUE(m_client.Call(item, kItemPath, kItemInterface, "Activate", [](DBusMessageIter* iter) {
        Client::AppendInt(iter, 10);
        Client::AppendInt(iter, 20);
    }));
    ASSERT_TRUE(app.WaitForLine("tastra: event raised", 15000));
    EXPECT_TRUE(shownBecomes(true));

    // A click on the exit item should end the program, with exit status 0 checked below.
    ASSERT_TRUE(m_client.Call(item, kMenuPath, kMenuInterface, "Event",
                              [](DBusMessageIter* iter) { AppendEvent(iter, kTrayItemExit, "clicked"); }));
    ASSERT_TRUE(app.Wait(std::chrono::seconds(15)));
    EXPECT_TRUE(WIFEXITED(app.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(app.ExitStatus()), 0);
}

// Without a session bus there is no tray: Show says so and starts nothing.
// libdbus reads the bus address once per process, so this runs in a process
// of its own.
TEST(TrayWithoutBusTest, ShowFailsAndNothingRuns) {
    // With the threadsafe style the child runs the test binary again, so libdbus reads the bus
    // address afresh in a new process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address names a socket in a new, empty folder, so every connection fails; exit code 0
    // means Show returned false, Available is false and no thread was added.
    EXPECT_EXIT(
        {
            const std::string address = "unix:path=" + testenv::MakeTempDir("nobus") + "/none";
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            const int threadsBefore = ThreadCount();
            std::unique_ptr<Tray> tray = CreateTray();
            TraySetup setup;
            setup.toolTip = u"Tastra";
            setup.menu = EnglishMenu();
            const bool shown = tray->Show(std::move(setup));
            const bool quiet = !tray->Available() && ThreadCount() == threadsBefore;
            tray.reset();
            std::exit(!shown && quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
