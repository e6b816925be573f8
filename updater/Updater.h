// The update steps of the main controller: the software and firmware
// version checks, the package installs and the local firmware tool.
//
// Every step runs on the controller's worker thread and blocks it for the
// length of its transfers. The sources (urls, versions, the tool file) may be
// set from another thread when the data files are read again.
//
// Nothing is downloaded without the user's word: the checks only mark the
// upgrade buttons, and the install steps run only when a button queued them.
// The program ends only once an installer or tool was actually started (or
// the package's .deb handed to the desktop's software installer); a failed
// download, an error page, a package without a program for this system
// leave it running, and the step says why.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "ui/base/CString.h"
#include "updater/Downloader.h"
#include "updater/ProgressSink.h"
#include "updater/Unpack.h"
#include "updater/UpdaterHost.h"

namespace updater {

// How an install step ended.
enum class InstallOutcome {
    Started,         // the native installer or tool runs; the program ends
    PackageOpened,   // the package's .deb went to the desktop's installer; the program ends
    NoVersion,       // no published version was checked yet
    DownloadFailed,  // no package arrived (no network, error status, stalled, cut short)
    NotUnpacked,     // the package is no archive
    ForeignProgram,  // only a program for another system (a Windows installer): not run
    NoProgram,       // the package holds no program of the expected name
    StartFailed,     // the program is there but could not be started
    Cancelled,       // the download was cancelled (by the user, or the program quits)
};

struct InstallResult {
    InstallOutcome outcome = InstallOutcome::NoVersion;
    // Where the package was unpacked (ForeignProgram), with "/".
    CString folder;
    [[nodiscard]] bool Ended() const {
        return outcome == InstallOutcome::Started || outcome == InstallOutcome::PackageOpened;
    }
};

class Updater {
public:
    // `progress` receives the download progress (may be null).
    Updater(UpdaterHost& host, ProgressSink* progress, TransferLimits limits = {}, UnpackLimits unpackLimits = {});

    // The software web folder (ends where "version" is appended) and the
    // running program's version.
    void SetSoftwareSource(const CString& baseUrl, const CString& currentVersion);
    // The firmware web folder of the loaded model (empty when its layout has
    // none) and the name of its tool in the program's firmware folder.
    void SetFirmwareSource(const CString& baseUrl, const CString& toolFile);
    // Where packages are unpacked (default: the data folder's temp/) and the
    // folder holding firmware/ (default: the executable's folder).
    void SetFolders(const CString& tempFolder, const CString& programFolder);
    // The pause before the rescan after the local tool failed to start.
    void SetRescanDelay(std::chrono::milliseconds delay);

    // The sink of the download progress; set before the worker starts.
    void SetProgressSink(ProgressSink* progress) { m_progress = progress; }
    // A package download stops while *cancel is true (the program quits).
    void SetCancelFlag(const std::atomic<bool>* cancel) noexcept { m_downloader.SetCancelFlag(cancel); }
    // The user cancels the package download (any thread): the install step
    // stops its download promptly and ends Cancelled without handing
    // anything over. Reset before queueing the next install step.
    void CancelDownload() noexcept { m_downloader.Cancel(); }
    void ResetDownloadCancel() noexcept { m_downloader.ResetCancel(); }

    // Fetches the published software version; a newer one marks the software
    // upgrade button. A version that does not compare with ours (another
    // number of parts) is not taken for an update.
    void CheckSoftwareVersion();
    // Fetches the published firmware version (hexadecimal digits, as the
    // keyboard reports its own) and marks the firmware upgrade button when
    // the keyboard's is older.
    void CheckFirmwareVersion();
    // Download, unpack, hand over to the installer or tool, end the program.
    // Anything but Started or PackageOpened leaves the program running.
    InstallResult InstallSoftwareUpdate();
    InstallResult InstallFirmwareUpdate();
    // Starts the firmware tool shipped in the program's firmware folder with
    // the keyboard released; when it cannot start, rescans after a pause.
    void RunLocalFirmwareTool();

    [[nodiscard]] CString LatestSoftwareVersion() const;
    [[nodiscard]] CString LatestFirmwareVersion() const;

private:
    struct Sources {
        CString softwareBaseUrl;
        CString currentSoftwareVersion;
        CString latestSoftwareVersion;
        CString firmwareBaseUrl;
        CString firmwareToolFile;
        CString latestFirmwareVersion;
        CString tempFolder;
        CString programFolder;
        std::chrono::milliseconds rescanDelay{2000};
    };

    InstallResult InstallUpdate(UpdateKind kind);
    [[nodiscard]] Sources Snapshot() const;

    UpdaterHost& m_host;
    std::atomic<ProgressSink*> m_progress;
    Downloader m_downloader;
    UnpackLimits m_unpackLimits;
    mutable std::mutex m_mutex;  // guards m_sources
    Sources m_sources;
};

}  // namespace updater
