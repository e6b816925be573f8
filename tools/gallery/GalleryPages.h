// The gallery's pages: besides the default page of buttons, each family of
// controls fills a page of its own, chosen with `--page NAME`. A page lives
// in a file of its own and registers itself with a static
// GalleryPageRegistration, so adding a page touches no other file.
#pragma once

#include <string>

#include "ui/base/Geometry.h"

class GalleryDialog;

struct GalleryPage {
    // Creates the page's controls on the dialog (client rectangle given).
    void (*build)(GalleryDialog& dialog, CRect client) = nullptr;
    // Optional: sees every notification before the gallery prints it.
    long (*onMessage)(GalleryDialog& dialog, unsigned ctrlId, unsigned msg, unsigned wParam, long lParam) = nullptr;
};

struct GalleryPageRegistration {
    GalleryPageRegistration(const char* name, GalleryPage page);
};

// The page registered under this name, or nullptr.
const GalleryPage* FindGalleryPage(const std::string& name);
// The registered names, comma-separated, for the usage line.
std::string GalleryPageNames();
