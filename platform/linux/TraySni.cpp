// Tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu.
//
// Contents:
//   constants and message-building helpers
//   SniTray: Show / SetMenu / SetToolTip / Remove (caller's thread)
//   the D-Bus thread: poll loop over the connection's watches and a wake-up
//     eventfd, the watcher's comings and goings, /StatusNotifierItem and
//     /MenuBar requests
//
// The item owns a name of its own on the session bus and announces it to
// org.kde.StatusNotifierWatcher, the tray host's registry. The host reads the
// item's properties, shows the icon and, on a click, calls Activate; the
// menu is exported separately and drawn by the host. When the watcher leaves
// and another takes its name (the panel restarted), the item registers again.
//
// One thread serves the connection. It blocks in poll() on the connection's
// socket and an eventfd, which the caller's thread uses to ask for a signal
// (texts changed) or for the end. The connection itself is only touched by
// that thread once it runs, so sends never contend for libdbus's I/O path.
#include <cairo.h>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Tray.h"

namespace {

// Paths and names the host looks up. The item is exported at kItemPath and its menu at kMenuPath,
// and the item's Menu property points the host at the latter.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Followed by the process id and a per-process counter, e.g. org.kde.StatusNotifierItem-4321-1 for
// the first tray of process 4321.
constexpr const char* kItemNamePrefix = "org.kde.StatusNotifierItem-";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";
// Asks the bus to deliver NameOwnerChanged only when the watcher's name changes hands;
// OnBusMessage reacts by registering again or by clearing m_available.
constexpr const char* kWatcherOwnerRule =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";
// Themed icon shown when the icon file cannot be read.
constexpr const char* kFallbackIconName = "input-keyboard";
// dbusmenu protocol version we speak; id 0 is the menu's root.
constexpr dbus_uint32_t kMenuProtocolVersion = 3;
constexpr dbus_int32_t kMenuRootId = 0;

// Returned as is by Introspect on kItemPath. The sixteen properties it lists are the names
// AppendItemProperty answers and AppendItemProperties walks, so the three must stay in step.
constexpr const char* kItemIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"org.kde.StatusNotifierItem\">"
    "<property name=\"Category\" type=\"s\" access=\"read\"/>"
    "<property name=\"Id\" type=\"s\" access=\"read\"/>"
    "<property name=\"Title\" type=\"s\" access=\"read\"/>"
    "<property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
    "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
    "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
    "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
    "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
    "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
    "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
    "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
    "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
    "</interface></node>\n";

// Returned as is by Introspect on kMenuPath. Its four properties and seven methods are what
// AppendMenuProperty and OnMenuMessage handle.
constexpr const char* kMenuIntrospection =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"com.canonical.dbusmenu\">"
    "<property name=\"Version\" type=\"u\" access=\"read\"/>"
    "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
    "<property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
    "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
    "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
    "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
    "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"name\" direction=\"in\"/>"
    "<arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
    "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"eventId\" direction=\"in\"/>"
    "<arg type=\"v\" name=\"data\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
    "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
    "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
    "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
    "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
    "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
    "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/>"
    "<arg type=\"i\" name=\"parent\"/></signal>"
    "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
    "<arg type=\"u\" name=\"timestamp\"/></signal>"
    "</interface></node>\n";

// An icon as the protocol carries it: ARGB32, big-endian, row after row.
struct Pixmap {
    // Zero sides and an empty argb mean no icon; otherwise argb holds width * height * 4 bytes,
    // e.g. 4096 for a 32 by 32 icon.
    dbus_int32_t width = 0;
    dbus_int32_t height = 0;
    std::vector<uint8_t> argb;
};

// Tray icons are small; a larger picture is not one of ours.
constexpr int kMaxIconSide = 1024;

// The icon is a PNG, read with Cairo here: the OS layer does not use the
// toolkit's image loader.
Pixmap LoadPixmap(const std::string& path) {
    Pixmap pixmap;
    if (path.empty()) return pixmap;
    // On a missing or unreadable file Cairo gives back an error surface rather than null, and it
    // reads as 0 by 0, so the status check below catches it together with the size limits.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    const int width = cairo_image_surface_get_width(png);
    const int height = cairo_image_surface_get_height(png);
    // Capping each side at kMaxIconSide also bounds the byte count at 1024 * 1024 * 4 = 4194304,
    // which fits the int that AppendPixmaps passes to libdbus.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS || width <= 0 || height <= 0 || width > kMaxIconSide ||
        height > kMaxIconSide) {
        cairo_surface_destroy(png);
        return pixmap;
    }
    // Drawn onto an ARGB32 surface, whatever the file's own pixel format.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, png, 0, 0);
    // SOURCE copies each source pixel, alpha included, instead of compositing it over the
    // destination.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    // Drawing can leave the target surface in an error state, for instance when allocation fails;
    // then no icon is produced.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return pixmap;
    }
    // Cairo requires a flush before its pixel memory is read directly, so that any pending drawing
    // has landed in data.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride can exceed width * 4 because of row padding, so each row is located from the
    // stride, not from the width.
    const int stride = cairo_image_surface_get_stride(surface);
    pixmap.width = width;
    pixmap.height = height;
    pixmap.argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Cairo keeps premultiplied ARGB; the protocol wants it straight.
            const uint32_t p = row[x];
            // Cairo's ARGB32 is a native-endian 32-bit word with alpha in the top byte; taking
            // channels by shifting reads them the same way on any byte order.
            const uint32_t a = p >> 24;
            auto channel = [&](int shift) -> uint32_t {
                const uint32_t c = (p >> shift) & 0xFF;
                // Undoes the premultiplication with rounding: a = 128 and c = 64 give (64 * 255 +
                // 64) / 128 = 128. Zero alpha yields 0 rather than a division by zero, and min
                // clamps a channel larger than its alpha to 255.
                return a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
            };
            const uint32_t pixel = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
            // Bytes go out most significant first, so each pixel is stored as A, R, G, B, the
            // big-endian order the protocol expects.
            for (int shift = 24; shift >= 0; shift -= 8) pixmap.argb.push_back(static_cast<uint8_t>(pixel >> shift));
        }
    }
    cairo_surface_destroy(surface);
    return pixmap;
}

