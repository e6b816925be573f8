#include "tools/gallery/GalleryPages.h"

#include <map>

namespace {
// Built on first use: registrations run during static initialisation, in
// no fixed order across files.
std::map<std::string, GalleryPage>& Pages() {
    static std::map<std::string, GalleryPage> pages;
    return pages;
}
}  // namespace

GalleryPageRegistration::GalleryPageRegistration(const char* name, GalleryPage page) {
    Pages()[name] = page;
}

const GalleryPage* FindGalleryPage(const std::string& name) {
    const auto it = Pages().find(name);
    return it == Pages().end() ? nullptr : &it->second;
}

std::string GalleryPageNames() {
    std::string names = "buttons";
    for (const auto& [name, page] : Pages()) names += "," + name;
    return names;
}
