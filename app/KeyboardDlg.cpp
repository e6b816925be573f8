// KeyboardDlg: life of the main window (construction, the OnInitDialog
// steps, Run, quitting), the frame and the tab column, the shell (tray,
// raise) and the closing rules. Dispatch: KeyboardDlgDispatch.cpp; worker:
// KeyboardWorker.cpp; device view and layouts: KeyboardDevice.cpp.
#include "app/KeyboardDlg.h"

#include <cstdlib>
#include <string>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/Language.h"
#include "app/TabColumn.h"
#include "app/dialogs/CUIMessageBox.h"
#include "app/dialogs/CloseWindowTipDlg.h"
#include "app/dialogs/DialogParts.h"
#include "app/dialogs/WaitDlg.h"
#include "app/pages/HomePage.h"
#include "app/pages/PageList.h"
#include "model/KeyboardPicture.h"
#include "ui/backend/Platform.h"
#include "ui/control/CArea.h"
#include "ui/control/CKeyboardTips.h"
#include "ui/control/MButton.h"
#include "ui/control/MComboBox.h"
#include "ui/control/MControlFont.h"
#include "ui/control/MTabLayout.h"
#include "ui/control/UpgradeButton.h"
#include "ui/core/Manager.h"
#include "ui/core/SkinPath.h"
#include "ui/core/UiThread.h"
#include "ui/window/MenuWnd.h"

namespace {

constexpr DWORD kMainStyle = 0x96000000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr unsigned kAnimationPeriodMs = 10;
constexpr char16_t kExitMode[] = u"exit_mode";
constexpr int kExitModeAsk = 0;
constexpr int kExitModeHide = 1;
constexpr int kExitModeQuit = 2;

// Frame control ids.
constexpr unsigned kBackgroundId = 30;
constexpr unsigned kBorderLeftId = 31;
constexpr unsigned kBorderTopId = 32;
constexpr unsigned kBorderRightId = 33;
constexpr unsigned kBorderBottomId = 34;
constexpr unsigned kPageAreaId = 35;
constexpr unsigned kCaptionBarId = 36;
constexpr unsigned kLogoId = 37;
constexpr unsigned kCaptionTextId = 38;
constexpr unsigned kPageTitleId = 39;
constexpr unsigned kPageIconId = 40;
constexpr unsigned kCloseId = 41;
constexpr unsigned kMinimiseId = 42;
constexpr unsigned kBatteryId = 46;
constexpr unsigned kConnectionIconId = 47;
constexpr unsigned kTabBackgroundId = 48;
constexpr int kCloseTipText = 171;
constexpr int kCloseQuitTipText = 172;
constexpr int kMinimiseTipText = 2;
constexpr int kTrayChooseText = 10;
constexpr int kTrayExitText = 11;
constexpr int kCaptionHeight = 50;
constexpr int kTabColumnRight = 79;
constexpr ARGB kBorderColour = 0xFF285055;
constexpr COLORREF kTabColumnColour = 0x1A130D;
constexpr unsigned kAlignCentre = 1;

// Texts of the start-up fault messages.
constexpr int kFaultTitleText = 900;
constexpr int kLanguageFaultText = 901;
constexpr int kSkinFaultText = 902;
constexpr int kLayoutFaultText = 903;
constexpr int kStoreFaultText = 904;

// The language file's text with "%s" replaced by detail; when the file has
// none, the English text.
CString FaultText(int id, const CString& detail) {
    static const char16_t* const kEnglish[] = {
        u"Tastra cannot run as it should",
        u"The language file cannot be read: %s",
        u"A picture of the interface is missing: %s",
        u"The keyboard layout cannot be read: %s",
        u"The keyboard's settings could not be opened as they were: %s",
    };
    CString text = LoadLanguageString(kDialogSection, id);
    if (text.IsEmpty()) text = kEnglish[id - kFaultTitleText];
    std::u16string s = text.c_str();
    const auto at = s.find(u"%s");
    if (at != std::u16string::npos) s.replace(at, 2, detail.c_str());
    return CString(s.c_str());
}

}  // namespace

