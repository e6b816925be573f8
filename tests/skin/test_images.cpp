// Every skin image the generator promises (tools/skingen/manifest.txt) is in
// the assembled data root, decodes, and has the promised size and frames.
#include <cairo.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

// One manifest line: the image path relative to the theme folder and the promised width, height
// and frame count; for an ICO the frame count is its number of entries and the width is its
// largest entry's size.
struct ManifestEntry {
    std::string path;
    int width = 0;
    int height = 0;
    int frames = 0;
};

// Lines are split on whitespace, so "a.png 64 16 4" gives path a.png, width 64, height 16 and 4
// frames; blank lines and lines starting with '#' are skipped, and a field that fails to parse
// leaves zero, which CheckPng then rejects through its frame-count check.
std::vector<ManifestEntry> ReadManifest() {
    std::vector<ManifestEntry> entries;
    std::istringstream in(testenv::ReadFile(testenv::SourceDir() + "/tools/skingen/manifest.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ManifestEntry e;
        std::istringstream fields(line);
        fields >> e.path >> e.width >> e.height >> e.frames;
        entries.push_back(e);
    }
    return entries;
}

// Every manifest path and control name is resolved under the theme1 folder of the assembled data
// root, not the source tree.
std::string ThemePath(const std::string& relative) {
    return testenv::DataRoot() + "/skins/theme1/" + relative;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size check comes first, so that s.size() - tail.size() cannot wrap around for a tail
    // longer than the string.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface LoadPng(const std::string& path) {
    // Cairo reports a PNG that fails to decode through an error surface and the status it carries,
    // so callers must check cairo_surface_status; the unique_ptr destroys either kind of surface.
    return Surface(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
}

// A read cursor over one in-memory byte range, used to hand a single ICO entry's embedded PNG to
// cairo's stream decoder.
struct ByteReader {
    const unsigned char* data;
    size_t size;
    size_t offset = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    // A read that would run past the range fails as a whole, so a truncated entry shows up as a
    // decode error rather than as garbage pixels.
    if (reader->offset + length > reader->size) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Premultiplied ARGB pixel at (x, y).
uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
    // Flushing makes sure any pending drawing has reached the pixel buffer before it is read
    // directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart, and the stride can exceed width times four; y is widened before
    // the multiply, and x indexes 32-bit pixels within the row.
    return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
}

// A frame that the generator drew nothing into (a wrong frame offset, a
// state left out) is fully transparent.
bool FrameHasInk(cairo_surface_t* surface, int frame, int frameWidth) {
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        // Frames are side by side in one strip: with width 64 and 4 frames each frame is 16 wide,
        // and frame 2 covers x from 32 to 47.
        for (int x = frame * frameWidth; x < (frame + 1) * frameWidth; ++x) {
            // The top byte of a cairo ARGB32 pixel is alpha, so any non-zero alpha counts as
            // drawn.
            if ((PixelAt(surface, x, y) >> 24) != 0) {
                return true;
            }
        }
    }
    return false;
}

void CheckPng(const ManifestEntry& e) {
    Surface surface = LoadPng(ThemePath(e.path));
    // An ASSERT here only leaves this helper, so the calling test goes on to the next manifest
    // entry.
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << e.path << " does not decode as PNG";
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), e.width) << e.path;
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), e.height) << e.path;
    // The frame count is checked before it is used as a divisor and a modulus, so a zero count
    // fails here instead of dividing by zero.
    ASSERT_GT(e.frames, 0) << e.path;
    // For example, width 50 with 4 frames fails, because the frames cannot all be the same whole
    // number of pixels wide.
    ASSERT_EQ(e.width % e.frames, 0) << e.path << ": frames of a strip must have equal widths";
    for (int frame = 0; frame < e.frames; ++frame) {
        EXPECT_TRUE(FrameHasInk(surface.get(), frame, e.width / e.frames))
            << e.path << " frame " << frame << " is empty";
    }
}

