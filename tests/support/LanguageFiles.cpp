/*
 * Reads one shipped language file and checks its form line by line, collecting id-to-text pairs;
 * ShownTextIds builds the id list that tests compare against those texts. Each problem is reported
 * as a non-fatal gtest failure, so one run lists every bad line, and parsing goes on to the end.
 * Lines must end in CR LF, appear after a single [KB.DIALOG] header, use strictly rising decimal
 * ids, and hold texts that survive the program's trimming.
 */
#include "tests/support/LanguageFiles.h"

#include <gtest/gtest.h>

#include "tests/support/TestEnv.h"
#include "ui/base/CString.h"

namespace testenv {

namespace {

// Upper bound on a text's length, counted in characters of the converted CString rather than in
// UTF-8 bytes.
constexpr int kMaxTextLength = 259;
constexpr char kSection[] = "[KB.DIALOG]";

}  // namespace

LanguageFile ReadLanguageFile(const std::string& name) {
    LanguageFile file{name, {}};
    const std::string bytes = testenv::ReadFile(testenv::DataRoot() + "/language/" + name);
    EXPECT_FALSE(bytes.empty()) << name << " is missing or empty";
    // rfind with position 0 only looks at the very start, so it returns 0 exactly when the bytes
    // begin with a UTF-8 byte-order mark.
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << name << " starts with a byte-order mark";
    bool inSection = false;
    int previousId = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        // A file that ends with CR LF leaves start equal to the size and ends the loop normally;
        // only trailing bytes without any LF get here.
        if (end == std::string::npos) {
            ADD_FAILURE() << name << ": the last line has no CR LF";
            break;
        }
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        // A bare LF line (empty, or no CR before the LF) is reported and skipped, not parsed.
        if (line.empty() || line.back() != '\r') {
            ADD_FAILURE() << name << ": line without CR LF: " << line;
            continue;
        }
        line.pop_back();
        EXPECT_EQ(line.find('\r'), std::string::npos) << name << ": stray CR in " << line;
        // Blank lines and ';' comments are skipped wherever they appear, even before the section
        // header.
        if (line.empty() || line[0] == ';') {
            continue;
        }
        // Any line starting with '[' counts as a header; a second header fails even when it
        // repeats the expected name.
        if (line[0] == '[') {
            EXPECT_FALSE(inSection) << name << ": more than one section";
            EXPECT_EQ(line, kSection) << name;
            inSection = true;
            continue;
        }
        // Lines before the header are still parsed and stored, so a misplaced entry yields only
        // this one failure.
        EXPECT_TRUE(inSection) << name << ": text before the section: " << line;
        const size_t equals = line.find('=');
        // Without '=' the key is empty, so the check below rejects the line.
        const std::string key = line.substr(0, equals == std::string::npos ? 0 : equals);
        // Allowing at most nine digits keeps std::stoi within int: 999999999 is below 2147483647.
        if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) {
            ADD_FAILURE() << name << ": not a line of the form <decimal id>=<text>: " << line;
            continue;
        }
        // The text is everything after the first '=', so it may itself contain '='.
        const std::string value = line.substr(equals + 1);
        // "07" would parse as 7 and look like a different spelling of the same id.
        EXPECT_NE(key[0], '0') << name << ": leading zero in " << key;
        const int id = std::stoi(key);
        // previousId starts at 0, so id 0 fails, and both a repeat (5 after 5) and a drop (4 after
        // 5) fail.
        EXPECT_GT(id, previousId) << name << ": ids out of order or repeated at " << id;
        previousId = id;

        EXPECT_FALSE(value.empty()) << name << ": empty text " << id;
        // The reader trims blanks and one pair of surrounding quotes.
        if (!value.empty()) {
            EXPECT_NE(value.front(), ' ') << name << ": text " << id << " starts with a blank";
            EXPECT_NE(value.back(), ' ') << name << ": text " << id << " ends with a blank";
            // A one-character text such as a lone quote passes; only a text of two or more
            // characters with the same quote at both ends fails.
            EXPECT_FALSE(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                         value.back() == value.front())
                << name << ": text " << id << " would lose its quotes";
        }
        const CString wide = CString::FromUtf8(value);
        EXPECT_LE(wide.GetLength(), kMaxTextLength) << name << ": text " << id << " is too long";
        for (int i = 0; i < wide.GetLength(); ++i) {
            // Any U+FFFD in the converted text is treated as a sign of invalid UTF-8 in the source
            // bytes.
            EXPECT_NE(wide.GetAt(i), u'\uFFFD') << name << ": text " << id << " is not valid UTF-8";
        }
        // The text is stored even when the checks above failed; only malformed keys are left out.
        file.texts[id] = value;
    }
    EXPECT_TRUE(inSection) << name << " has no " << kSection << " section";
    return file;
}

// The fixed list comes first and the ranges are appended after it, so the result is not in
// ascending order. No id appears twice, since none of the fixed ids falls inside a range.
std::vector<int> ShownTextIds() {
    std::vector<int> ids = {1,   2,   10,  11,  20,  22,  23,  25,  26,  27,  28,  29,  30,  31,  32,  33,  50,  51,
                            52,  53,  56,  60,  61,  65,  86,  87,  150, 151, 152, 153, 156, 157, 167, 168, 170, 171,
                            172, 175, 176, 177, 201, 202, 204, 205, 206, 207, 208, 209, 210, 211, 212, 218, 230, 231,
                            232, 233, 234, 235, 236, 252, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 290, 291,
                            293, 295, 300, 304, 311, 312, 316, 317, 318, 319, 320, 321, 322, 323, 326, 327, 330, 331,
                            335, 336, 337, 363, 364, 365, 366, 367, 368, 369, 370, 540, 541, 542, 621};
    // Both bounds are inclusive: range(400, 414) adds fifteen ids.
    const auto range = [&ids](int first, int last) {
        for (int id = first; id <= last; ++id) {
            ids.push_back(id);
        }
    };
    range(400, 414);    // lighting page labels and direction names
    range(420, 428);    // music and screen lighting labels
    range(430, 450);    // colour schemes 0 to 20 of music lighting
    range(460, 465);    // option grid groups
    range(470, 473);    // music modes
    range(701, 715);    // the fifteen special functions
    range(1001, 1020);  // lighting mode names used by the layout files
    return ids;
}

}  // namespace testenv