KeyboardDlg::KeyboardDlg(ControllerServices services) : m_services(std::move(services)), m_catalogue(this) {
    if (!m_services.dataFolder.IsEmpty()) m_catalogue.SetDataFolder(m_services.dataFolder);
    m_detection =
        std::make_unique<device::DeviceDetection>(*m_services.manager, m_modes, *this, *this, *this,
                                                  [this](std::function<void()> task) { PostUi(std::move(task)); });
    m_events = std::make_unique<device::DeviceEvents>(m_modes, *this, m_services.manager);
    m_updater = std::make_unique<updater::Updater>(*this, nullptr);
    m_pages = MakePages(*this);
}

KeyboardDlg::~KeyboardDlg() {
    *m_alive = false;
    StopWorker();
    if (m_services.monitor) m_services.monitor->Stop();
    m_events.reset();
    RemoveTrayIcon();
}

CString KeyboardDlg::Text(int id) {
    return dlgparts::Text(id);
}

CString KeyboardDlg::FormatText(int id, const CString& detail) {
    std::u16string s = Text(id).c_str();
    const auto at = s.find(u"%s");
    if (at == std::u16string::npos) return CString((s + u" " + detail.c_str()).c_str());
    s.replace(at, 2, detail.c_str());
    return CString(s.c_str());
}

void KeyboardDlg::PostUi(std::function<void()> fn) {
    std::weak_ptr<bool> alive = m_alive;
    RunOnUiThread([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    });
}

// --- life ---

int KeyboardDlg::Run() {
    const CRect rc(0, 0, kWidth, kHeight);
    if (!Create(nullptr, Manager::GetDeviceName().c_str(), kMainStyle, 0, rc)) return 1;
    CenterWindow();
    ShowModal(SW_SHOW);
    // The loop also ends when the display server goes away, with the window
    // never destroyed: the animation timer (a thread of its own that reads
    // the controls) stops before anything of the window is torn down.
    GetPaintManager().KillMTimer();
    m_animations = 0;
    m_animationTimer = 0;
    if (!m_quitting) Quit();
    DestroyWindow();
    *m_alive = false;
    // A session that ended under the program is not a clean exit.
    if (Platform::DisplayLost()) m_exitCode = 1;
    return m_exitCode;
}

int KeyboardDlg::OnInitDialog() {
    // Builds the controls (InitUI) and places them.
    MDialog::OnInitDialog();
    // The music refresh interval and the audio capture come with the
    // lighting page, which runs the capture only while a music mode shows.
    SetUpShell();
    // The device description: the catalogue, then the start layout (which
    // opens its store).
    if (!m_catalogue.ReadDeviceCatalogue())
        m_startupProblems.push_back(FaultText(kLayoutFaultText, CString::FromUtf8(skin::DataFile(u"config.xml"))));
    m_modes.Load(m_catalogue.ModeList());
    if (HomePage* home = dynamic_cast<HomePage*>(FindPage(0))) home->SetDevices(m_devices);
    if (m_services.monitor)
        m_services.monitor->Start([this](const hotplug::Event& e) {
            if (m_events) m_events->OnHotplug(e);
        });
    // The animation timer runs only while a control animates (AnimationStarted),
    // so an idle window does not wake every 10 ms.
    StartWorker();
    // The start-up update check (DC_STARTUP) is queued once the first frame
    // is on screen: it waits on the network, seconds on a slow line, and
    // loads the HTTP and TLS libraries, neither of which the window should
    // wait for; the boards come first.
    PostDeviceCommand(DC_INITIAL_DETECT);
    ShowStartupProblems();
    return 1;
}