// dbusmenu reads "_" as the mnemonic mark; a literal one is doubled.
std::string MenuLabel(const CString& text) {
    // Example: "Save_as" becomes "Save__as", which the host shows as "Save_as" with no mnemonic.
    std::string label;
    for (const char c : text.ToUtf8()) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// Message building. Each helper appends one value to an open iterator.
void AppendString(DBusMessageIter* iter, const std::string& value, int type = DBUS_TYPE_STRING) {
    // The type parameter lets the same helper append an object path, as the Menu property does;
    // libdbus takes the address of the char pointer, not of the text.
    const char* text = value.c_str();
    dbus_message_iter_append_basic(iter, type, &text);
}

void AppendBool(DBusMessageIter* iter, bool value) {
    // dbus_bool_t is a 32-bit integer, so the C++ bool is converted first rather than its address
    // being passed.
    const dbus_bool_t flag = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &flag);
}

// A variant of the given signature whose contents `fill` appends.
template <class Fill>
void AppendVariant(DBusMessageIter* iter, const char* signature, Fill&& fill) {
    DBusMessageIter variant;
    // The signature is the variant's declared type, so it has to match what fill appends inside.
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
    fill(&variant);
    dbus_message_iter_close_container(iter, &variant);
}

// One {sv} entry of an a{sv} dictionary.
template <class Fill>
void AppendEntry(DBusMessageIter* dict, const char* key, const char* signature, Fill&& fill) {
    DBusMessageIter entry;
    // Dict entries and structs are opened with no signature; the key and the variant appended
    // inside them define it.
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    AppendString(&entry, key);
    AppendVariant(&entry, signature, std::forward<Fill>(fill));
    dbus_message_iter_close_container(dict, &entry);
}

// a(iiay): none or one pixmap.
void AppendPixmaps(DBusMessageIter* iter, const Pixmap* pixmap) {
    DBusMessageIter array;
    // The array is opened with its element signature even when it stays empty, so a missing or
    // empty pixmap still yields a well-formed, zero-length a(iiay).
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "(iiay)", &array);
    if (pixmap && !pixmap->argb.empty()) {
        DBusMessageIter entry, bytes;
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &pixmap->width);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &pixmap->height);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "y", &bytes);
        const uint8_t* data = pixmap->argb.data();
        // A fixed array is appended by passing the address of the data pointer together with an
        // element count.
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(pixmap->argb.size()));
        dbus_message_iter_close_container(&entry, &bytes);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(iter, &array);
}

// Strings of an "as" argument.
std::vector<std::string> ReadStrings(DBusMessageIter* iter) {
    std::vector<std::string> values;
    // An argument of another type gives an empty list. Reading stops at the first element that is
    // not a string, and the caller's iterator stays on the array itself.
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY) return values;
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING; dbus_message_iter_next(&array)) {
        const char* value = nullptr;
        dbus_message_iter_get_basic(&array, &value);
        // A null pointer becomes an empty string rather than reaching the std::string constructor.
        values.emplace_back(value ? value : "");
    }
    return values;
}

// Integers of an "ai" argument.
std::vector<dbus_int32_t> ReadInts(DBusMessageIter* iter) {
    std::vector<dbus_int32_t> values;
    // Same shape as ReadStrings: a non-array yields nothing, and the walk stops at the first
    // element that is not INT32.
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY) return values;
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_INT32; dbus_message_iter_next(&array)) {
        dbus_int32_t value = 0;
        dbus_message_iter_get_basic(&array, &value);
        values.push_back(value);
    }
    return values;
}

