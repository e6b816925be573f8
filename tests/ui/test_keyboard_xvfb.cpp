// The keyboard and lists pages of the gallery on a private Xvfb, driven by
// xdotool: a click on a key, a band drag over six keys, renaming a list row
// in place (ended by Enter and by a click elsewhere), and a press after
// scrolling. The gallery prints its notifications on stdout.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/KeyboardCatalogue.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnv.h"

using testenv::ChildProcess;
using testenv::XvfbServer;

namespace {

// Where the gallery's keyboard page puts the picture: control (0, 0) - (936,
// 342), the picture centred across it.
constexpr int kPictureLeft = (936 - 900) / 2;

class GalleryRun {
public:
    bool Start(const std::string& page) {
        if (!m_x.Start()) return false;
        m_env = {"DISPLAY=" + m_x.Display(), "TASTRA_UI_HEADLESS=0", "SDL_VIDEODRIVER=x11"};
        if (!m_gallery.Start({testenv::BinDir() + "/orbelui-gallery", "--page", page, "--quit-after", "60000"}, m_env))
            return false;
        return m_gallery.WaitForLine("ready", 15000);
    }
    int Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testenv::RunToEnd(argv, m_env);
    }
    // Lines up to and including the first that starts with `prefix`; empty
    // when it did not come.
    std::vector<std::string> LinesUntil(const std::string& prefix, int timeoutMs = 10000) {
        std::vector<std::string> lines;
        std::string line;
        while (m_gallery.ReadLine(line, timeoutMs)) {
            lines.push_back(line);
            if (line.rfind(prefix, 0) == 0) return lines;
        }
        return {};
    }
    static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

private:
    XvfbServer m_x;
    std::vector<std::string> m_env;
    ChildProcess m_gallery;
};

struct KeyOnScreen {
    int position = -1;
    int code = 0;
    CRect rect;  // window coordinates
};

KeyOnScreen FindKey(const KeyboardDefinition& def, int code) {
    for (size_t i = 0; i < def.keys.size(); ++i)
        if (def.keys[i].code == code) {
            CRect r = def.keys[i].rect;
            r.OffsetRect(kPictureLeft, 0);
            return {static_cast<int>(i), code, r};
        }
    return {};
}

std::string Centre(const CRect& r, bool y) {
    return std::to_string(y ? r.top + r.Height() / 2 : r.left + r.Width() / 2);
}

}  // namespace