void KeyboardDlg::ShowStartupProblems() {
    if (LoadLanguageString(kDialogSection, kCloseTipText).IsEmpty())
        m_startupProblems.insert(m_startupProblems.begin(),
                                 FaultText(kLanguageFaultText, LanguageFilePath(g_languageId.load())));
    for (const char16_t* image : {u"btn_apply.png", u"main_sysbtn_close.png", u"pic_caption.png"}) {
        const std::string path = skin::SkinPath(image);
        if (std::FILE* f = std::fopen(path.c_str(), "rb"))
            std::fclose(f);
        else
            m_startupProblems.push_back(FaultText(kSkinFaultText, CString::FromUtf8(path)));
    }
    if (m_startupProblems.empty()) return;
    // Shown once the window is up, one box per fault.
    PostUi([this] {
        std::vector<CString> problems;
        problems.swap(m_startupProblems);
        for (const CString& text : problems) {
            eventlog::Write("fault-message");
            ShowMessageText(this, FaultText(kFaultTitleText, CString()), text);
            if (m_quitting) return;
        }
    });
}

void KeyboardDlg::OnPaint() {
    if (m_firstFrameAnnounced) return;
    m_firstFrameAnnounced = true;
    eventlog::Write("first-frame");
    PostDeviceCommand(DC_STARTUP);
}

void KeyboardDlg::AnimationStarted() {
    if (m_animations++ == 0) m_animationTimer = SetMTimer(kAnimationPeriodMs);
}

void KeyboardDlg::AnimationStopped() {
    if (m_animations == 0 || --m_animations > 0) return;
    KillMTimer(m_animationTimer);
    m_animationTimer = 0;
}

void KeyboardDlg::RequestQuit() {
    PostUi([this] { Quit(); });
}

void KeyboardDlg::RequestRaise() {
    PostUi([this] { Restore(); });
}

void KeyboardDlg::RequestReload() {
    PostUi([this] {
        eventlog::Write("reload-request");
        // The store may have changed under us: the layout's store is opened
        // again so the pages read what tastractl wrote.
        if (m_connected) PostDeviceCommand(DC_RELOAD);
    });
}

void KeyboardDlg::Restore() {
    // An open menu would end up beneath the raised window, still waiting for
    // its press; it closes as on a press elsewhere. The window's own boxes
    // (a prompt, the wait box) stay open and come up above it again.
    MenuWnd::CloseOpenMenus();
    ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOWNORMAL);
    BringToTop();
    for (const dlgparts::OpenPopup& popup : dlgparts::OpenPopups())
        if (popup.dialog->GetSafeHwnd()) popup.dialog->BringToTop();
    eventlog::Write("raised");
}

void KeyboardDlg::Quit() {
    if (m_quitting) return;
    m_quitting = true;
    eventlog::Write("quitting");
    StopWorker();
    if (m_services.monitor) m_services.monitor->Stop();
    RemoveTrayIcon();
    m_exitCode = 0;
    ClosePopups();
    DoClose();
}

void KeyboardDlg::CloseMainWindow() {
    if (m_quitting || m_closePromptOpen) return;
    int mode = ReadRegistryInt(kExitMode);
    if (mode == kExitModeAsk) {
        m_closePromptOpen = true;
        eventlog::Write("close-prompt");
        const int answer = ShowClosePrompt(this);
        m_closePromptOpen = false;
        eventlog::Write("close-prompt-closed", answer);
        UpdateCloseTooltip();
        // Dismissed (Escape, the window manager, a popup sweep): the close
        // is cancelled.
        if (m_quitting || answer != IDOK) return;
        mode = ReadRegistryInt(kExitMode);
    }
    if (mode == kExitModeHide) {
        // Without a tray host a hidden window could not be reached again.
        if (m_services.tray && m_services.tray->Available()) {
            ShowWindow(SW_HIDE);
            eventlog::Write("hidden");
        } else {
            OnMinimize();
            eventlog::Write("minimised");
        }
        return;
    }
    Quit();
}

int KeyboardDlg::OnClose() {
    CloseMainWindow();
    return 0;
}

int KeyboardDlg::OnLButtonDown(unsigned, CPoint pt) {
    (void)pt;
    // The press fell on the background or the caption: the paint manager
    // moves the borderless window from an empty spot.
    return 0;
}

// --- dialogs ---

int KeyboardDlg::ShowMessageBox(int titleId, int textId) {
    return ::ShowMessageBox(this, titleId, textId);
}