bool Wanted(const std::vector<std::string>& names, const char* name) {
    // An empty propertyNames list asks for every property, so it matches any name; otherwise the
    // name must be one of those requested.
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Show, SetMenu, SetToolTip and Remove run on the caller's thread. Every D-Bus request is answered
// on the thread Show starts, which reads the fixed fields freely and the changeable ones under
// m_lock.
class SniTray final : public Tray {
public:
    SniTray() = default;
    // Remove joins the thread and closes the connection here, before any member used by the thread
    // or by libdbus callbacks is destroyed.
    ~SniTray() override { Remove(); }
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    bool Show(TraySetup setup) override;
    void SetMenu(std::vector<TrayMenuItem> items) override;
    void SetToolTip(const CString& text) override;
    // True while a watcher owns its name; written on the D-Bus thread and read from any thread.
    [[nodiscard]] bool Available() const override { return m_available.load(); }
    void Remove() override;

private:
    // Set up by Show before the thread starts, then only read.
    bool Connect();
    void Wake() const;

    // The D-Bus thread.
    void Run();
    bool SendRequestedSignals();  // false when the end was asked for
    void SendSignal(const char* path, const char* interface, const char* member);
    void SendLayoutUpdated(dbus_uint32_t revision);
    void RegisterWithWatcher();
    void Send(DBusMessage* message);
    DBusHandlerResult OnBusMessage(DBusMessage* message);
    DBusHandlerResult OnItemMessage(DBusMessage* message);
    DBusHandlerResult OnMenuMessage(DBusMessage* message);
    bool AppendItemProperty(DBusMessageIter* iter, const std::string& name);
    void AppendItemProperties(DBusMessageIter* iter);
    bool AppendMenuProperty(DBusMessageIter* iter, const std::string& name);
    void AppendMenuProperties(DBusMessageIter* iter);
    void AppendMenuItem(DBusMessageIter* iter, const TrayMenuItem& item, const std::vector<std::string>& names);
    void AppendLayout(DBusMessageIter* iter, const std::vector<TrayMenuItem>& items, dbus_int32_t parentId,
                      dbus_int32_t depth, const std::vector<std::string>& names);
    void ReplyGetLayout(DBusMessage* message);
    void ReplyGetGroupProperties(DBusMessage* message);
    void ReplyGetProperty(DBusMessage* message);
    void ReplyEvent(DBusMessage* message);
    void ReplyEventGroup(DBusMessage* message);
    void ReplyAboutToShowGroup(DBusMessage* message);
    // Each of these holds m_lock only long enough to read or copy, so replies are built without
    // holding it while SetMenu and SetToolTip run.
    bool HasItem(dbus_int32_t id) const;
    std::vector<TrayMenuItem> MenuCopy() const;
    CString ToolTipCopy() const;

    // libdbus callbacks (trampolines to the members above).
    static DBusHandlerResult BusFilter(DBusConnection*, DBusMessage* message, void* self);
    static DBusHandlerResult ItemHandler(DBusConnection*, DBusMessage* message, void* self);
    static DBusHandlerResult MenuHandler(DBusConnection*, DBusMessage* message, void* self);
    static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
    static void RemoveWatch(DBusWatch* watch, void* self);
    // Empty because Run asks each watch whether it is enabled on every pass, so a toggle needs no
    // bookkeeping.
    static void ToggleWatch(DBusWatch*, void*) {}

    // Fixed once Show has started the thread.
    std::string m_appId;
    // Empty when the PNG loaded and set to kFallbackIconName when it did not, so the host gets
    // either a pixmap or a themed name.
    std::string m_iconName;
    Pixmap m_pixmap;
    std::function<void()> m_onActivate;
    std::function<void(int)> m_onMenuItem;
    // The well-known name obtained in Connect, or the connection's unique name when that request
    // failed; it is sent to the watcher on each registration.
    std::string m_busName;
    // Private connection created in Connect and closed and released in Remove.
    DBusConnection* m_bus = nullptr;
    int m_wakeFd = -1;  // eventfd: a request from the caller's thread is waiting
    // Runs Run; it is joinable from a successful Show until Remove joins it.
    std::thread m_thread;

    std::atomic<bool> m_available{false};

    // Guards the fields below: written by the caller's thread, read by the
    // D-Bus thread.
    mutable std::mutex m_lock;
    std::vector<TrayMenuItem> m_menu;
    CString m_toolTip;
    // Starts at 1 and goes up with each SetMenu. GetLayout replies and LayoutUpdated signals carry
    // it so that a host can tell a stale layout.
    dbus_uint32_t m_menuRevision = 1;
    // Set by the caller's thread and cleared by SendRequestedSignals, so several changes before
    // the thread wakes produce one signal. For example, two SetMenu calls take the revision from 1
    // to 3 and send a single LayoutUpdated carrying 3.
    bool m_menuChanged = false;
    bool m_toolTipChanged = false;
    // Checked by SendRequestedSignals before anything else on each pass of Run; once it is true,
    // Run returns and any pending changes are dropped.
    bool m_stopRequested = false;

    // The connection's watches; only touched by the thread that runs the
    // connection (Show's caller before the thread starts, then the thread).
    std::vector<DBusWatch*> m_watches;
};

bool SniTray::Show(TraySetup setup) {
    // A tray is shown at most once between Removes; a second Show while connected or running fails
    // without touching anything.
    if (m_bus || m_thread.joinable()) return false;
    m_appId = std::move(setup.appId);
    m_pixmap = LoadPixmap(setup.iconPath);
    // If loading failed or no path was given, a themed icon name is used instead.
    if (m_pixmap.argb.empty()) m_iconName = kFallbackIconName;
    m_onActivate = std::move(setup.onActivate);
    m_onMenuItem = std::move(setup.onMenuItem);
    {
        std::lock_guard guard(m_lock);
        m_menu = std::move(setup.menu);
        m_toolTip = std::move(setup.toolTip);
        // Remove leaves this true; clearing it lets a tray shown again after Remove keep running
        // instead of stopping on its first pass.
        m_stopRequested = false;
    }
    if (!Connect()) {
        Remove();  // what Connect got so far; no thread runs yet
        return false;
    }
    // From here on only the new thread touches m_bus and m_watches; the caller's thread keeps to
    // m_lock and the eventfd.
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool SniTray::Connect() {
    // The connection is created here and served by the thread afterwards.
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this object alone, which is what allows Remove to close it;
    // a shared connection from dbus_bus_get must not be closed.
    m_bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    // The error text is not used; failure shows up as a null connection.
    dbus_error_free(&error);
    if (!m_bus) return false;
    // Otherwise libdbus would end the process when the bus goes away. OnBusMessage handles
    // Disconnected by clearing m_available instead.
    dbus_connection_set_exit_on_disconnect(m_bus, FALSE);

    // Several trays in one process (tests) each need a name of their own.
    static std::atomic<int> instance{0};
    // Example: the first tray in process 4321 asks for org.kde.StatusNotifierItem-4321-1. The
    // counter is atomic, so trays created on different threads still get different names.
    m_busName = kItemNamePrefix + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++instance);
    // DO_NOT_QUEUE makes the request fail at once if another connection holds the name, instead of
    // waiting in line for it.
    const int owned = dbus_bus_request_name(m_bus, m_busName.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        // Watchers accept the unique name as well.
        const char* unique = dbus_bus_get_unique_name(m_bus);
        if (!unique) return false;
        m_busName = unique;
    }

    DBusObjectPathVTable itemTable{};
    itemTable.message_function = &SniTray::ItemHandler;
    DBusObjectPathVTable menuTable{};
    menuTable.message_function = &SniTray::MenuHandler;
    // this is the user data libdbus hands back to the trampolines, so the object must stay alive
    // while the connection is open; Remove closes the connection first.
    if (!dbus_connection_register_object_path(m_bus, kItemPath, &itemTable, this) ||
        !dbus_connection_register_object_path(m_bus, kMenuPath, &menuTable, this) ||
        !dbus_connection_add_filter(m_bus, &SniTray::BusFilter, this, nullptr))
        return false;

    // Watch the watcher before asking whether it is there, so that one
    // appearing in between is not missed (a second registration is harmless).
    dbus_bus_add_match(m_bus, kWatcherOwnerRule, &error);
    const bool matched = !dbus_error_is_set(&error);
    dbus_error_free(&error);
    if (!matched) return false;
    // Whether a watcher is present now decides the first registration below; later changes arrive
    // through the match rule added above.
    m_available = dbus_bus_name_has_owner(m_bus, kWatcherService, &error) != FALSE;
    dbus_error_free(&error);

    // EFD_NONBLOCK keeps Wake's write from blocking when the counter is full, and Run's read from
    // blocking on a counter that is already drained.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) return false;
    // libdbus calls AddWatch for the watches the connection already has, so m_watches is filled
    // here on Show's thread before Run starts reading it.
    if (!dbus_connection_set_watch_functions(m_bus, &SniTray::AddWatch, &SniTray::RemoveWatch, &SniTray::ToggleWatch,
                                             this, nullptr))
        return false;
    // dbus_connection_send only queues the call; it goes out once Run services the socket's
    // writable watch.
    if (m_available) RegisterWithWatcher();
    return true;
}

void SniTray::SetMenu(std::vector<TrayMenuItem> items) {
    {
        std::lock_guard guard(m_lock);
        m_menu = std::move(items);
        // The revision and the flag change under the same lock, so SendRequestedSignals reads a
        // revision that matches the menu it was told about.
        ++m_menuRevision;
        m_menuChanged = true;
    }
    // Wake runs after the lock is released, since the thread may try to take the lock as soon as
    // it wakes.
    Wake();
}

void SniTray::SetToolTip(const CString& text) {
    {
        std::lock_guard guard(m_lock);
        m_toolTip = text;
        // Title and ToolTip both read m_toolTip, so one flag covers both signals.
        m_toolTipChanged = true;
    }
    Wake();
}

void SniTray::Wake() const {
    // With no eventfd, that is before Connect or after Remove, only the stored menu or tooltip
    // changes and no signal is sent.
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void SniTray::Remove() {
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_lock);
            m_stopRequested = true;
        }
        Wake();
        m_thread.join();
    }
    // The thread has been joined by now, so tearing down the connection here cannot race with its
    // dispatching.
    if (m_bus) {
        // Leaving the bus drops the item's name; the watcher sees it go and
        // takes the icon down.
        dbus_connection_set_watch_functions(m_bus, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A private connection has to be closed before its last reference is dropped; the unref
        // then frees it.
        dbus_connection_close(m_bus);
        dbus_connection_unref(m_bus);
        m_bus = nullptr;
    }
    // Any watch pointers left here belong to the freed connection and must not be polled by a
    // later Show.
    m_watches.clear();
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
    m_available = false;
}

