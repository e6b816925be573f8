/*
 * Turns stored profile and macro names into the text shown under the current language, finds the
 * next free numbered name, and tests names against a substring filter. All of these functions work
 * only on their arguments, except BlockedWords, which builds its list once on first call and
 * returns that same list afterwards.
 */
#include "app/pages/ProfileNames.h"

#include "app/Language.h"

namespace profilenames {
namespace {

constexpr int kMaxNumber = 1000;

bool StartsWith(const CString& text, const char16_t* prefix) {
    const std::u16string_view p(prefix);
    // substr(0, n) on a shorter text returns the whole text, so a text shorter than the prefix
    // compares unequal instead of failing.
    return text.view().substr(0, p.size()) == p;
}

}  // namespace

CString DisplayName(const CString& stored, int languageId, const CString& baseWord) {
    static constexpr const char16_t* kEnglishWord = u"Profile";  // 7 characters
    static constexpr const char16_t* kFrenchWord = u"Profil";    // 6 characters
    // Example: "Profile 2" under French with baseWord "Profil" keeps everything after the seven
    // characters of "Profile" and reads "Profil 2".
    if (languageId == kLanguageFrench && StartsWith(stored, kEnglishWord)) return baseWord + stored.Mid(7);
    // The check against the English word is needed because "Profile 2" also starts with "Profil";
    // without it an English name would lose six characters and read "Profile" + "e 2".
    if (languageId == kLanguageEnglish && !StartsWith(stored, kEnglishWord) && StartsWith(stored, kFrenchWord))
        return baseWord + stored.Mid(6);
    return stored;
}

CString MacroDisplayName(const CString& stored, int languageId, const CString& macroWord) {
    static constexpr const char16_t* kStoredWord = u"Macro";  // 5 characters
    // Without the language's word (a missing text) the name stays whole.
    if ((languageId == kLanguageEnglish || languageId == kLanguageFrench) && !macroWord.IsEmpty() &&
        StartsWith(stored, kStoredWord))
        return macroWord + stored.Mid(5);
    return stored;
}

CString MakeUniqueName(const std::vector<CString>& texts, const CString& base) {
    CString candidate;
    // Comparison is exact and case-sensitive. With texts {"Profile 1", "Profile 3"} and base
    // "Profile", n = 1 is taken and n = 2 is free, so the result is "Profile 2".
    for (int n = 1; n <= kMaxNumber; ++n) {
        candidate = CString::FormatUtf8("%s %d", base.ToUtf8().c_str(), n);
        bool taken = false;
        for (const CString& text : texts)
            if (text == candidate) {
                taken = true;
                break;
            }
        if (!taken) break;
    }
    return candidate;
}

const std::vector<CString>& BlockedWords() {
    // Abusive syllables and words in the scripts the product ships to: a
    // name with any of them is refused.
    static const std::vector<CString> words = {
        u"fuck",    u"shit",  u"bitch", u"cunt", u"nazi", u"merde", u"putain", u"salope",
        u"connard", u"encul", u"bite",  u"他妈", u"傻逼", u"操你",  u"婊子",
    };
    return words;
}

bool CheckBlockedName(const CString& name, const std::vector<CString>& words) {
    // Only the name is lowered, so a word matches only if it is itself lower case; empty words are
    // skipped because an empty substring is found in every name.
    CString lower = name;
    lower.MakeLower();
    for (const CString& word : words)
        if (!word.IsEmpty() && lower.Find(word.c_str()) >= 0) return true;
    return false;
}

}  // namespace profilenames