int KeyboardDlg::AskConfirm(int titleId, int textId) {
    return ::AskConfirm(this, titleId, textId);
}

void KeyboardDlg::ClosePopups() {
    for (const dlgparts::OpenPopup& popup : dlgparts::OpenPopups())
        if (popup.kind != dlgparts::PopupKind::Wait || m_quitting) popup.dialog->DoCancel();
    // The key and macro menus and the combos' lists are not modal: they
    // close as on a press elsewhere, choosing nothing.
    MenuWnd::CloseOpenMenus();
    MComboBox::CloseOpenDropDowns();
    CKeyboardTips::HideAll();
}

void KeyboardDlg::ReloadTexts() {
    // A page not made yet reads its texts when it is.
    for (const auto& page : m_pages)
        if (page->IsBuilt()) page->ReloadTexts();
    if (auto* title = dynamic_cast<MControlFont*>(GetControl(kPageTitleId)); title && m_curTab != 0)
        if (KeyboardPage* page = FindPage(m_curTab)) title->SetTitle(Text(page->TitleTextId()).c_str());
    if (m_tabs)
        for (const auto& page : m_pages) m_tabs->SetItemText(page->TabItem(), Text(page->TitleTextId()));
    if (auto* min = dynamic_cast<MControlFont*>(GetControl(kMinimiseId)))
        min->SetTooltip(Text(kMinimiseTipText).c_str());
    UpdateCloseTooltip();
    if (m_services.tray)
        m_services.tray->SetMenu(
            {{kTrayItemCloseBehaviour, Text(kTrayChooseText)}, {kTrayItemExit, Text(kTrayExitText)}});
}

// --- frame ---

void KeyboardDlg::InitUI(CRect client) {
    CreateFrame();
    BuildDispatchTables();
    UISize(client);
    m_frameMade = true;
    SelectTab(device::kTabNone);
    ShowTabControl(false);
}

void KeyboardDlg::CreateFrame() {
    auto picture = [&](unsigned id, const char16_t* image) {
        if (auto* p = dynamic_cast<MControlFont*>(CreateArea(u"MPicture", id, CRect(), u"")); p && image)
            p->SetImage(image, 1);
    };
    auto area = [&](unsigned id) {
        if (auto* a = dynamic_cast<CArea*>(CreateArea(u"CArea", id, CRect(), u""))) a->SetTransparent(0, 0, 0);
    };
    picture(kBackgroundId, nullptr);
    for (unsigned id : {kBorderLeftId, kBorderRightId, kBorderTopId, kBorderBottomId})
        if (auto* a = dynamic_cast<CArea*>(CreateArea(u"CArea", id, CRect(), u""))) a->SetFrame(1, kBorderColour);
    area(kPageAreaId);
    picture(kCaptionBarId, u"pic_caption.png");
    picture(kLogoId, u"logo\\logo.png");
    if (MControlFont* caption = dlgparts::MakeText(*this, nullptr, kCaptionTextId, CRect(), Manager::GetDeviceName()))
        caption->SetAlignment(kAlignCentre);
    dlgparts::MakeText(*this, nullptr, kPageTitleId, CRect(), CString());
    picture(kPageIconId, u"logo\\logo.png");
    if (MControl* battery = CreateArea(u"BatteryCtrl", kBatteryId, CRect(), u"")) battery->SetVisible(0);
    picture(kConnectionIconId, u"icon\\mode_usb.png");
    if (auto* close = dynamic_cast<MButton*>(CreateControl(u"CImageButton", kCloseId, CRect(), u""))) {
        close->SetImage(u"main_sysbtn_close.png", 4);
    }
    if (auto* min = dynamic_cast<MButton*>(CreateControl(u"CImageButton", kMinimiseId, CRect(), u""))) {
        min->SetImage(u"main_sysbtn_min.png", 4);
        min->SetTooltip(Text(kMinimiseTipText).c_str());
    }
    UpdateCloseTooltip();
    // The pages' containers, hidden until their tab is chosen. The home
    // page is what the window opens on; the others, when pages are made on
    // demand, get their controls (and decode their images) when first shown.
    for (const auto& page : m_pages) {
        auto* container = new MTabLayout(this, page->ContainerId(), CRect(), u"", 0);
        AddControl(container);
        if (!m_services.pagesOnDemand || page->TabItem() == 0) {
            page->InitUI(*container);
            page->MarkBuilt();
        }
    }
    // The tab column's background lies under its buttons, so it is made
    // among the controls, before them, and takes no input.
    if (auto* back = dynamic_cast<CArea*>(CreateControl(u"CArea", kTabBackgroundId, CRect(), u""))) {
        back->SetTransparent(0, 0, kTabColumnColour);
        back->SetRresponse(0);
    }
    m_tabs = std::make_unique<TabColumn>(*this);
    for (const auto& page : m_pages)
        m_tabs->AddItem(page->TabItem(), page->ContainerId(), Text(page->TitleTextId()), page->TabImage());
}