// --- The D-Bus thread ------------------------------------------------------

void SniTray::Run() {
    std::vector<pollfd> fds;
    std::vector<DBusWatch*> polled;
    for (;;) {
        // Dispatching until nothing remains runs the handlers for every message libdbus has
        // already read, which poll on the socket would not report again.
        while (dbus_connection_dispatch(m_bus) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        // Signals go out after the dispatch so they reflect the latest state, and a stop request
        // ends the thread here, before the next poll.
        if (!SendRequestedSignals()) return;

        // fds[0] is the wake-up; then one entry per enabled watch. A bus that
        // went away removes its watches: the thread then waits for the end.
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        polled.clear();
        for (DBusWatch* watch : m_watches) {
            // Disabled watches are skipped; this is why ToggleWatch can do nothing, since the list
            // is rebuilt on every pass.
            if (!dbus_watch_get_enabled(watch)) continue;
            const unsigned flags = dbus_watch_get_flags(watch);
            int events = 0;
            if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
            if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
            fds.push_back(pollfd{dbus_watch_get_unix_fd(watch), static_cast<short>(events), 0});
            polled.push_back(watch);
        }
        // The timeout is infinite, so only bus traffic or a Wake ends the wait.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            // A signal interrupting poll restarts the pass; any other poll failure ends the
            // thread.
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) {
            uint64_t count = 0;
            // Reading resets the eventfd counter to zero. All Wakes since the last pass are
            // answered by this one pass, and the next poll does not fire again at once.
            [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof count);
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            // fds[i + 1] pairs with polled[i] because fds[0] is the eventfd.
            const short revents = fds[i + 1].revents;
            if (!revents) continue;
            // Handling one watch may remove another (a broken connection).
            if (std::find(m_watches.begin(), m_watches.end(), polled[i]) == m_watches.end()) continue;
            unsigned flags = 0;
            if (revents & POLLIN) flags |= DBUS_WATCH_READABLE;
            if (revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
            if (revents & POLLERR) flags |= DBUS_WATCH_ERROR;
            if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
            // Lets libdbus read or write the socket; messages read here are dispatched at the top
            // of the next pass.
            dbus_watch_handle(polled[i], flags);
        }
    }
}

bool SniTray::SendRequestedSignals() {
    bool menuChanged = false;
    bool toolTipChanged = false;
    dbus_uint32_t revision = 0;
    {
        std::lock_guard guard(m_lock);
        // A stop request wins over pending changes, which are dropped.
        if (m_stopRequested) return false;
        // exchange reads and clears each flag in one step under the lock. A change made after this
        // point sets the flag again and is signalled on the next pass.
        menuChanged = std::exchange(m_menuChanged, false);
        toolTipChanged = std::exchange(m_toolTipChanged, false);
        revision = m_menuRevision;
    }
    // The signals are sent outside the lock. Hosts then ask for the new layout or tooltip, which
    // the handlers read under m_lock again.
    if (menuChanged) SendLayoutUpdated(revision);
    if (toolTipChanged) {
        // Title is built from the tooltip text too, so both signals go out.
        SendSignal(kItemPath, kItemInterface, "NewTitle");
        SendSignal(kItemPath, kItemInterface, "NewToolTip");
    }
    return true;
}

void SniTray::SendSignal(const char* path, const char* interface, const char* member) {
    Send(dbus_message_new_signal(path, interface, member));
}

// The whole menu changed: hosts fetch the layout again from the root.
void SniTray::SendLayoutUpdated(dbus_uint32_t revision) {
    DBusMessage* signal = dbus_message_new_signal(kMenuPath, kMenuInterface, "LayoutUpdated");
    if (!signal) return;
    const dbus_int32_t parent = kMenuRootId;
    dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID);
    Send(signal);
}