void CheckGif(const ManifestEntry& e) {
    int error = 0;
    // On failure this returns null and puts the library's error code in error.
    GifFileType* gif = DGifOpenFileName(ThemePath(e.path).c_str(), &error);
    ASSERT_NE(gif, nullptr) << e.path << " does not open as GIF";
    // Slurping decodes every frame into SavedImages; if it fails, the sizes are not compared, but
    // the file is still closed below.
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    EXPECT_TRUE(slurped) << e.path;
    if (slurped) {
        EXPECT_EQ(gif->SWidth, e.width) << e.path;
        EXPECT_EQ(gif->SHeight, e.height) << e.path;
        EXPECT_EQ(gif->ImageCount, e.frames) << e.path;
        // An animation whose frames are all the same shows no progress.
        if (gif->ImageCount >= 2) {
            // The comparison covers screen width times screen height bytes of palette indices from
            // the first two frames.
            const size_t pixels = static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight);
            EXPECT_NE(std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[1].RasterBits, pixels), 0) << e.path;
        }
    }
    // This is reached whenever the open succeeded, so the handle is freed whether or not slurping
    // worked.
    DGifCloseFile(gif, &error);
}

uint32_t Le32(const std::string& bytes, size_t at) {
    // Each byte is made unsigned before shifting, so values above 0x7F are not sign-extended; for
    // example, bytes 10 27 00 00 in hex give 10000.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// An ICO of PNG entries: header, one directory entry per size, then data.
void CheckIco(const ManifestEntry& e) {
    const std::string bytes = testenv::ReadFile(ThemePath(e.path));
    // The six-byte header holds a reserved zero at byte 0, the type at byte 2 (1 for icons) and a
    // little-endian entry count at bytes 4 and 5.
    ASSERT_GE(bytes.size(), 6u) << e.path;
    ASSERT_EQ(bytes[0], 0);
    ASSERT_EQ(bytes[2], 1) << e.path << " is not an icon resource";
    const int count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
    ASSERT_EQ(count, e.frames) << e.path;
    // Each directory entry takes 16 bytes after the header, so three entries need at least 54
    // bytes.
    ASSERT_GE(bytes.size(), 6u + 16u * static_cast<unsigned>(count));
    int largest = 0;
    for (int i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * static_cast<size_t>(i);
        // In the directory, a width byte of 0 stands for 256 pixels.
        const int size = bytes[entry] == 0 ? 256 : static_cast<unsigned char>(bytes[entry]);
        // Bytes 8 to 11 of an entry give its data length, and bytes 12 to 15 give its offset from
        // the start of the file.
        const uint32_t length = Le32(bytes, entry + 8);
        const uint32_t offset = Le32(bytes, entry + 12);
        // The offset is widened to size_t before the add, so on a 64-bit build the sum cannot wrap
        // back inside the file.
        ASSERT_LE(static_cast<size_t>(offset) + length, bytes.size()) << e.path << " entry " << i;
        // The reader sees only this entry's bytes, so a PNG that needs more data than its entry
        // length fails to decode.
        ByteReader reader{reinterpret_cast<const unsigned char*>(bytes.data()) + offset, length};
        Surface png(cairo_image_surface_create_from_png_stream(ReadBytes, &reader), &cairo_surface_destroy);
        // Every entry must hold PNG data; an entry stored in any other image format fails here.
        ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS) << e.path << " entry " << i;
        EXPECT_EQ(cairo_image_surface_get_width(png.get()), size) << e.path << " entry " << i;
        EXPECT_EQ(cairo_image_surface_get_height(png.get()), size) << e.path << " entry " << i;
        largest = std::max(largest, size);
    }
    // The manifest width of an icon is its largest entry, so entries of 16, 32 and 256 must match
    // a width of 256.
    EXPECT_EQ(largest, e.width) << e.path;
}