void KeyboardDlg::UISize(CRect client) {
    if (!GetControl(kCloseId)) return;
    const int w = client.Width();
    const int h = client.Height();
    auto place = [&](unsigned id, const CRect& rc) {
        if (MControl* c = GetControl(id)) c->SetRect(rc);
    };
    place(kBackgroundId, CRect(0, 0, w, h));
    place(kBorderLeftId, CRect(0, 0, 1, h));
    place(kBorderRightId, CRect(w - 1, 0, w, h));
    place(kBorderTopId, CRect(0, 0, w, 1));
    place(kBorderBottomId, CRect(0, h - 1, w, h));
    place(kCaptionBarId, CRect(1, 1, w - 1, kCaptionHeight));
    place(kLogoId, CRect(10, 10, 40, 40));
    place(kCaptionTextId, CRect(w / 2 - 150, 10, w / 2 + 150, 40));
    place(kPageIconId, CRect(90, 10, 120, 40));
    place(kPageTitleId, CRect(125, 10, 325, 40));
    place(kConnectionIconId, CRect(w - 190, 15, w - 160, 45));
    place(kBatteryId, CRect(w - 150, 15, w - 110, 45));
    place(kCloseId, CRect(w - 50, 20, w - 20, 50));
    place(kMinimiseId, CRect(w - 100, 20, w - 70, 50));
    m_client = client;
    for (const auto& page : m_pages) {
        place(page->ContainerId(), CRect(80, kCaptionHeight, w - 1, h - 1));
        if (page->IsBuilt()) page->UISize(client);
    }
    place(kTabBackgroundId, CRect(1, kCaptionHeight, 76, h - 1));
    if (m_tabs) m_tabs->Place(CRect(1, 60, kTabColumnRight, h - 10));
}

void KeyboardDlg::UpdateCloseTooltip() {
    if (auto* close = dynamic_cast<MControlFont*>(GetControl(kCloseId)))
        close->SetTooltip(
            Text(ReadRegistryInt(kExitMode) == kExitModeQuit ? kCloseQuitTipText : kCloseTipText).c_str());
}

KeyboardPage* KeyboardDlg::FindPage(int item) const {
    for (const auto& page : m_pages)
        if (page->TabItem() == item) return page.get();
    return nullptr;
}

KeyboardPage* KeyboardDlg::PageOfTab(int item) {
    KeyboardPage* page = FindPage(item);
    if (page) BuildPage(*page);
    return page;
}

void KeyboardDlg::BuildPage(KeyboardPage& page) {
    if (page.IsBuilt() || !m_frameMade) return;
    auto* container = dynamic_cast<MTabLayout*>(GetControl(page.ContainerId()));
    if (!container) return;
    page.InitUI(*container);
    page.MarkBuilt();
    page.UISize(m_client);
    FillPicture(page);
    // An update check that ended before the page was made marked no button.
    for (const auto& [id, status] : m_upgradeStatus)
        if (auto* button = dynamic_cast<UpgradeButton*>(GetControl(id))) button->SetUpgradeStatus(status);
    eventlog::Write("page-built", page.TabItem());
    // What the page shows of the store and the board comes through its
    // reload, as it would have at the last DC_RELOAD had it existed then;
    // without a board there is nothing to read.
    if (m_connected && (page.PageFlag() & m_pageFlags) != 0) {
        DeviceCommand command;
        command.id = DC_RELOAD;
        command.data = page.TabItem();
        PostDeviceCommand(std::move(command));
    }
    InvalidateRect(nullptr);
}