void SniTray::RegisterWithWatcher() {
    DBusMessage* call =
        dbus_message_new_method_call(kWatcherService, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem");
    if (!call) return;
    // Sends m_busName, the well-known name when Connect got it and the unique name otherwise.
    const char* service = m_busName.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    // Nothing to do with the answer: a watcher that refuses leaves no icon
    // either way, and waiting here would stall the item's own replies.
    dbus_message_set_no_reply(call, TRUE);
    Send(call);
}

void SniTray::Send(DBusMessage* message) {
    // Takes ownership of the message and releases it. A null from a failed dbus_message_new_* call
    // is ignored, so callers pass those results straight in.
    if (!message) return;
    // The serial of the sent message is not needed, hence the null pointer.
    dbus_connection_send(m_bus, message, nullptr);
    dbus_message_unref(message);
}

DBusHandlerResult SniTray::OnBusMessage(DBusMessage* message) {
    // The local Disconnected signal means the bus connection is gone; with exit-on-disconnect off,
    // clearing m_available is all that happens.
    if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        m_available = false;
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    // Everything else goes on to the object-path handlers, since a filter sees each incoming
    // message before they do.
    if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    // A NameOwnerChanged with other argument types is passed on untouched; the match rule already
    // limits arg0 to the watcher's name.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner, DBUS_TYPE_STRING,
                               &newOwner, DBUS_TYPE_INVALID) ||
        std::string(name) != kWatcherService)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // A new owner is a new watcher (the panel restarted): it knows nothing of
    // us, so register again.
    const bool present = newOwner[0] != '\0';
    m_available = present;
    if (present) RegisterWithWatcher();
    // The signal is not marked handled, so other filters on the connection still see it.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// --- /StatusNotifierItem ---------------------------------------------------

bool SniTray::AppendItemProperty(DBusMessageIter* iter, const std::string& name) {
    // Wraps a string in a variant; a signature of "o" appends it as an object path instead, as the
    // Menu property needs.
    const auto text = [&](const std::string& value, const char* signature = "s") {
        AppendVariant(iter, signature, [&](DBusMessageIter* v) {
            AppendString(v, value, signature[0] == 'o' ? DBUS_TYPE_OBJECT_PATH : DBUS_TYPE_STRING);
        });
    };
    if (name == "Category") {
        text("ApplicationStatus");
    } else if (name == "Id") {
        text(m_appId);
    } else if (name == "Title") {
        // Title shares the tooltip text, which is why a tooltip change emits NewTitle as well.
        text(ToolTipCopy().ToUtf8());
    } else if (name == "Status") {
        text("Active");
    } else if (name == "WindowId") {
        // No window is tied to the icon, so WindowId is 0.
        AppendVariant(iter, "i", [](DBusMessageIter* v) {
            const dbus_int32_t none = 0;
            dbus_message_iter_append_basic(v, DBUS_TYPE_INT32, &none);
        });
    } else if (name == "IconName") {
        // Empty when a pixmap was loaded and kFallbackIconName otherwise.
        text(m_iconName);
    } else if (name == "IconPixmap") {
        AppendVariant(iter, "a(iiay)", [&](DBusMessageIter* v) { AppendPixmaps(v, &m_pixmap); });
    } else if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
        // Overlay and attention icons are not used; each is an empty pixmap list.
        AppendVariant(iter, "a(iiay)", [](DBusMessageIter* v) { AppendPixmaps(v, nullptr); });
    } else if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
               name == "AttentionMovieName") {
        text("");
    } else if (name == "ToolTip") {
        const std::string title = ToolTipCopy().ToUtf8();
        // The tooltip struct holds icon name, icon pixmaps, title and description; only the title
        // carries text.
        AppendVariant(iter, "(sa(iiay)ss)", [&](DBusMessageIter* v) {
            DBusMessageIter tip;
            dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &tip);
            AppendString(&tip, "");
            AppendPixmaps(&tip, nullptr);
            AppendString(&tip, title);
            AppendString(&tip, "");
            dbus_message_iter_close_container(v, &tip);
        });
    } else if (name == "ItemIsMenu") {
        AppendVariant(iter, "b", [](DBusMessageIter* v) { AppendBool(v, false); });
    } else if (name == "Menu") {
        text(kMenuPath, "o");
    } else {
        // An unknown name appends nothing and returns false, so callers can drop the reply they
        // had begun.
        return false;
    }
    return true;
}

void SniTray::AppendItemProperties(DBusMessageIter* iter) {
    // The same sixteen names as kItemIntrospection, in the same order.
    static const char* const kNames[] = {"Category",
                                         "Id",
                                         "Title",
                                         "Status",
                                         "WindowId",
                                         "IconName",
                                         "IconThemePath",
                                         "IconPixmap",
                                         "OverlayIconName",
                                         "OverlayIconPixmap",
                                         "AttentionIconName",
                                         "AttentionIconPixmap",
                                         "AttentionMovieName",
                                         "ToolTip",
                                         "ItemIsMenu",
                                         "Menu"};
    DBusMessageIter dict;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const char* name : kNames) {
        DBusMessageIter entry;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        AppendString(&entry, name);
        // The result is ignored because every name in kNames is answered by AppendItemProperty.
        AppendItemProperty(&entry, name);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(iter, &dict);
}

