/*
 * Handles the four import and export buttons. Each picks a file through FileDialog, passes it with
 * the DataStore to ProfileExchange or MacroExchange, and updates the window through IExchangeHost.
 * The return value only says whether a file was chosen: failures after that are reported to the
 * user, and the method still returns true.
 */
#include "exchange/ExchangeFiles.h"

#include <filesystem>
#include <system_error>

#include "exchange/ExchangeSupport.h"
#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"

namespace {

constexpr const char16_t* kXmlPattern = u"*.xml";

// The UTF-8 text goes through u8string, so the path is read as UTF-8. The error_code overload
// makes a missing or unreadable path give false instead of throwing.
bool IsExistingFile(const CString& path) {
    const std::string utf8 = path.ToUtf8();
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())), error);
}

}  // namespace

FileDialogFilter ExchangeFiles::ExportProfileFilter() {
    return {u"Profile (*.xml)", kXmlPattern};
}
FileDialogFilter ExchangeFiles::ImportProfileFilter() {
    return {u"Custom Key (*.xml)", kXmlPattern};
}
FileDialogFilter ExchangeFiles::ExportMacroFilter() {
    return {u"Macro (*.xml)", kXmlPattern};
}
FileDialogFilter ExchangeFiles::ImportMacroFilter() {
    return {u"Macros (*.xml)", kXmlPattern};
}

bool ExchangeFiles::ChooseSavePath(const FileDialogFilter& filter, CString& path) {
    // An empty path counts as a cancel. Otherwise "keys" becomes "keys.xml".
    if (!m_dialog.ChooseFileToSave(filter, path) || path.IsEmpty()) return false;
    path = exchange::WithXmlExtension(path);
    return true;
}

bool ExchangeFiles::ChooseExistingFile(const FileDialogFilter& filter, CString& path) {
    // The path must name a regular file at the moment it is checked, so a directory is rejected.
    return m_dialog.ChooseFileToOpen(filter, path) && !path.IsEmpty() && IsExistingFile(path);
}

bool ExchangeFiles::ExportProfile() {
    CString name;
    int profileId = 0;
    if (!m_host.SelectedProfile(name, profileId)) {
        m_host.ShowMessage(kNoProfileSelectedText, kExportProfileCaption);
        return false;
    }
    CString path;
    if (!ChooseSavePath(ExportProfileFilter(), path)) return false;
    CString cause;
    if (!ProfileExchange::WriteProfileFile(m_store, profileId, name, path, &cause))
        m_host.ReportWriteFailure(path, cause);
    return true;
}

bool ExchangeFiles::ImportProfile() {
    CString path;
    if (!ChooseExistingFile(ImportProfileFilter(), path)) return false;
    const ProfileExchange::ImportResult result = ProfileExchange::ReadProfileFile(m_store, path);
    // Nothing more when no profile was stored (and then no macro either): no
    // row with a dead id, no switch and no key-table write.
    if (result.profileId <= 0) {
        m_host.ReportImportFailure(path, result.failure);
        return true;
    }
    for (const auto& [name, macroId] : result.newMacros) m_host.AddMacroRow(name, macroId, true);
    m_host.AddProfileRow(result.profileName, result.profileId);
    m_store.SetActiveProfile(result.profileId);
    m_host.ShowImportedProfile(result.profileId);
    m_host.QueueKeyWrite();
    return true;
}

bool ExchangeFiles::ExportMacro() {
    int macroId = 0;
    if (!m_host.SelectedMacro(macroId)) {
        m_host.ShowMessage(kNoMacroSelectedText, kExportMacroCaption);
        return false;
    }
    CString path;
    if (!ChooseSavePath(ExportMacroFilter(), path)) return false;
    CString cause;
    if (!MacroExchange::WriteMacroFile(m_store, macroId, path, &cause)) m_host.ReportWriteFailure(path, cause);
    return true;
}

bool ExchangeFiles::ImportMacro() {
    CString path;
    if (!ChooseExistingFile(ImportMacroFilter(), path)) return false;
    CString name;
    CString failure;
    const int macroId = MacroExchange::ReadMacroFile(m_store, path, name, &failure);
    // A positive id means the macro was stored; its new row is added without being selected.
    if (macroId > 0)
        m_host.AddMacroRow(name, macroId, false);
    else
        m_host.ReportImportFailure(path, failure);
    return true;
}