void KeyboardDlg::FillPicture(KeyboardPage& page) {
    // The layout loader filled the pictures that existed when it ran; a page
    // made later gets the loaded layout's picture and keys here.
    const KeyboardDefinition definition = m_catalogue.Definition();
    for (const int bit :
         {KeyboardDefinition::kPageKeys, KeyboardDefinition::kPageLight, KeyboardDefinition::kPageThird}) {
        KeyboardPicture* picture = page.Picture(bit);
        if (!picture) continue;
        picture->ClearItem();
        if ((definition.pageFlags & bit) == 0 || definition.pictureImage.IsEmpty()) continue;
        picture->SetRect(definition.pictureRect);
        picture->SetKeyboardImage(definition.pictureImage);
        picture->SetWidthAndHeight(definition.pictureRect.Width(), definition.pictureRect.Height());
        for (const KeyItem& key : definition.keys) picture->AddKeyItem(key);
    }
}

void KeyboardDlg::SwitchPage(int item) {
    m_curTab = item;
    KeyboardPage* page = PageOfTab(item);
    if (auto* title = dynamic_cast<MControlFont*>(GetControl(kPageTitleId)))
        title->SetTitle(page && item != 0 ? Text(page->TitleTextId()).c_str() : u"");
    if (page && page->HeaderIcon())
        if (auto* icon = dynamic_cast<MControlFont*>(GetControl(kPageIconId))) icon->SetImage(page->HeaderIcon(), 1);
    for (const auto& shown : m_pages)
        if (shown->IsBuilt()) shown->OnShown(shown.get() == page);
    eventlog::Write("tab", item);
    SaveScreenshot(item);
}

void KeyboardDlg::SaveScreenshot(int item) {
    // For demos and bug reports: TASTRA_SCREENSHOT_DIR receives the window's
    // drawing as tab-N.png each time a page is shown.
    const char* folder = std::getenv("TASTRA_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    const std::string path = std::string(folder) + "/tab-" + std::to_string(item) + ".png";
    PostUi([this, path] {
        UpdateWindow();
        if (Platform::SaveWindowPng(GetSafeHwnd(), path)) eventlog::Write("screenshot");
    });
}

// --- shell ---

void KeyboardDlg::SetUpShell() {
    SetIcon(CString(u"Tastra.png"));
    if (!m_services.tray) return;
    TraySetup setup;
    setup.appId = "tastra";
    setup.toolTip = Manager::GetDeviceName();
    setup.iconPath = skin::SkinPath(u"Tastra.png");
    setup.menu = {{kTrayItemCloseBehaviour, Text(kTrayChooseText)}, {kTrayItemExit, Text(kTrayExitText)}};
    // Both run on the tray's thread: hand them over.
    setup.onActivate = [this] { RequestRaise(); };
    setup.onMenuItem = [this](int id) { PostUi([this, id] { OnTrayMenu(id); }); };
    m_trayShown = m_services.tray->Show(std::move(setup));
}

void KeyboardDlg::OnTrayMenu(int id) {
    if (id == kTrayItemExit) {
        eventlog::Write("tray-exit");
        Quit();
        return;
    }
    if (id != kTrayItemCloseBehaviour || m_closePromptOpen) return;
    ClosePopups();
    m_closePromptOpen = true;
    ShowClosePrompt(this);
    m_closePromptOpen = false;
    UpdateCloseTooltip();
}

void KeyboardDlg::RemoveTrayIcon() {
    if (!m_trayShown || !m_services.tray) return;
    m_trayShown = false;
    m_services.tray->Remove();
}