DBusHandlerResult SniTray::OnItemMessage(DBusMessage* message) {
    // Signals and replies sent to the path are left to other handlers.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // A call may omit its interface. That gives an empty string here, which the check further down
    // treats as the item interface.
    const std::string interface = dbus_message_get_interface(message) ? dbus_message_get_interface(message) : "";
    const std::string member = dbus_message_get_member(message) ? dbus_message_get_member(message) : "";

    if (interface == kIntrospectableInterface && member == "Introspect") {
        DBusMessage* reply = dbus_message_new_method_return(message);
        const char* xml = kItemIntrospection;
        if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
        Send(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (interface == kPropertiesInterface) {
        DBusMessageIter args;
        // The iterator is only used by GetAll; Get unpacks its arguments with
        // dbus_message_get_args.
        const bool hasArgs = dbus_message_iter_init(message, &args);
        if (member == "Get") {
            const char* wantedInterface = nullptr;
            const char* property = nullptr;
            // Get must carry two strings, the interface and the property name; anything else gets
            // InvalidArgs.
            if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &wantedInterface, DBUS_TYPE_STRING,
                                       &property, DBUS_TYPE_INVALID)) {
                Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Get takes (ss)"));
                return DBUS_HANDLER_RESULT_HANDLED;
            }
            DBusMessage* reply = dbus_message_new_method_return(message);
            // NEED_MEMORY tells libdbus the call could not be handled for lack of memory, so it
            // keeps the message and dispatches it again later.
            if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
            DBusMessageIter out;
            dbus_message_iter_init_append(reply, &out);
            // A wrong interface or an unknown property gives UnknownProperty with the property as
            // its text, and the reply already begun is freed.
            if (std::string(wantedInterface) != kItemInterface || !AppendItemProperty(&out, property)) {
                dbus_message_unref(reply);
                Send(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, property));
                return DBUS_HANDLER_RESULT_HANDLED;
            }
            Send(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (member == "GetAll") {
            DBusMessage* reply = dbus_message_new_method_return(message);
            if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
            DBusMessageIter out;
            dbus_message_iter_init_append(reply, &out);
            const char* wantedInterface = nullptr;
            // GetAll reads its interface through the iterator; a missing or different interface
            // gets an empty dictionary rather than an error.
            if (hasArgs && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
                dbus_message_iter_get_basic(&args, &wantedInterface);
            if (wantedInterface && std::string(wantedInterface) == kItemInterface) {
                AppendItemProperties(&out);
            } else {
                DBusMessageIter empty;
                dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &empty);
                dbus_message_iter_close_container(&out, &empty);
            }
            Send(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (member == "Set") {
            // Every item property is read-only, so Set is always refused.
            Send(dbus_message_new_error(message, DBUS_ERROR_PROPERTY_READ_ONLY, "the item's properties are read-only"));
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    // Calls naming another interface are left to other handlers; an empty interface is taken as
    // the item's.
    if (interface != kItemInterface && !interface.empty()) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    if (member != "Activate" && member != "SecondaryActivate" && member != "ContextMenu" && member != "Scroll")
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The host shows the exported menu itself (ItemIsMenu false, Menu set);
    // a middle click and the wheel mean nothing here.
    Send(dbus_message_new_method_return(message));
    if (member == "Activate" && m_onActivate) m_onActivate();
    return DBUS_HANDLER_RESULT_HANDLED;
}

// --- /MenuBar ----------------------------------------------------------------

bool SniTray::AppendMenuProperty(DBusMessageIter* iter, const std::string& name) {
    // Same contract as AppendItemProperty: false, with nothing appended, for an unknown name.
    if (name == "Version") {
        AppendVariant(iter, "u", [](DBusMessageIter* v) {
            const dbus_uint32_t version = kMenuProtocolVersion;
            dbus_message_iter_append_basic(v, DBUS_TYPE_UINT32, &version);
        });
    } else if (name == "TextDirection") {
        AppendVariant(iter, "s", [](DBusMessageIter* v) { AppendString(v, "ltr"); });
    } else if (name == "Status") {
        AppendVariant(iter, "s", [](DBusMessageIter* v) { AppendString(v, "normal"); });
    } else if (name == "IconThemePath") {
        // No icon theme paths, so an empty string array.
        AppendVariant(iter, "as", [](DBusMessageIter* v) {
            DBusMessageIter none;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "s", &none);
            dbus_message_iter_close_container(v, &none);
        });
    } else {
        return false;
    }
    return true;
}

void SniTray::AppendMenuProperties(DBusMessageIter* iter) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The same four names that kMenuIntrospection lists, so the ignored result below is always
    // true.
    for (const char* name : {"Version", "TextDirection", "Status", "IconThemePath"}) {
        DBusMessageIter entry;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        AppendString(&entry, name);
        AppendMenuProperty(&entry, name);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(iter, &dict);
}

// (ia{sv}av) of one item: its label, enabled and visible; no children.
void SniTray::AppendMenuItem(DBusMessageIter* iter, const TrayMenuItem& item, const std::vector<std::string>& names) {
    DBusMessageIter node, props, children;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
    const dbus_int32_t id = item.id;
    dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &id);
    dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "{sv}", &props);
    // Only the requested properties are added, and every item is reported enabled and visible.
    if (Wanted(names, "label"))
        AppendEntry(&props, "label", "s", [&](DBusMessageIter* v) { AppendString(v, MenuLabel(item.text)); });
    if (Wanted(names, "enabled")) AppendEntry(&props, "enabled", "b", [](DBusMessageIter* v) { AppendBool(v, true); });
    if (Wanted(names, "visible")) AppendEntry(&props, "visible", "b", [](DBusMessageIter* v) { AppendBool(v, true); });
    dbus_message_iter_close_container(&node, &props);
    // The children array is empty because menu items are leaves.
    dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
    dbus_message_iter_close_container(&node, &children);
    dbus_message_iter_close_container(iter, &node);
}

// The layout below parentId: the root with its items (unless depth is 0),
// or one item.
void SniTray::AppendLayout(DBusMessageIter* iter, const std::vector<TrayMenuItem>& items, dbus_int32_t parentId,
                           dbus_int32_t depth, const std::vector<std::string>& names) {
    // A non-root parent yields that item alone, or nothing if no item has the id; ReplyGetLayout
    // rejects unknown ids before getting here.
    if (parentId != kMenuRootId) {
        for (const TrayMenuItem& item : items)
            if (item.id == parentId) AppendMenuItem(iter, item, names);
        return;
    }
    DBusMessageIter node, props, children;
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &node);
    dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &parentId);
    dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "{sv}", &props);
    // children-display "submenu" marks the root as having children to show as a menu.
    if (Wanted(names, "children-display"))
        AppendEntry(&props, "children-display", "s", [](DBusMessageIter* v) { AppendString(v, "submenu"); });
    dbus_message_iter_close_container(&node, &props);
    dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
    // Depth 0 asks for the root alone. -1, the default when the caller sends none, or any other
    // value lists the items, and since items have no children a larger depth adds nothing.
    if (depth != 0) {
        for (const TrayMenuItem& item : items)
            AppendVariant(&children, "(ia{sv}av)", [&](DBusMessageIter* v) { AppendMenuItem(v, item, names); });
    }
    dbus_message_iter_close_container(&node, &children);
    dbus_message_iter_close_container(iter, &node);
}