TEST(SkinImages, EveryPromisedImageDecodesWithItsSize) {
    // An empty data root means the test environment was not set up, and every path would then
    // resolve wrongly.
    ASSERT_FALSE(testenv::DataRoot().empty());
    const std::vector<ManifestEntry> entries = ReadManifest();
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) {
        // The trace adds the path to failures raised inside the Check helpers, which do not always
        // print it themselves.
        SCOPED_TRACE(e.path);
        // Being an ASSERT, this ends the whole test at the first missing file instead of reporting
        // each one.
        ASSERT_TRUE(testenv::FileExists(ThemePath(e.path))) << e.path << " is missing from the data root";
        if (EndsWith(e.path, ".png")) {
            CheckPng(e);
        } else if (EndsWith(e.path, ".gif")) {
            CheckGif(e);
        } else if (EndsWith(e.path, ".ico")) {
            CheckIco(e);
        } else {
            // The image type is taken from the file extension alone, so a promised file with any
            // other extension is a failure.
            ADD_FAILURE() << e.path << " has no known image type";
        }
    }
}

// The names the controls ask for, in the sub-folders their data-relative
// names map to; a renamed or misplaced image shows up here first.
TEST(SkinImages, NamesTheControlsAskForArePresent) {
    const char* const names[] = {
        "pic_caption.png",
        "logo/logo.png",
        "main_sysbtn_close.png",
        "main_sysbtn_min.png",
        "icon/icon_battery_bkg.png",
        "icon/icon_charge.png",
        "icon/icon_batteryvalue.png",
        "icon/mode_usb.png",
        "icon/tab_home.png",
        "icon/tab_customkey.png",
        "icon/tab_macro.png",
        "icon/tab_light.png",
        "icon/tab_config.png",
        "icon/icon_keyboard.png",
        "icon/icon_macro.png",
        "icon/icon_lightmode.png",
        "icon/icon_config.png",
        "img_device_state.png",
        "imgbtn_add.png",
        "imgbtn_del.png",
        "imgbtn_edit.png",
        "imgbtn_import.png",
        "imgbtn_export.png",
        "img_edit.png",
        "icon/icon_circle.png",
        "img_customkey.png",
        "btn_apply.png",
        "btn_radiobox.png",
        "btn_checkbox.png",
        "btn_record_up.png",
        "btn_record_down.png",
        "btn_record_del.png",
        "img_combobox.png",
        "img_slider_back.png",
        "img_thumb.png",
        "btn_direction_left.png",
        "btn_direction_right.png",
        "btn_direction_top.png",
        "btn_direction_bottom.png",
        "btn_colorful.png",
        "img_circlepalette.png",
        "bk_prompt.png",
        "loading.gif",
        "loading/loading.gif",
        "logo/logo_loading.png",
        "img_sys_close.png",
        "img_tip_bk.png",
        "img_tip_arrow_left.png",
        "img_tip_arrow_right.png",
        "img_tip_arrow_top.png",
        "img_palette_thumb.png",
        "img_spin_up.png",
        "img_spin_down.png",
        "img_scroll_v.png",
        "img_scroll_h.png",
        "Tastra.ico",
        "icon/icon_pc.png",
        "icon/icon_cal.png",
        "icon/icon_email.png",
        "icon/icon_multimedia.png",
        "icon/icon_playpause.png",
        "icon/icon_stop.png",
        "icon/icon_pre.png",
        "icon/icon_next.png",
        "icon/icon_vol_down.png",
        "icon/icon_vol_up.png",
        "icon/icon_vol_mute.png",
        "icon/icon_home.png",
        "icon/icon_web_refresh.png",
        "icon/icon_web_stop.png",
        "icon/icon_web_backward.png",
        "icon/icon_web_foreward.png",
        "icon/icon_favorites.png",
        "icon/icon_web_search.png",
    };
    for (const char* name : names) {
        // EXPECT rather than ASSERT, so that one run lists every missing name.
        EXPECT_TRUE(testenv::FileExists(ThemePath(name))) << name;
    }
}

