// FileDialog through the desktop portal's FileChooser on the session bus,
// falling back to zenity, then kdialog, run as child processes.
//
// Portal exchange: OpenFile/SaveFile answer at once with a request object;
// the choice arrives later as that object's Response signal (response 0 =
// chosen, results["uris"] = file URIs). The request path is predicted from
// our unique bus name and a handle token, and the signal is subscribed to
// before the call, so an answer cannot slip by.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/linux/FileUri_p.h"

// Passed to posix_spawn so each dialog helper inherits this process's environment unchanged.
extern char** environ;

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Bounds only the wait for the method's immediate reply carrying the request handle, not the time
// the user spends in the dialog.
constexpr int kPortalCallTimeoutMs = 10000;
// How long each dbus_connection_read_write call waits, so the Response loop wakes at least this
// often to check the connection.
constexpr int kPollIntervalMs = 200;
// Pattern type of a portal filter entry: 0 = glob, 1 = MIME type.
constexpr dbus_uint32_t kGlobPattern = 0;
// Longest path a dialog helper may print; more is not a path.
constexpr size_t kMaxHelperOutput = 64 * 1024;

// Appends one entry to the open a{sv} options dictionary, mapping the key to a variant that holds
// a string.
void AppendStringVariant(DBusMessageIter* dict, const char* key, const std::string& value) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    const char* text = value.c_str();
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// Same as AppendStringVariant, but the variant holds a boolean; the bool is converted to
// dbus_bool_t because libdbus reads a 32-bit value through the pointer.
void AppendBoolVariant(DBusMessageIter* dict, const char* key, bool value) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
    const dbus_bool_t flag = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &flag);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// filters: a(sa(us)) with one filter of one glob; current_filter: (sa(us)).
void AppendFilter(DBusMessageIter* container, const std::string& text, const std::string& pattern) {
    // Builds (s a(us)): the filter's display name, then a one-element pattern list (0, glob), e.g.
    // ("Images", [(0, "*.png")]).
    DBusMessageIter filter, patterns, entry;
    dbus_message_iter_open_container(container, DBUS_TYPE_STRUCT, nullptr, &filter);
    const char* name = text.c_str();
    dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &entry);
    const dbus_uint32_t kind = kGlobPattern;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_UINT32, &kind);
    const char* glob = pattern.c_str();
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &glob);
    dbus_message_iter_close_container(&patterns, &entry);
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(container, &filter);
}

// Wraps AppendFilter as the "filters" option: a dict entry, then a variant of signature a(sa(us)),
// then an array holding exactly one filter.
void AppendFilters(DBusMessageIter* dict, const std::string& text, const std::string& pattern) {
    DBusMessageIter entry, variant, array;
    const char* key = "filters";
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &array);
    AppendFilter(&array, text, pattern);
    dbus_message_iter_close_container(&variant, &array);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The first URI of results["uris"] in a Response signal's a{sv}.
std::string FirstUri(DBusMessageIter* results) {
    // Returns empty when the results are not an array, when there is no "uris" key, or when its
    // value is not a non-empty string array; entries with other keys or shapes are skipped.
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return {};
    DBusMessageIter dict;
    dbus_message_iter_recurse(results, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (!key || std::string(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) continue;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        return uri ? std::string(uri) : std::string();
    }
    return {};
}

// Combines the pid with a per-process atomic counter, so repeated or concurrent calls from one
// process get distinct tokens and request paths; pid 1234 gives tokens ending in 1234_1, then
// 1234_2.
std::string HandleToken() {
    static std::atomic<unsigned> counter{0};
    return "tastra" + std::to_string(static_cast<long>(getpid())) + "_" + std::to_string(++counter);
}

// Chosen means the path is set. Cancelled means the portal was reached and no fallback should run.
// Unavailable means there was no bus or no reply, so the helpers are tried.
enum class PortalResult { Chosen, Cancelled, Unavailable };

PortalResult PortalChoose(bool save, const FileDialogFilter& filter, std::string& path) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, so closing it at the end touches no connection shared with other code
    // in the process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return PortalResult::Unavailable;
    }
    // Without this, losing the bus would make libdbus exit the whole process.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    PortalResult result = PortalResult::Unavailable;

    // The request object the portal will create for this call.
    std::string sender = dbus_bus_get_unique_name(bus) ? dbus_bus_get_unique_name(bus) : "";
    // The unique name ":1.42" becomes "1_42", giving the predicted path
    // /org/freedesktop/portal/desktop/request/1_42/<token>.
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    const std::string token = HandleToken();
    std::string requestPath = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    const std::string rule =
        std::string("type='signal',interface='") + kRequestInterface + "',member='Response',path='" + requestPath + "'";
    // The match is added before the method call, so a Response sent right after the reply is
    // already routed to us; a failure here is ignored and only clears the error.
    dbus_bus_add_match(bus, rule.c_str(), &error);
    dbus_error_free(&error);

    const std::string text = filter.text.ToUtf8();
    const std::string pattern = filter.pattern.ToUtf8();
    // The arguments are (parent_window, title, options); the empty parent string names no parent
    // window, and the filter text doubles as the title.
    DBusMessage* call = dbus_message_new_method_call(kPortalService, kPortalPath, kFileChooserInterface,
                                                     save ? "SaveFile" : "OpenFile");
    DBusMessage* reply = nullptr;
    if (call) {
        DBusMessageIter args, dict;
        dbus_message_iter_init_append(call, &args);
        const char* parent = "";
        const char* title = text.c_str();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        AppendStringVariant(&dict, "handle_token", token);
        AppendBoolVariant(&dict, "modal", true);
        AppendFilters(&dict, text, pattern);
        dbus_message_iter_close_container(&args, &dict);
        // Blocks for up to kPortalCallTimeoutMs; with no reply (no portal service, a timeout or an
        // error), result stays Unavailable.
        reply = dbus_connection_send_with_reply_and_block(bus, call, kPortalCallTimeoutMs, &error);
        dbus_message_unref(call);
    }
    dbus_error_free(&error);

    if (reply) {
        // The portal may name another request path than predicted.
        const char* handle = nullptr;
        // The reply's first argument is the actual request object path; when it differs, a second
        // match rule is added and the wait filters on the new path.
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) && handle &&
            requestPath != handle) {
            requestPath = handle;
            const std::string other = std::string("type='signal',interface='") + kRequestInterface +
                                      "',member='Response',path='" + requestPath + "'";
            dbus_bus_add_match(bus, other.c_str(), nullptr);
        }
        dbus_error_free(&error);
        dbus_message_unref(reply);
        // From here on, any outcome without a usable answer counts as a cancel, so the helpers are
        // not started after the portal has run.
        result = PortalResult::Cancelled;
        // The user takes as long as they like; a portal that leaves the bus
        // ends the wait.
        bool answered = false;
        // read_write returns false once the connection is closed, which ends the loop without an
        // answer.
        while (!answered && dbus_connection_read_write(bus, kPollIntervalMs)) {
            // Every queued message is popped and released; only a Response on the current request
            // path ends the wait, and all others are dropped.
            while (DBusMessage* message = dbus_connection_pop_message(bus)) {
                if (dbus_message_is_signal(message, kRequestInterface, "Response") &&
                    dbus_message_has_path(message, requestPath.c_str())) {
                    answered = true;
                    DBusMessageIter iter;
                    // Starts as a non-zero response, so a signal without a readable code is
                    // treated as not chosen.
                    dbus_uint32_t response = 2;
                    if (dbus_message_iter_init(message, &iter) &&
                        dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_UINT32) {
                        dbus_message_iter_get_basic(&iter, &response);
                        if (response == 0 && dbus_message_iter_next(&iter)) {
                            path = portal_uri::PathFromFileUri(FirstUri(&iter));
                            // A response of 0 whose URI is not a local file path still leaves the
                            // result Cancelled.
                            if (!path.empty()) result = PortalResult::Chosen;
                        }
                    }
                }
                dbus_message_unref(message);
            }
        }
    }
    // A private connection must be closed before its last reference is released.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return result;
}