void SniTray::ReplyGetLayout(DBusMessage* message) {
    DBusMessageIter args;
    // These defaults stand for arguments that are missing or of the wrong type: a call with no
    // arguments gets the whole menu from the root with every property.
    dbus_int32_t parentId = kMenuRootId;
    dbus_int32_t depth = -1;
    std::vector<std::string> names;
    if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
        dbus_message_iter_get_basic(&args, &parentId);
        if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
            dbus_message_iter_get_basic(&args, &depth);
            if (dbus_message_iter_next(&args)) names = ReadStrings(&args);
        }
    }
    std::vector<TrayMenuItem> items;
    dbus_uint32_t revision = 0;
    {
        // Items and revision are read under one lock so that the revision matches the layout sent.
        std::lock_guard guard(m_lock);
        items = m_menu;
        revision = m_menuRevision;
    }
    // An id that no item has is refused with InvalidArgs; the root id is always accepted.
    if (parentId != kMenuRootId &&
        std::none_of(items.begin(), items.end(), [&](const TrayMenuItem& item) { return item.id == parentId; })) {
        Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such menu item"));
        return;
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (!reply) return;
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    // The reply is the revision followed by the layout, matching the u and (ia{sv}av) out
    // arguments the method declares.
    dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &revision);
    AppendLayout(&out, items, parentId, depth, names);
    Send(reply);
}

void SniTray::ReplyGetGroupProperties(DBusMessage* message) {
    DBusMessageIter args;
    std::vector<dbus_int32_t> ids;
    std::vector<std::string> names;
    if (dbus_message_iter_init(message, &args)) {
        // ReadInts and ReadStrings return empty lists on malformed arguments, which then ask for
        // every item and every property.
        ids = ReadInts(&args);
        if (dbus_message_iter_next(&args)) names = ReadStrings(&args);
    }
    const std::vector<TrayMenuItem> items = MenuCopy();
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (!reply) return;
    DBusMessageIter out, array;
    dbus_message_iter_init_append(reply, &out);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &array);
    // No ids asks for every item.
    for (const TrayMenuItem& item : items) {
        // Ids not in the menu are skipped without error, and so is the root id: with items 1, 2
        // and 3, ids [2, 9] return only item 2.
        if (!ids.empty() && std::find(ids.begin(), ids.end(), item.id) == ids.end()) continue;
        DBusMessageIter entry, props;
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
        const dbus_int32_t id = item.id;
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &id);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "{sv}", &props);
        // Same property set and Wanted filtering as AppendMenuItem.
        if (Wanted(names, "label"))
            AppendEntry(&props, "label", "s", [&](DBusMessageIter* v) { AppendString(v, MenuLabel(item.text)); });
        if (Wanted(names, "enabled"))
            AppendEntry(&props, "enabled", "b", [](DBusMessageIter* v) { AppendBool(v, true); });
        if (Wanted(names, "visible"))
            AppendEntry(&props, "visible", "b", [](DBusMessageIter* v) { AppendBool(v, true); });
        dbus_message_iter_close_container(&entry, &props);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(&out, &array);
    Send(reply);
}

void SniTray::ReplyGetProperty(DBusMessage* message) {
    dbus_int32_t id = 0;
    const char* name = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "GetProperty takes (is)"));
        return;
    }
    // Works on a copy so the lock is not held while the reply is built; the first item with the id
    // answers.
    for (const TrayMenuItem& item : MenuCopy()) {
        if (item.id != id) continue;
        const std::string property = name;
        DBusMessage* reply = dbus_message_new_method_return(message);
        if (!reply) return;
        DBusMessageIter out;
        dbus_message_iter_init_append(reply, &out);
        // Only label, enabled and visible exist; any other property name gets an InvalidArgs
        // error.
        if (property == "label") {
            AppendVariant(&out, "s", [&](DBusMessageIter* v) { AppendString(v, MenuLabel(item.text)); });
        } else if (property == "enabled" || property == "visible") {
            AppendVariant(&out, "b", [](DBusMessageIter* v) { AppendBool(v, true); });
        } else {
            dbus_message_unref(reply);
            Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such property"));
            return;
        }
        Send(reply);
        return;
    }
    // Reached only when no item has the id, the root id included.
    Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such menu item"));
}

void SniTray::ReplyEvent(DBusMessage* message) {
    DBusMessageIter args;
    dbus_int32_t id = 0;
    const char* eventId = nullptr;
    // Only the id and the event name are read; the data variant and timestamp that follow are
    // ignored.
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32) {
        Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Event takes (isvu)"));
        return;
    }
    dbus_message_iter_get_basic(&args, &id);
    if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) {
        Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "Event takes (isvu)"));
        return;
    }
    dbus_message_iter_get_basic(&args, &eventId);
    // The root id is accepted, so events aimed at the menu itself are acknowledged but do nothing.
    if (id != kMenuRootId && !HasItem(id)) {
        Send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "no such menu item"));
        return;
    }
    // Acknowledged before the callback runs, so the host is not held up by the application.
    Send(dbus_message_new_method_return(message));
    // Only "clicked" on a real item reaches m_onMenuItem; an event such as "hovered" is just
    // acknowledged.
    if (id != kMenuRootId && std::string(eventId) == "clicked" && m_onMenuItem) m_onMenuItem(id);
}

void SniTray::ReplyEventGroup(DBusMessage* message) {
    std::vector<dbus_int32_t> clicked;
    std::vector<dbus_int32_t> unknown;
    DBusMessageIter args, array;
    if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&args, &array);
        // Each element is an (isvu) struct, of which only the id and the event name are read.
        for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&array)) {
            DBusMessageIter event;
            dbus_message_iter_recurse(&array, &event);
            // An entry whose first field is not an id is skipped without being reported.
            if (dbus_message_iter_get_arg_type(&event) != DBUS_TYPE_INT32) continue;
            dbus_int32_t id = 0;
            dbus_message_iter_get_basic(&event, &id);
            // A missing event name stays empty and so never counts as a click.
            const char* eventId = "";
            if (dbus_message_iter_next(&event) && dbus_message_iter_get_arg_type(&event) == DBUS_TYPE_STRING)
                dbus_message_iter_get_basic(&event, &eventId);
            // Unknown ids go back in idErrors; a click on the root id is neither reported nor
            // passed on.
            if (id != kMenuRootId && !HasItem(id))
                unknown.push_back(id);
            else if (id != kMenuRootId && std::string(eventId) == "clicked")
                clicked.push_back(id);
        }
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (!reply) return;
    const dbus_int32_t* errors = unknown.data();
    // An array argument is given as a pointer to the data pointer plus an element count; an empty
    // vector sends an empty array.
    dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &errors, static_cast<int>(unknown.size()),
                             DBUS_TYPE_INVALID);
    Send(reply);
    // Callbacks run after the reply, one per click, in the order the events arrived.
    if (m_onMenuItem)
        for (const dbus_int32_t id : clicked) m_onMenuItem(id);
}

