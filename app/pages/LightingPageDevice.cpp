// LightingPage: the worker's side. The reload seeds the profile's rows and
// hands the page's refresh to the UI thread; the lighting write, the custom
// colour upload and the area select read the store when they start.
#include <any>

#include "app/EventLog.h"
#include "app/KeyboardDlg.h"
#include "app/pages/LightingPage.h"
#include "device/DeviceReports.h"
#include "device/commands/FirstFamilyCommands.h"
#include "device/commands/SecondFamilyCommands.h"
#include "store/DataStore.h"

using device::commands::CommandContext;
using device::commands::FirstFamilyCommands;
using device::commands::SecondFamilyCommands;

std::vector<CommandRow> LightingPage::CommandRows() {
    return {
        {DC_WRITE_LIGHT, true, [this](DeviceCommand& c) { ApplyLightMode(c); }},
        {DC_WRITE_CUSTOM_LIGHT, true, [this](DeviceCommand& c) { WriteCustomColours(c); }},
        {DC_SELECT_CUSTOM_AREA, true, [this](DeviceCommand& c) { SelectCustomArea(c); }},
    };
}

void LightingPage::Reload() {
    // The rows are seeded for the profile the page shows, on the UI thread.
    m_dlg.PostUi([this] {
        ReloadLighting();
        LoadMusicLayer();
    });
}

void LightingPage::ApplyLightMode(DeviceCommand& command) {
    // Read before the row, so the row written is at least this new.
    const long generation = m_rowGeneration.load();
    CommandContext context;
    // The profile active now: a profile switch since the command was queued
    // has written its own rows.
    const int active = m_dlg.Store().GetActiveProfile();
    context.profile = active > 0 ? active : command.profile;
    bool ok = false;
    if (device::IsSecondFamily(command.deviceType)) {
        ok = SecondFamilyCommands(m_dlg.Manager(), m_dlg.Store(), &m_dlg.CancelFlag()).SetLightMode(context);
    } else {
        // After a mode pick the board gets the mode, then the row's
        // brightness, colour and speed in the parameter form.
        const bool parameters = m_modeParameters.exchange(true);
        FirstFamilyCommands commands(m_dlg.Manager(), m_dlg.Store(), nullptr, &m_dlg.CancelFlag());
        context.modeParameters = parameters;
        ok = commands.SetLightModeFirst(context);
        if (ok && !parameters) ok = commands.SetLightModeFirst(context);
    }
    eventlog::Write(ok ? "light-written" : "light-write-failed", context.profile);
    if (ok) eventlog::Write("light-row-written", generation);
}

void LightingPage::WriteCustomColours(DeviceCommand& command) {
    const KeyboardDefinition definition = m_dlg.Catalogue().Definition();
    CommandContext context;
    context.profile = command.profile;
    context.definition = &definition;
    const bool ok = FirstFamilyCommands(m_dlg.Manager(), m_dlg.Store(), nullptr, &m_dlg.CancelFlag())
                        .WriteCustomColoursFirst(context);
    eventlog::Write(ok ? "custom-colours-written" : "custom-colours-write-failed");
}

void LightingPage::SelectCustomArea(DeviceCommand& command) {
    const int* area = std::any_cast<int>(&command.data);
    if (!area) return;
    CommandContext context;
    context.profile = command.profile;
    context.optionIndex = *area;
    FirstFamilyCommands(m_dlg.Manager(), m_dlg.Store(), nullptr, &m_dlg.CancelFlag())
        .SelectCustomArea(context, command.deviceType);
}