// The full path of program name on $PATH; empty when not found.
std::string FindOnPath(const std::string& name) {
    const char* env = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin"; empty entries, as in "a::b" or after a trailing
    // colon, are skipped rather than meaning the current folder.
    const std::string list = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = list.find(':', start);
        const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            struct stat st {};
            // Only a regular file this process may execute counts; a directory or a non-executable
            // file of that name is passed over and the search continues.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Runs a helper and reads what it prints; true when it exited with 0.
bool RunHelper(const std::vector<std::string>& argv, std::string& output) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 puts on stdout,
    // which does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // This is posix_spawn, not posix_spawnp, so argv[0] must already be a full path, as FindOnPath
    // returns; argv must not be empty.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read reports end of file once the child exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            // Reading continues past the cap to drain the pipe, so the helper never blocks on a
            // full pipe; the last chunk may overshoot kMaxHelperOutput by up to 4095 bytes, which
            // HelperChoose rejects.
            if (output.size() < kMaxHelperOutput) output.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HelperChoose(bool save, const FileDialogFilter& filter, std::string& path) {
    const std::string text = filter.text.ToUtf8();
    const std::string pattern = filter.pattern.ToUtf8();
    std::vector<std::string> argv;
    // zenity is preferred over kdialog. With text "Images" and pattern "*.png", zenity gets
    // --file-filter=Images | *.png, while kdialog gets a start folder of "." and then
    // "*.png|Images".
    if (const std::string zenity = FindOnPath("zenity"); !zenity.empty()) {
        argv = {zenity, "--file-selection", "--title=" + text, "--file-filter=" + text + " | " + pattern};
        if (save) {
            argv.emplace_back("--save");
            argv.emplace_back("--confirm-overwrite");
        }
    } else if (const std::string kdialog = FindOnPath("kdialog"); !kdialog.empty()) {
        argv = {kdialog, "--title", text, save ? "--getsavefilename" : "--getopenfilename", ".", pattern + "|" + text};
    } else {
        return false;
    }
    std::string output;
    if (!RunHelper(argv, output)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // After trailing CR and LF are trimmed, only a single absolute line shorter than the cap is
    // accepted; a non-zero exit has already returned false above.
    if (output.empty() || output.size() >= kMaxHelperOutput || output[0] != '/' ||
        output.find('\n') != std::string::npos)
        return false;
    path = output;
    return true;
}

class PortalFileDialog final : public FileDialog {
public:
    bool ChooseFileToOpen(const FileDialogFilter& filter, CString& path) override {
        return Choose(false, filter, path);
    }
    bool ChooseFileToSave(const FileDialogFilter& filter, CString& path) override { return Choose(true, filter, path); }

private:
    // Cancelled ends without trying the helpers, and Unavailable falls back to them; path is
    // written only on success and is otherwise left untouched.
    static bool Choose(bool save, const FileDialogFilter& filter, CString& path) {
        std::string chosen;
        const PortalResult portal = PortalChoose(save, filter, chosen);
        if (portal == PortalResult::Cancelled) return false;
        if (portal == PortalResult::Unavailable && !HelperChoose(save, filter, chosen)) return false;
        path = CString::FromUtf8(chosen);
        return true;
    }
};

}  // namespace

// The dialog holds no state; each choice opens its own bus connection.
std::unique_ptr<FileDialog> CreateFileDialog() {
    return std::make_unique<PortalFileDialog>();
}