void SniTray::ReplyAboutToShowGroup(DBusMessage* message) {
    DBusMessageIter args;
    std::vector<dbus_int32_t> unknown;
    // Malformed arguments give an empty id list and so an empty error list.
    if (dbus_message_iter_init(message, &args))
        for (const dbus_int32_t id : ReadInts(&args))
            if (id != kMenuRootId && !HasItem(id)) unknown.push_back(id);
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (!reply) return;
    // The menu never changes on being opened: no updates needed.
    const dbus_int32_t* none = nullptr;
    const dbus_int32_t* errors = unknown.data();
    // The two arrays come in the declared order: updatesNeeded, always empty, then idErrors.
    dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &none, 0, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32,
                             &errors, static_cast<int>(unknown.size()), DBUS_TYPE_INVALID);
    Send(reply);
}

DBusHandlerResult SniTray::OnMenuMessage(DBusMessage* message) {
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const std::string interface = dbus_message_get_interface(message) ? dbus_message_get_interface(message) : "";
    const std::string member = dbus_message_get_member(message) ? dbus_message_get_member(message) : "";

    if (interface == kIntrospectableInterface && member == "Introspect") {
        DBusMessage* reply = dbus_message_new_method_return(message);
        const char* xml = kMenuIntrospection;
        if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
        Send(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (interface == kPropertiesInterface) {
        const char* wantedInterface = nullptr;
        const char* property = nullptr;
        DBusMessage* reply = nullptr;
        // Get needs the interface and the property as two strings; a Get with other arguments
        // falls through to the InvalidArgs reply below.
        if (member == "Get" && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &wantedInterface,
                                                     DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)) {
            reply = dbus_message_new_method_return(message);
            if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
            DBusMessageIter out;
            dbus_message_iter_init_append(reply, &out);
            if (std::string(wantedInterface) != kMenuInterface || !AppendMenuProperty(&out, property)) {
                dbus_message_unref(reply);
                // The error carries the property name as its text, as on the item path.
                reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, property);
            }
        } else if (member == "GetAll") {
            reply = dbus_message_new_method_return(message);
            if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
            DBusMessageIter out;
            dbus_message_iter_init_append(reply, &out);
            // The requested interface is not checked here, so GetAll always returns the four menu
            // properties.
            AppendMenuProperties(&out);
        } else if (member == "Set") {
            reply =
                dbus_message_new_error(message, DBUS_ERROR_PROPERTY_READ_ONLY, "the menu's properties are read-only");
        } else {
            // Unlike on the item path, any other Properties member or a malformed Get gets an
            // InvalidArgs error rather than being passed on.
            reply = dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, "bad properties request");
        }
        // Send ignores a null reply, so a failed allocation here just means no answer is sent.
        Send(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (interface != kMenuInterface && !interface.empty()) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    if (member == "GetLayout") {
        ReplyGetLayout(message);
    } else if (member == "GetGroupProperties") {
        ReplyGetGroupProperties(message);
    } else if (member == "GetProperty") {
        ReplyGetProperty(message);
    } else if (member == "Event") {
        ReplyEvent(message);
    } else if (member == "EventGroup") {
        ReplyEventGroup(message);
    } else if (member == "AboutToShow") {
        // AboutToShow answers needUpdate false for any id, known or not.
        DBusMessage* reply = dbus_message_new_method_return(message);
        if (reply) {
            const dbus_bool_t needUpdate = FALSE;
            dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &needUpdate, DBUS_TYPE_INVALID);
        }
        Send(reply);
    } else if (member == "AboutToShowGroup") {
        ReplyAboutToShowGroup(message);
    } else {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

bool SniTray::HasItem(dbus_int32_t id) const {
    // Locks per call. ReplyEventGroup checks each event separately, so a SetMenu between two
    // checks can change the answer.
    std::lock_guard guard(m_lock);
    return std::any_of(m_menu.begin(), m_menu.end(), [&](const TrayMenuItem& item) { return item.id == id; });
}

std::vector<TrayMenuItem> SniTray::MenuCopy() const {
    std::lock_guard guard(m_lock);
    // Returns a copy so callers can iterate without the lock.
    return m_menu;
}

CString SniTray::ToolTipCopy() const {
    std::lock_guard guard(m_lock);
    return m_toolTip;
}

// --- libdbus callbacks -------------------------------------------------------

DBusHandlerResult SniTray::BusFilter(DBusConnection*, DBusMessage* message, void* self) {
    // self is the this given at registration in Connect; the connection argument is not needed.
    return static_cast<SniTray*>(self)->OnBusMessage(message);
}

DBusHandlerResult SniTray::ItemHandler(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<SniTray*>(self)->OnItemMessage(message);
}

DBusHandlerResult SniTray::MenuHandler(DBusConnection*, DBusMessage* message, void* self) {
    return static_cast<SniTray*>(self)->OnMenuMessage(message);
}

dbus_bool_t SniTray::AddWatch(DBusWatch* watch, void* self) {
    // Called by libdbus on whichever thread is running the connection: Show's thread during
    // Connect, then the D-Bus thread. Returning TRUE accepts the watch, which Run polls from its
    // next pass.
    static_cast<SniTray*>(self)->m_watches.push_back(watch);
    return TRUE;
}

void SniTray::RemoveWatch(DBusWatch* watch, void* self) {
    auto& watches = static_cast<SniTray*>(self)->m_watches;
    // Erases every copy of the pointer; Run then skips the watch even within the pass that was
    // handling it.
    watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
}

}  // namespace

std::unique_ptr<Tray> CreateTray() {
    // The tray does nothing until Show connects it to the session bus.
    return std::make_unique<SniTray>();
}
