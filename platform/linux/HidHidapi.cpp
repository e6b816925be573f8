// The HID access layer on hidapi's hidraw back end.
//
// hidapi names devices by their node (/dev/hidrawN); the layer names them
// canonically (HidInterfaceName.h) and keeps, per enumeration, which node
// each name stands for.
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "platform/Hid.h"
#include "platform/HidInterfaceName.h"

namespace hid {
namespace {

// Converts hidapi's wide string (32-bit wchar_t on Linux) to UTF-16. Surrogate values and values
// above 0x10FFFF become U+FFFD, and e.g. 0x1F600 is split into 0xD83D then 0xDE00.
CString FromWide(const wchar_t* text) {
    CString out;
    if (!text) return out;
    for (; *text; ++text) {
        auto cp = static_cast<uint32_t>(*text);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The sysfs path of a hidraw node: /dev/hidraw3 -> /devices/.../hidraw/hidraw3.
std::string DevpathOfNode(const std::string& node) {
    // Only the final path component is used, and one containing ".." is refused so the lookup
    // stays inside /sys/class/hidraw.
    size_t slash = node.rfind('/');
    std::string sysname = slash == std::string::npos ? node : node.substr(slash + 1);
    if (sysname.empty() || sysname.find("..") != std::string::npos) return {};
    std::string link = "/sys/class/hidraw/" + sysname;
    char target[PATH_MAX];
    // readlink does not add a terminator, so one byte is reserved for the NUL; the target is then
    // cut to start at its "/devices/" part.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = '\0';
    std::string path(target);
    size_t devices = path.find("/devices/");
    return devices == std::string::npos ? std::string{} : path.substr(devices);
}

std::string CanonicalName(const hid_device_info* info) {
    std::string node = info->path ? info->path : "";
    // Sysfs supplies the identity; for USB, the interface number comes from hidapi when the
    // devpath did not yield one.
    if (auto identity = ParseHidDevpath(DevpathOfNode(node))) {
        if (identity->bus == kBusUsb && identity->interfaceNumber < 0 && info->interface_number >= 0)
            identity->interfaceNumber = info->interface_number;
        return BuildInterfaceName(*identity);
    }
    // No sysfs entry (unusual): build the name from what hidapi reports.
    InterfaceIdentity identity;
    // Any bus other than Bluetooth is named as USB, and the node's basename (e.g. hidraw3) is used
    // as the sysfs id.
    identity.bus = info->bus_type == HID_API_BUS_BLUETOOTH ? kBusBluetooth : kBusUsb;
    identity.vendorId = info->vendor_id;
    identity.productId = info->product_id;
    identity.interfaceNumber = identity.bus == kBusUsb ? info->interface_number : -1;
    size_t slash = node.rfind('/');
    identity.sysfsId = slash == std::string::npos ? node : node.substr(slash + 1);
    return BuildInterfaceName(identity);
}

// Why a node hidapi could not open cannot be opened: hidapi keeps no errno,
// so the node is opened once more the way hidapi opens it.
int OpenErrno(const std::string& node) {
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return EIO;  // opens now: it failed for another reason (gone and back, or busy)
    }
    return errno;
}

// Owns the hidapi handle and closes it once in the destructor; copying is deleted so two objects
// never close the same handle. Each call returns hidapi's result unchanged.
class HidapiDevice final : public Device {
public:
    explicit HidapiDevice(hid_device* handle) : m_handle(handle) {}
    ~HidapiDevice() override { hid_close(m_handle); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int Write(const uint8_t* data, size_t length) override { return hid_write(m_handle, data, length); }
    int SendFeatureReport(const uint8_t* data, size_t length) override {
        return hid_send_feature_report(m_handle, data, length);
    }
    int GetFeatureReport(uint8_t* data, size_t length) override {
        return hid_get_feature_report(m_handle, data, length);
    }

private:
    hid_device* m_handle;
};

class HidapiApi final : public Api {
public:
    ~HidapiApi() override {
        if (m_initialised) hid_exit();
    }

    // Initialises hidapi once under the mutex; a failed hid_init is retried on the next call.
    bool Init() override {
        std::lock_guard lock(m_mutex);
        if (!m_initialised) m_initialised = hid_init() == 0;
        return m_initialised;
    }

    std::vector<DeviceInfo> Enumerate() override {
        std::vector<DeviceInfo> out;
        // Init takes the mutex itself, so it must run before the lock here, since std::mutex is
        // not recursive.
        if (!Init()) return out;
        std::lock_guard lock(m_mutex);
        // Each enumeration replaces the name-to-node table, so a name from an earlier enumeration
        // that is no longer listed fails Open with ENOENT.
        m_nodes.clear();
        // Vendor and product 0, 0 match every device.
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* info = list; info; info = info->next) {
            DeviceInfo entry;
            entry.path = CanonicalName(info);
            entry.vendorId = info->vendor_id;
            entry.productId = info->product_id;
            entry.releaseNumber = info->release_number;
            entry.productString = FromWide(info->product_string);
            entry.usagePage = info->usage_page;
            entry.usage = info->usage;
            entry.interfaceNumber = info->interface_number;
            if (info->path) {
                // When two entries share a canonical name, the later node wins; entries without a
                // node are still listed but cannot be opened.
                m_nodes[entry.path] = info->path;
                entry.node = info->path;
            }
            out.push_back(std::move(entry));
        }
        hid_free_enumeration(list);
        return out;
    }

    std::unique_ptr<Device> Open(const std::string& path, int& error) override {
        error = 0;
        if (!Init()) {
            error = ENODEV;
            return nullptr;
        }
        // The node is looked up under the lock but opened outside it, so a slow open does not hold
        // up Enumerate.
        std::string node;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_nodes.find(path);
            if (found != m_nodes.end()) node = found->second;
        }
        if (node.empty()) {
            error = ENOENT;
            return nullptr;
        }
        hid_device* handle = hid_open_path(node.c_str());
        if (!handle) {
            error = OpenErrno(node);
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(handle);
    }

private:
    std::mutex m_mutex;
    bool m_initialised = false;
    std::map<std::string, std::string> m_nodes;  // canonical name -> /dev/hidrawN
};

}  // namespace

// Returns an uninitialised back end; Init runs on the first Enumerate or Open.
std::unique_ptr<Api> CreateHidapiBackend() {
    return std::make_unique<HidapiApi>();
}

}  // namespace hid
