// The shipped language files: reading them with their form checked, and
// the one list of the texts the program shows.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testenv {

struct LanguageFile {
    std::string name;
    std::map<int, std::string> texts;  // id -> UTF-8 text
};

// The language files the program ships (data root's language/ folder).
inline const std::vector<std::string>& ShippedLanguageFiles() {
    static const std::vector<std::string> kFiles = {"1033.lan", "1036.lan"};
    return kFiles;
}

// Reads language/<name> of the data root, reporting every violation of
// the form the program's INI reader relies on as a test failure.
LanguageFile ReadLanguageFile(const std::string& name);

// Every text id the program shows: window, pages, dialogs, message boxes,
// tooltips, tips, the picker, the special functions, and the lighting
// page's labels, lists and mode names.
std::vector<int> ShownTextIds();

}  // namespace testenv
