#include "app/pages/HomePage.h"

#include "app/KeyboardDlg.h"
#include "app/dialogs/DialogParts.h"
#include "device/IDeviceStateView.h"
#include "ui/control/MButton.h"
#include "ui/control/MTabLayout.h"

namespace {
constexpr int kStatusFontSize = 20;
constexpr ARGB kStatusColour = 0xFF00FFFF;
constexpr unsigned kAlignCentre = 1;
constexpr int kColumnWidth = 360;
constexpr int kRowHeight = 36;
constexpr ARGB kAbsentColour = 0xFF808080;
constexpr ARGB kPresentColour = 0xFFFFFFFF;
constexpr ARGB kNoPermissionColour = 0xFFFF8040;
}  // namespace

void HomePage::InitUI(MTabLayout& container) {
    m_container = &container;
    m_status = dlgparts::MakeText(m_dlg, &container, kStatusId, CRect(), dlgparts::Text(m_statusText));
    if (m_status) {
        m_status->SetFont(nullptr, kStatusFontSize);
        m_status->SetTextColor(kStatusColour);
        m_status->SetAlignment(kAlignCentre);
    }
    m_version = dlgparts::MakeText(m_dlg, &container, kVersionId, CRect(), CString());
    m_info = dlgparts::MakeText(m_dlg, &container, kInfoId, CRect(), CString());
    if (m_info) m_info->SetAlignment(kAlignCentre);
}

void HomePage::UISize(const CRect& client) {
    m_client = client;
    const int w = client.Width();
    const int h = client.Height();
    const int x0 = (w - kColumnWidth) / 2;
    if (m_status) m_status->SetRect(CRect(x0, 280, x0 + 372, 318));
    if (m_version) m_version->SetRect(CRect(10, h - 40, 170, h - 5));
    if (m_info) m_info->SetRect(CRect(w / 2 - 350, h - 40, w / 2 + 350, h - 5));
    int top = 318 + 10;
    for (Row& row : m_rows) {
        if (row.button) row.button->SetRect(CRect(x0, top, x0 + 372, top + kRowHeight - 4));
        top += kRowHeight;
    }
}

std::vector<ControlRow> HomePage::ControlRows() {
    // Row 2: a keyboard chosen in the device selector.
    return {{2, kFirstDeviceRowId, kFirstDeviceRowId + kMaxDeviceRows - 1, CN_CLICKED, [this](const ControlEvent& e) {
                 const size_t index = e.ctrlId - kFirstDeviceRowId;
                 if (index >= m_rows.size()) return 0L;
                 return m_dlg.OnDeviceSelected(m_rows[index].deviceType);
             }}};
}

void HomePage::ReloadTexts() {
    SetStatusText(m_statusText);
}

void HomePage::SetStatusText(int textId) {
    m_statusText = textId;
    if (m_status) m_status->SetTitle(dlgparts::Text(textId).c_str());
}

void HomePage::SetDevices(const std::vector<std::pair<CString, int>>& devices) {
    if (!m_container) return;
    m_rows.clear();
    for (const auto& [name, type] : devices) {
        if (m_rows.size() >= kMaxDeviceRows) break;
        const auto id = kFirstDeviceRowId + static_cast<unsigned>(m_rows.size());
        Row row{name, type, device::kDeviceListAbsent, nullptr};
        row.button =
            dynamic_cast<MControlFont*>(dlgparts::Make(m_dlg, m_container, u"CTextButton", id, CRect(), name, false));
        m_rows.push_back(row);
        UpdateRow(m_rows.back());
    }
    if (!m_client.IsRectEmpty()) UISize(m_client);
}

void HomePage::ResetDeviceStates() {
    for (Row& row : m_rows) {
        row.state = device::kDeviceListAbsent;
        UpdateRow(row);
    }
}

void HomePage::SetDeviceState(int deviceType, int state) {
    for (Row& row : m_rows)
        if (row.deviceType == deviceType && row.state != device::kDeviceListPresent) {
            row.state = state;
            UpdateRow(row);
        }
}

void HomePage::UpdateRow(Row& row) {
    if (!row.button) return;
    row.button->SetTextColor(row.state == device::kDeviceListPresent        ? kPresentColour
                             : row.state == device::kDeviceListNoPermission ? kNoPermissionColour
                                                                            : kAbsentColour);
    // Only a present board can be chosen.
    row.button->SetEnabled(row.state == device::kDeviceListPresent ? 1 : 0);
}

void HomePage::SetVersionText(const CString& version) {
    if (m_version) m_version->SetTitle((CString(u"Ver: ") + version).c_str());
}

void HomePage::SetInfoText(const CString& info) {
    m_infoText = info;
    if (m_info) m_info->SetTitle(info.c_str());
}

void HomePage::SetProblemText(const CString& text) {
    if (m_info) m_info->SetTitle(text.IsEmpty() ? m_infoText.c_str() : text.c_str());
}