TEST(KeyboardXvfbTest, AClickSelectsAKeyAndABandChecksExactlyTheKeysItMeets) {
    KeyboardDefinition def;
    ASSERT_TRUE(KeyboardCatalogue::ReadLayoutFile(CString::FromUtf8(testenv::DataRoot() + "/layouts/k87.xml"), def));
    GalleryRun run;
    if (!run.Start("keyboard")) GTEST_SKIP() << "Xvfb or the gallery did not start";
    const KeyOnScreen q = FindKey(def, 0x14);
    ASSERT_GE(q.position, 0);
    ASSERT_EQ(run.Xdo({"mousemove", Centre(q.rect, false), Centre(q.rect, true), "sleep", "0.2", "click", "1"}), 0);
    auto lines = run.LinesUntil("notify 67 2 ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "notify 67 2 " + std::to_string(q.position));
    EXPECT_EQ(GalleryRun::Count(lines, "key " + std::to_string(0x14)), 1);

    // A right-button band from the centre of Q to the centre of D.
    const KeyOnScreen d = FindKey(def, 0x07);
    const CRect band(q.rect.left + q.rect.Width() / 2, q.rect.top + q.rect.Height() / 2,
                     d.rect.left + d.rect.Width() / 2 + 1, d.rect.top + d.rect.Height() / 2 + 1);
    std::set<int> expected;
    for (const KeyItem& k : def.keys) {
        CRect r = k.rect;
        r.OffsetRect(kPictureLeft, 0);
        CRect o;
        if (o.IntersectRect(r, band)) expected.insert(k.code);
    }
    ASSERT_EQ(expected, (std::set<int>{0x14, 0x1A, 0x08, 0x04, 0x16, 0x07}));
    ASSERT_EQ(run.Xdo({"mousemove",
                       Centre(q.rect, false),
                       Centre(q.rect, true),
                       "sleep",
                       "0.2",
                       "mousedown",
                       "3",
                       "sleep",
                       "0.1",
                       "mousemove",
                       std::to_string(band.left + 30),
                       std::to_string(band.top + 25),
                       "sleep",
                       "0.1",
                       "mousemove",
                       Centre(d.rect, false),
                       Centre(d.rect, true),
                       "sleep",
                       "0.2",
                       "mouseup",
                       "3"}),
              0);
    lines = run.LinesUntil("notify 67 24");
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[lines.size() - 2].rfind("checked", 0), 0u);
    std::istringstream checked(lines[lines.size() - 2].substr(7));
    std::set<int> got;
    for (int code = 0; checked >> code;) got.insert(code);
    EXPECT_EQ(got, expected);
    // Exactly one band notification: everything up to the next click's
    // notification is counted.
    ASSERT_EQ(run.Xdo({"mousemove", "200", "370", "sleep", "0.2", "click", "1"}), 0);  // the "101 custom" button
    const auto rest = run.LinesUntil("notify 801 2");
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(GalleryRun::Count(lines, "notify 67 24") + GalleryRun::Count(rest, "notify 67 24"), 1);
    EXPECT_EQ(GalleryRun::Count(lines, "notify 67 5") + GalleryRun::Count(rest, "notify 67 5"), 0);
}

TEST(KeyboardXvfbTest, ListRowsRenameInPlaceAndPressesAfterScrollingHitTheRowUnderThePointer) {
    GalleryRun run;
    if (!run.Start("lists")) GTEST_SKIP() << "Xvfb or the gallery did not start";
    // The MListBox (id 199) at (900, 20) - (1200, 320), rows of 30: row 2.
    ASSERT_EQ(run.Xdo({"mousemove", "1000", "95", "sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
    ASSERT_FALSE(run.LinesUntil("notify 199 3 2").empty());
    ASSERT_EQ(run.Xdo({"sleep", "0.2", "key", "ctrl+a", "type", "--delay", "40", "Work"}), 0);
    ASSERT_EQ(run.Xdo({"key", "Return"}), 0);
    auto lines = run.LinesUntil("notify 199 29");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(GalleryRun::Count(lines, "renamed 2 Work"), 1);
    // Row 4 renamed, the edit left by a click on the record list.
    ASSERT_EQ(run.Xdo({"mousemove", "1000", "155", "sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
    lines = run.LinesUntil("notify 199 3 4");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(GalleryRun::Count(lines, "notify 199 29"), 0);
    ASSERT_EQ(run.Xdo({"sleep", "0.2", "key", "ctrl+a", "type", "--delay", "40", "Games"}), 0);
    ASSERT_EQ(run.Xdo({"mousemove", "100", "40", "sleep", "0.2", "click", "1"}), 0);
    lines = run.LinesUntil("notify 233 1");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(GalleryRun::Count(lines, "renamed 4 Games"), 1);
    EXPECT_EQ(GalleryRun::Count(lines, "notify 199 29"), 1);

    // The record list (id 233) at (20, 20), rows of 41, scrolled to the top:
    // three notches down move it three rows; a press 10 pixels into the
    // third visible row selects row 3 + 2.
    ASSERT_EQ(run.Xdo({"mousemove", "100", "200", "sleep", "0.2", "click", "--repeat", "3", "--delay", "60", "5"}), 0);
    const int y = 20 + 2 * 41 + 10;
    ASSERT_EQ(run.Xdo({"sleep", "0.3", "mousemove", "100", std::to_string(y), "sleep", "0.2", "click", "1"}), 0);
    lines = run.LinesUntil("notify 233 1 ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "notify 233 1 5");
}
