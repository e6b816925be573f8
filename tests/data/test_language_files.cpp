// The shipped language files, as the build copies them into the data root:
// their form (what the INI reader of the program relies on), their equal
// id sets, and every text id the program shows or its code and layouts ask
// for. The one check of the shipped language files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/KeyboardCatalogue.h"
#include "tests/support/LanguageFiles.h"
#include "tests/support/TestEnv.h"
#include "ui/base/CString.h"

namespace fs = std::filesystem;

namespace {

std::set<int> Ids(const testenv::LanguageFile& file) {
    std::set<int> ids;
    for (const auto& [id, text] : file.texts) {
        ids.insert(id);
    }
    return ids;
}

// Text ids the code asks for, with the file that asks: the named constants
// of text ids (constexpr int k...Text = <id>) and literal ids in
// LoadLanguageString(<section>, <id>) calls.
std::map<int, std::string> CodeTextIds() {
    std::map<int, std::string> ids;
    static const std::regex kConstant(R"(constexpr\s+int\s+k\w*Text\s*=\s*(\d+)\s*;)");
    static const std::regex kCall(R"(LoadLanguageString\s*\(\s*[^,()]+,\s*(\d+)\s*\))");
    const char* const kFolders[] = {"app", "device", "model", "lighting", "macros", "updater",
                                    "ui",  "docs",   "xml",   "exchange", "store",  "platform"};
    for (const char* folder : kFolders) {
        const fs::path root = fs::path(testenv::SourceDir()) / folder;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            if (!it->is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
            std::ifstream in(p, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (const std::regex* rx : {&kConstant, &kCall})
                for (std::sregex_iterator m(s.begin(), s.end(), *rx), end; m != end; ++m)
                    ids.emplace(std::stoi((*m)[1].str()), fs::relative(p, testenv::SourceDir()).string());
        }
    }
    return ids;
}

class LanguageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testenv::DataRoot().empty());
        m_english = testenv::ReadLanguageFile("1033.lan");
        m_french = testenv::ReadLanguageFile("1036.lan");
    }
    testenv::LanguageFile m_english;
    testenv::LanguageFile m_french;
};

TEST_F(LanguageFiles, BothLanguagesHoldTheSameIds) {
    EXPECT_EQ(Ids(m_english), Ids(m_french));
}

// One list of the texts asked for: the shown texts, the ids the code names
// (constants and literal lookups) and the layouts' lighting mode names.
TEST_F(LanguageFiles, EveryTextAskedForIsInEveryLanguage) {
    std::map<int, std::string> asked;
    for (int id : testenv::ShownTextIds()) asked.emplace(id, "the shown texts");
    const std::map<int, std::string> code = CodeTextIds();
    // The scan finds what the code asks for (it must not match nothing).
    ASSERT_FALSE(code.empty()) << "no text id found in the sources";
    asked.insert(code.begin(), code.end());

    KeyboardCatalogue catalogue;
    catalogue.SetDataRoot(CString::FromUtf8(testenv::DataRoot()));
    ASSERT_TRUE(catalogue.ReadDeviceCatalogue());
    for (const KeyboardEntry& entry : catalogue.KeyboardList()) {
        ASSERT_TRUE(catalogue.LoadLayout(entry.deviceType));
        for (const LightModeInfo& info : catalogue.Definition().lightModes)
            asked.emplace(std::stoi(info.name.ToUtf8()), "layouts/" + entry.layoutName.ToUtf8() + ".xml");
    }
    for (const testenv::LanguageFile* file : {&m_english, &m_french}) {
        for (const auto& [id, where] : asked)
            EXPECT_TRUE(file->texts.count(id))
                << file->name << " lacks text " << id << " (asked for by " << where << ")";
    }
}

// Profile and macro names are shown with the stored prefix replaced by these
// words, which only works if they are exactly the words stored at first run.
TEST_F(LanguageFiles, BaseWordsOfGeneratedNames) {
    EXPECT_EQ(m_english.texts[65], "Profile");
    EXPECT_EQ(m_french.texts[65], "Profil");
    EXPECT_EQ(m_english.texts[331], "Macro");
    EXPECT_EQ(m_french.texts[331], "Macro");
}

TEST_F(LanguageFiles, FrenchTypography) {
    for (const auto& [id, text] : m_french.texts) {
        for (const char* mark : {" :", " ?", " !", " ;"}) {
            EXPECT_EQ(text.find(mark), std::string::npos)
                << "text " << id << ": a plain space before '" << mark[1] << "' should be a no-break space";
        }
        for (const char* mark : {":", "?", "!", ";"}) {
            const size_t at = text.find(mark);
            if (at != std::string::npos) {
                ASSERT_GE(at, 2u) << "text " << id;
                EXPECT_EQ(text.compare(at - 2, 2, "\xC2\xA0"), 0)
                    << "text " << id << ": no no-break space before '" << mark << "'";
            }
        }
        EXPECT_EQ(text.find('\''), std::string::npos) << "text " << id << ": use the typographic apostrophe";
    }
}

}  // namespace