// The colour wheel is sampled by the pixel under the pointer, so it must
// show true colours: white at the centre, pure hues at the rim.
TEST(SkinImages, ColourWheelShowsTrueColours) {
    Surface wheel = LoadPng(ThemePath("img_circlepalette.png"));
    ASSERT_EQ(cairo_surface_status(wheel.get()), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(wheel.get());
    const int h = cairo_image_surface_get_height(wheel.get());
    // Alpha is masked off; the channels are premultiplied, so they equal the true colour only
    // where a pixel is opaque.
    const auto rgb = [&](int x, int y) { return PixelAt(wheel.get(), x, y) & 0xFFFFFFu; };
    // Each of the three 8-bit channels may differ from the expected value by at most 24.
    const auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((actual >> shift) & 0xFF);
            const int b = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - b) > 24) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(near(rgb(w / 2, h / 2), 0xFFFFFF));
    // x = w - 4 sits a few pixels inside the right edge on the middle row, where the wheel is
    // expected to show pure red.
    EXPECT_TRUE(near(rgb(w - 4, h / 2), 0xFF0000)) << std::hex << rgb(w - 4, h / 2);
    // Only the top-left corner's alpha is checked.
    EXPECT_EQ(PixelAt(wheel.get(), 0, 0) >> 24, 0u) << "the corners outside the wheel stay transparent";
}

TEST(SkinImages, DesktopEntryAndApplicationIcon) {
    // The packaging folder comes from the environment; without TASTRA_PACKAGING_DIR set, the test
    // fails at once.
    const char* packaging = std::getenv("TASTRA_PACKAGING_DIR");
    ASSERT_NE(packaging, nullptr);
    const std::string icons = std::string(packaging) + "/icons/";
    for (int size : {16, 32, 48, 64, 128, 256}) {
        // Each size has its own folder named like 48x48, and the PNG in it must be exactly that
        // size.
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        Surface icon = LoadPng(icons + folder + "/apps/io.github.tastra.Tastra.png");
        ASSERT_EQ(cairo_surface_status(icon.get()), CAIRO_STATUS_SUCCESS) << folder;
        EXPECT_EQ(cairo_image_surface_get_width(icon.get()), size);
        EXPECT_EQ(cairo_image_surface_get_height(icon.get()), size);
    }
    // The scalable icon is only checked for containing an svg tag, not rendered.
    const std::string svg = testenv::ReadFile(icons + "scalable/apps/io.github.tastra.Tastra.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);

    const std::string entryPath = std::string(packaging) + "/io.github.tastra.Tastra.desktop";
    const std::string entry = testenv::ReadFile(entryPath);
    // rfind starting at position 0 can only match at the start, so this checks that the file
    // begins with the group header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nIcon=io.github.tastra.Tastra\n"), std::string::npos);
    // An absolute, quoted executable path, as the desktop entry format wants.
    EXPECT_NE(entry.find("\nExec=\"/"), std::string::npos);
    // Any '@' left in the entry is taken to be a template variable that was never filled in.
    EXPECT_EQ(entry.find('@'), std::string::npos) << "unfilled template variable";

    // The entry and the AppStream metadata pass the validators software
    // centres and distributions run.
    std::string out, err;
    // The validators are run as external programs and must exit with 0; their output is attached
    // to any failure.
    EXPECT_EQ(testenv::RunProcess({"desktop-file-validate", entryPath}, &out, &err), 0) << out << err;
    const std::string metainfo = std::string(packaging) + "/io.github.tastra.Tastra.metainfo.xml";
    EXPECT_EQ(testenv::RunProcess({"appstreamcli", "validate", "--no-net", metainfo}, &out, &err), 0) << out << err;
    // The metainfo must contain this exact modalias element for USB hardware matching, character
    // for character.
    EXPECT_NE(testenv::ReadFile(metainfo).find("<modalias>usb:v1209p0002d*</modalias>"), std::string::npos);
}

}  // namespace
