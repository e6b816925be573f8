// ProfileNames: the naming rules of the profile list: the shown text of a
// stored name, the next free generated name and the name filter; and the
// shown text of a stored macro name.
#pragma once

#include <vector>

#include "ui/base/CString.h"

namespace profilenames {

// The text the list shows for a stored name: default names made under the
// other interface language ("Profile 2" shown in French, "Profil 2" shown in
// English) read with the current language's word; anything else unchanged.
[[nodiscard]] CString DisplayName(const CString& stored, int languageId, const CString& baseWord);

// The same for a stored macro name, shared by every macro list: under
// English or French a name beginning with "Macro" reads with the language's
// macro word followed by the rest; other languages and names unchanged.
[[nodiscard]] CString MacroDisplayName(const CString& stored, int languageId, const CString& macroWord);

// The first "<base> <n>" (n from 1) that none of the texts equals exactly;
// the candidate for 1000 when all of 1 ... 1000 are taken.
[[nodiscard]] CString MakeUniqueName(const std::vector<CString>& texts, const CString& base);

// The product's name filter: fifteen lower-case substrings.
[[nodiscard]] const std::vector<CString>& BlockedWords();

// True when the name (in any letter case) contains a blocked word.
[[nodiscard]] bool CheckBlockedName(const CString& name, const std::vector<CString>& words = BlockedWords());

}  // namespace profilenames
