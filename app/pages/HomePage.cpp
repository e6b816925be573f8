/*
 * Builds the home page's controls in its container, places them for the client rectangle and
 * updates them as the controller calls the setters. InitUI must run before any setter changes the
 * screen; until then each setter only stores its value (status id, help product and rules, info
 * text) or does nothing. The permission help depends on two stored values, the help product and
 * the status text id, so SetStatusText and SetPermissionHelp both re-apply it. SetProblemText
 * covers the info line for a while, and an empty text brings back the stored info.
 */
#include "app/pages/HomePage.h"

#include "app/KeyboardDlg.h"
#include "app/dialogs/DialogParts.h"
#include "device/IDeviceStateView.h"
#include "ui/control/CDeviceCtrl.h"
#include "ui/control/MTabLayout.h"
#include "ui/control/MText.h"

namespace {
constexpr int kStatusFontSize = 20;
constexpr ARGB kStatusColour = 0xFF00FFFF;
constexpr unsigned kAlignCentre = 1;
constexpr int kColumnWidth = 360;
}  // namespace

void HomePage::InitUI(MTabLayout& container) {
    m_container = &container;
    // Starts with the stored status id (61 until SetStatusText runs).
    m_status = dlgparts::MakeText(m_dlg, &container, kStatusId, CRect(), dlgparts::Text(m_statusText));
    if (m_status) {
        m_status->SetFont(nullptr, kStatusFontSize);
        m_status->SetTextColor(kStatusColour);
        m_status->SetAlignment(kAlignCentre);
    }
    m_selector = dynamic_cast<CDeviceCtrl*>(
        dlgparts::Make(m_dlg, &container, u"CDeviceCtrl", kSelectorId, CRect(), CString(), false));
    if (m_selector) m_selector->SetImage(u"img_device_state.png", 2);
    m_version = dlgparts::MakeText(m_dlg, &container, kVersionId, CRect(), CString());
    m_info = dlgparts::MakeText(m_dlg, &container, kInfoId, CRect(), CString());
    if (m_info) m_info->SetAlignment(kAlignCentre);
    m_permissionHelp = dlgparts::MakeText(m_dlg, &container, kPermissionHelpId, CRect(), CString());
    // MakeText returns a MControlFont, so multi-line is set only when the control is really an
    // MText.
    if (auto* help = dynamic_cast<MText*>(m_permissionHelp)) help->SetMultiLine(1);
    // Hidden until SetPermissionHelp decides to show it.
    if (m_permissionHelp) m_permissionHelp->SetVisible(0);
}

void HomePage::UISize(const CRect& client) {
    m_client = client;
    const int w = client.Width();
    const int h = client.Height();
    // Centres a kColumnWidth column: w = 1000 gives x0 = 320, so the status line spans 320 to 692.
    const int x0 = (w - kColumnWidth) / 2;
    if (m_status) m_status->SetRect(CRect(x0, 280, x0 + 372, 318));
    if (m_selector) m_selector->SetRect(CRect(x0, 318, x0 + 372, 580));
    // Inside the page's container, which starts right of the tab column.
    if (m_version) m_version->SetRect(CRect(90, h - 40, 250, h - 5));
    // A 700-wide line centred at the bottom: w = 1000 gives 150 to 850.
    if (m_info) m_info->SetRect(CRect(w / 2 - 350, h - 40, w / 2 + 350, h - 5));
    if (m_permissionHelp) m_permissionHelp->SetRect(CRect(w / 2 - 420, 340, w / 2 + 420, 480));
}

std::vector<ControlRow> HomePage::ControlRows() {
    // Row 2: a keyboard chosen in the device selector.
    return {{2, kSelectorId, kSelectorId, CN_PRESSED, [this](const ControlEvent&) {
                 // With no selector the event yields 0 and the device choice is never passed on.
                 return m_selector ? m_dlg.OnDeviceSelected(m_selector->GetCurDeviceType()) : 0L;
             }}};
}

void HomePage::ReloadTexts() {
    // Re-reading the status id in the new language also rebuilds the help text, through
    // SetStatusText.
    SetStatusText(m_statusText);
}

void HomePage::SetStatusText(int textId) {
    m_statusText = textId;
    if (m_status) m_status->SetTitle(dlgparts::Text(textId).c_str());
    // The help's visibility depends on the status id, so it is applied again with the stored
    // product and rules.
    SetPermissionHelp(m_helpProduct, m_helpRules);
}

CString HomePage::PermissionHelpText() const {
    if (m_helpProduct.IsEmpty()) return CString();
    // Text 906 with its %s replaced by the product name.
    CString found = dlgparts::Text(906);
    found.Replace(u"%s", m_helpProduct.c_str());
    // The rules take effect for boards plugged in after udev has read them.
    return found + u"\n" + dlgparts::Text(907) + u"\n\n    sudo install -m 644 " + m_helpRules +
           u" /etc/udev/rules.d/\n    sudo udevadm control --reload-rules && sudo udevadm trigger";
}

bool HomePage::PermissionHelpShown() const {
    return m_permissionHelp && m_permissionHelp->IsVisible();
}

void HomePage::SetPermissionHelp(const CString& product, const CString& rulesFile) {
    m_helpProduct = product;
    m_helpRules = rulesFile;
    if (!m_permissionHelp) return;
    // Shown only with a product and while the status is not 60 (a keyboard present).
    const bool show = !product.IsEmpty() && m_statusText != 60;
    m_permissionHelp->SetTitle(show ? PermissionHelpText().c_str() : u"");
    m_permissionHelp->SetVisible(show ? 1 : 0);
}

void HomePage::SetDevices(const std::vector<std::pair<CString, int>>& devices) {
    if (!m_selector) return;
    // Cleared first, so each call replaces the list instead of adding to it.
    m_selector->ClearList();
    for (const auto& [name, type] : devices) m_selector->AddDevice(name, 0, 0, type, false);
}

void HomePage::ResetDeviceStates() {
    if (m_selector) m_selector->ResetAllState();
}

void HomePage::SetDeviceState(int deviceType, int state) {
    if (!m_selector) return;
    // Present boards can be chosen; one that cannot be opened is listed.
    m_selector->SetDeviceState(deviceType, state == device::kDeviceListPresent        ? CDeviceCtrl::kStateConnected
                                           : state == device::kDeviceListNoPermission ? CDeviceCtrl::kStateKnown
                                                                                      : CDeviceCtrl::kStateNone);
}

void HomePage::SetVersionText(const CString& version) {
    if (m_version) m_version->SetTitle((CString(u"Ver: ") + version).c_str());
}

void HomePage::SetInfoText(const CString& info) {
    // Kept so that SetProblemText with an empty text can bring this line back.
    m_infoText = info;
    if (m_info) m_info->SetTitle(info.c_str());
}

void HomePage::SetProblemText(const CString& text) {
    // An empty problem text restores the last info text.
    if (m_info) m_info->SetTitle(text.IsEmpty() ? m_infoText.c_str() : text.c_str());
}
