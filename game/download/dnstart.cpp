// The start-up download step, its two windows (the installer and the patch
// window), the install choice and the hand-over of a new program image.
#include "game/download/dnstart.h"

#include <memory>

#include "base/os/exe.h"
#include "base/os/exefile.h"
#include "base/os/ininstall.h"
#include "base/os/infolder.h"
#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/os/ospath.h"
#include "base/os/ospatch.h"
#include "base/os/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/dnsname.h"
#include "base/services/url.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "game/const/const.h"
#include "game/const/constmanifest.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "game/download/dnsign.h"
#include "game/download/dntrack.h"
#include "game/download/dnwindow.h"
#include "net/filecli/fcapi.h"

namespace {

constexpr uint32_t TEXT_TITLE = 52;  // the product name
constexpr uint32_t TEXT_OK = 55;
constexpr int W = DOWNLOAD_WINDOW_WIDTH;
constexpr int H = DOWNLOAD_WINDOW_HEIGHT;
constexpr uint32_t BACKGROUND = 0xFF101418;
constexpr uint32_t TEXT_COLOUR = 0xFFE8E0C8;
constexpr uint32_t DIM_COLOUR = 0xFFB0A890;
constexpr uint32_t FOCUS_COLOUR = 0xFFFFD070;
constexpr uint32_t FRAME_COLOUR = 0xFF807860;
constexpr uint32_t BAR_COLOUR = 0xFFC8A040;
constexpr uint32_t BUTTON_FACE = 0xFF403828;
constexpr uint32_t MANIFEST_STARTUP = 0;
constexpr uint32_t PATTERN_TINT = 0x60000000;  // darkens the pattern under the texts

const OsRect BAR_RECT = {48, 208, W - 48, 232};
const OsRect BUTTON_LEFT = {W / 2 - 120, 300, W / 2 - 8, 326};
const OsRect BUTTON_RIGHT = {W / 2 + 8, 300, W / 2 + 120, 326};
const OsRect BUTTON_CENTRE = {W / 2 - 56, 300, W / 2 + 56, 326};

const DownloadStartHooks NO_HOOKS = {};
const DownloadStartHooks* s_hooks = &NO_HOOKS;
// Why the last DownloadApplyUpdate failed (a static text).
const char* s_dnstartRefusal = "";

uint32_t Now() {
    return DownloadGetTime();
}

int Pump(bool wait) {
    return s_hooks->pump ? s_hooks->pump(wait) : OsWindowPumpMessages(wait);
}

// The narrow form the alert toolkit draws.
void ToNarrow(const wchar_t* text, char* out, unsigned bytes) {
    StrToUtf8(out, text, bytes);
}

// The splash picture: its localised variant for the East Asian code-page
// classes.
const AlertPicture* Splash() {
    const int cls = OsGetCodePageClass();
    return AlertPictureGet(cls == 3 || cls == 6 ? ALERT_PICTURE_SPLASH_LOCAL : ALERT_PICTURE_SPLASH);
}

// Every page: the background, the pattern and the splash picture.
void AddFrame(AlertWindow* w) {
    AlertWindowAddControls(w, new CAlertFill(0, OsRect{0, 0, W, H}, BACKGROUND),
                           new CAlertPicture(0, OsRect{0, 128, W, H}, AlertPictureGet(ALERT_PICTURE_PATTERN), true),
                           new CAlertFill(0, OsRect{0, 128, W, H}, PATTERN_TINT),
                           new CAlertPicture(0, OsRect{0, 0, W, 128}, Splash()), nullptr);
}

void AddCaption(AlertWindow* w, const char* text) {
    AlertWindowAddControls(w,
                           new CAlertText(0, OsRect{16, 150, W - 16, 190},
                                          ALERT_STYLE_CENTRED | ALERT_STYLE_SIZE_18, TEXT_COLOUR, text),
                           nullptr);
}

void AddBar(AlertWindow* w, uint32_t id) {
    AlertWindowAddControls(
        w, new CAlertFrame(0, OsRect{BAR_RECT.left - 2, BAR_RECT.top - 2, BAR_RECT.right + 2, BAR_RECT.bottom + 2}, FRAME_COLOUR),
        new CAlertProgress(id, BAR_RECT, BAR_COLOUR), nullptr);
}

CAlertButton* Button(uint32_t id, const OsRect& rect, uint32_t flags, const char* text) {
    return new CAlertButton(id, rect, flags | ALERT_CTL_ACTIVATES | ALERT_CTL_TAB_STOP | ALERT_CTL_HOVERS, 0,
                            BUTTON_FACE, TEXT_COLOUR, text);
}

// The alert that ends a start whose newer build was refused, with the
// reason.
void ShowUpdateRefused(uint32_t announced) {
    char text[512];
    const char* product = ConstTxtEmbGetText(TEXT_TITLE);
    StrPrintfA(text, sizeof(text),
               "Unable To Update\n\n%s cannot start: its servers offer a newer version (program file "
               "%u), and it could not be installed because %s. Please try again in a few minutes, or "
               "reinstall %s.",
               product, announced, s_dnstartRefusal, product);
    LogMsgA(LOG_WARNING, "Download step: the newer build %u is refused (%s); the program ends", announced,
            s_dnstartRefusal);
    AlertShow(text, URL_ID_NONE);
}

// An embedded text's first line as the caption, the rest below it, and
// "OK" under them.
void ShowFailurePage(AlertWindow* w, uint32_t textId, uint32_t okId) {
    AlertWindowClearControls(w);
    AddFrame(w);
    const char* text = ConstTxtEmbGetText(textId);
    const char* rest = text;
    while (*rest && *rest != '\n')
        ++rest;
    char caption[128];
    const unsigned captionBytes = (unsigned)(rest - text) + 1;
    StrCopyA(caption, text, captionBytes < sizeof(caption) ? captionBytes : sizeof(caption));
    while (*rest == '\n')
        ++rest;
    AddCaption(w, caption);
    AlertWindowAddControls(w,
                           new CAlertText(0, OsRect{32, 196, W - 32, 290}, ALERT_STYLE_WRAP, DIM_COLOUR, rest),
                           Button(okId, BUTTON_CENTRE, ALERT_CTL_DEFAULT, ConstTxtEmbGetText(TEXT_OK)), nullptr);
}

// ---- The windows.

class CStartWindow : public AlertWindow {
public:
    CStartWindow() : AlertWindow(ConstTxtEmbGetText(TEXT_TITLE), W, H, true) {}
    void OnClick(uint32_t id) override { m_click = id; }
    // The click since the last call, 0 when none.
    uint32_t TakeClick() {
        const uint32_t id = m_click;
        m_click = 0;
        return id;
    }
    uint32_t m_state = 0;

private:
    uint32_t m_click = 0;
};

struct Step {
    std::unique_ptr<CStartWindow> window;
    bool installer = false;
    wchar_t folder[PATH_CHARS] = {};
    bool registered = false;
    // Installer: when the page appeared, when the sweep began (0: not yet),
    // the bar shown.
    uint32_t pageTime = 0;
    uint32_t sweepTime = 0;
    bool sweeping = false;
    uint32_t bar = ~0u;
    // Patch window: the texts' change key and when they were written.
    uint32_t changeKey = 0;
    bool textsWritten = false;
    uint32_t textTime = 0;
};

Step s;

void CloseWindow() {
    if (!s.window)
        return;
    s.window.reset();
    DownloadTrackEnd();
}

// The light sweep over the splash: pixels whose channels all lie between
// DNSTART_SWEEP_LOW and DNSTART_SWEEP_HIGH (all but the darkest) gain up to DNSTART_SWEEP_ADD in
// every channel (ARGB words, compared channel by channel).
constexpr uint32_t DNSTART_SWEEP_LOW = 0xFF404040u;
constexpr uint32_t DNSTART_SWEEP_HIGH = 0xFFFFFFFFu;
constexpr uint32_t DNSTART_SWEEP_ADD = 0xFF505050u;

void ShowConnectingPage() {
    CStartWindow* w = s.window.get();
    AlertWindowClearControls(w);
    AddFrame(w);
    AlertWindowAddControls(w, new CAlertSweep(DN_INSTALLER_SWEEP, OsRect{0, 0, W, 128}, DNSTART_SWEEP_LOW, DNSTART_SWEEP_HIGH, DNSTART_SWEEP_ADD, 48),
                           nullptr);
    AddCaption(w, "Connecting to Brennick...");
    AddBar(w, DN_INSTALLER_BAR);
    s.pageTime = Now();
    s.sweeping = false;
    s.bar = ~0u;
}

void ShowLocationPage() {
    CStartWindow* w = s.window.get();
    AlertWindowClearControls(w);
    AddFrame(w);
    char folder[PATH_CHARS * 3];
    ToNarrow(s.folder, folder, sizeof(folder));
    AddCaption(w, "Install location");
    AlertWindowAddControls(
        w, new CAlertText(0, OsRect{32, 196, W - 32, 216}, 0, DIM_COLOUR, "Varnholt will be installed in this folder:"),
        new CAlertText(DN_INSTALLER_FOLDER, OsRect{32, 224, W - 32, 260}, ALERT_STYLE_WRAP, TEXT_COLOUR, folder),
        Button(DN_INSTALLER_CHANGE, BUTTON_LEFT, 0, "Change..."),
        Button(DN_INSTALLER_OK, BUTTON_RIGHT, ALERT_CTL_DEFAULT, ConstTxtEmbGetText(TEXT_OK)), nullptr);
    w->m_state = DN_INSTALLER_LOCATION;
}

void ShowDownloadPage(uint32_t state) {
    CStartWindow* w = s.window.get();
    AlertWindowClearControls(w);
    AddFrame(w);
    AddCaption(w, "Downloading...");
    AddBar(w, DN_INSTALLER_BAR);
    s.bar = ~0u;
    w->m_state = state;
}

void SetBar(uint32_t value) {
    if (value == s.bar)
        return;
    s.bar = value;
    AlertWindowSetControlValue(s.window.get(), DN_INSTALLER_BAR, &value, sizeof(value));
}

// The installer window's pass; 0 ends the step.
int InstallerTick(unsigned clientState) {
    CStartWindow* w = s.window.get();
    const uint32_t click = w->TakeClick();
    switch (w->m_state) {
    case DN_INSTALLER_START:
        ShowConnectingPage();
        w->m_state = DN_INSTALLER_CONNECTING;
        break;
    case DN_INSTALLER_CONNECTING: {
        if (clientState > FC_STATUS_DONE) {
            ShowFailurePage(w, DOWNLOAD_TEXT_CONNECT_FAILED, DN_INSTALLER_FAILURE_OK);
            w->m_state = DN_INSTALLER_CONNECT_FAILED;
            break;
        }
        const uint32_t now = Now();
        const bool connected = clientState == DOWNLOAD_CLIENT_RUNNING || clientState == DOWNLOAD_CLIENT_COMPLETE;
        if (connected && now - s.pageTime >= DOWNLOAD_SWEEP_AFTER_MS) {
            if (!s.sweeping) {
                s.sweeping = true;
                s.sweepTime = now;
            }
            SetBar(ALERT_PROGRESS_FULL);
            const uint32_t phase = (now - s.sweepTime) / 2;
            AlertWindowSetControlValue(w, DN_INSTALLER_SWEEP, &phase, sizeof(phase));
            if (now - s.sweepTime >= DOWNLOAD_NEXT_PAGE_MS) {
                if (s.registered)
                    ShowDownloadPage(DN_INSTALLER_PREPARE);
                else
                    ShowLocationPage();
            }
        } else {
            SetBar(DownloadConnectBar(now - s.pageTime));
        }
        break;
    }
    case DN_INSTALLER_LOCATION:
        if (click == DN_INSTALLER_CHANGE) {
            wchar_t folder[PATH_CHARS];
            StrCopy(folder, s.folder, PATH_CHARS);
            const bool chosen = s_hooks->folderChoose ? s_hooks->folderChoose(PATH_CHARS, folder)
                                                      : InFolderChoose(PATH_CHARS, folder);
            if (chosen) {
                StrCopy(s.folder, folder, PATH_CHARS);
                ShowLocationPage();
            }
        } else if (click == DN_INSTALLER_OK) {
            ShowDownloadPage(DN_INSTALLER_PREPARE);
        }
        break;
    case DN_INSTALLER_PREPARE: {
        const bool ready = s_hooks->folderCheck
                               ? s_hooks->folderCheck(PATH_CHARS, s.folder)
                               : InFolderCheck(w->GetHandle(), PATH_CHARS, s.folder);
        if (ready)
            ShowDownloadPage(DN_INSTALLER_DOWNLOADING);
        else
            ShowLocationPage();
        break;
    }
    case DN_INSTALLER_DOWNLOADING: {
        if (clientState > FC_STATUS_DONE) {
            ShowFailurePage(w, DOWNLOAD_TEXT_CONNECT_FAILED, DN_INSTALLER_FAILURE_OK);
            w->m_state = DN_INSTALLER_CONNECT_FAILED;
            break;
        }
        uint32_t key, percent, status, bytes, rate;
        int32_t files;
        DownloadGetProgress(&key, &percent, &status, &bytes, &rate, &files);
        SetBar(percent >= 100 ? ALERT_PROGRESS_FULL : percent * ALERT_PROGRESS_FULL / 100);
        break;
    }
    case DN_INSTALLER_CONNECT_FAILED:
    case DN_INSTALLER_INSTALL_FAILED:
        if (click == DN_INSTALLER_FAILURE_OK)
            w->m_state = DN_INSTALLER_CLOSED;
        break;
    default:
        break;
    }
    if (w->m_state == DN_INSTALLER_CLOSED)
        return 0;
    return Pump(w->m_state == DN_INSTALLER_LOCATION);
}

void ShowProgressPage() {
    CStartWindow* w = s.window.get();
    AlertWindowClearControls(w);
    AddFrame(w);
    AlertWindowAddControls(
        w, new CAlertText(DN_PATCH_STATUS, OsRect{16, 150, W - 16, 190}, ALERT_STYLE_CENTRED | ALERT_STYLE_SIZE_18,
                          TEXT_COLOUR, "Connecting to Brennick"),
        new CAlertText(DN_PATCH_FILES, OsRect{16, 250, W - 16, 274}, ALERT_STYLE_CENTRED, DIM_COLOUR, ""),
        new CAlertPercent(DN_PATCH_PERCENT, OsRect{48, 204, W - 48, 236}, ALERT_STYLE_BOLD, FRAME_COLOUR,
                          BAR_COLOUR, TEXT_COLOUR),
        nullptr);
    s.textsWritten = false;
}

void UpdatePatchTexts() {
    uint32_t key, percent, status, bytes, rate;
    int32_t files;
    DownloadGetProgress(&key, &percent, &status, &bytes, &rate, &files);
    const uint32_t now = Now();
    if (s.textsWritten && key == s.changeKey)
        return;
    if (s.textsWritten && percent < 100 && now - s.textTime < DOWNLOAD_TEXT_INTERVAL_MS)
        return;
    s.textsWritten = true;
    s.changeKey = key;
    s.textTime = now;
    CStartWindow* w = s.window.get();
    AlertWindowSetControlValue(w, DN_PATCH_PERCENT, &percent, sizeof(percent));
    DownloadFigures figures = {key, percent, status, bytes, rate, files};
    wchar_t wide[128];
    char text[384];
    DownloadFormatStatus(figures, wide, 128);
    ToNarrow(wide, text, sizeof(text));
    AlertWindowSetControlText(w, DN_PATCH_STATUS, text);
    DownloadFormatFilesRemaining(files, wide, 128);
    ToNarrow(wide, text, sizeof(text));
    AlertWindowSetControlText(w, DN_PATCH_FILES, text);
}

int PatchTick(unsigned clientState) {
    CStartWindow* w = s.window.get();
    const uint32_t click = w->TakeClick();
    switch (w->m_state) {
    case DN_PATCH_START:
        ShowProgressPage();
        w->m_state = DN_PATCH_PROGRESS;
        break;
    case DN_PATCH_PROGRESS:
        UpdatePatchTexts();
        if (clientState > FC_STATUS_DONE) {
            ShowFailurePage(w, DOWNLOAD_TEXT_CONNECT_FAILED, DN_PATCH_FAILURE_OK);
            w->m_state = DN_PATCH_CONNECT_FAILED;
        }
        break;
    case DN_PATCH_CONNECT_FAILED:
        if (click == DN_PATCH_FAILURE_OK)
            w->m_state = DN_PATCH_CLOSED;
        break;
    default:
        break;
    }
    if (w->m_state == DN_PATCH_CLOSED)
        return 0;
    return Pump(false);
}

// Creates the window when missing, then gives it its pass. 0 ends the step.
int Tick(unsigned clientState) {
    if (!s.window) {
        s.window.reset(new CStartWindow());
        DownloadTrackSetState(false, false);
    }
    if (s_hooks->pass)
        s_hooks->pass(s.window.get(), s.installer, s.window->m_state);
    if (!s.window->GetHandle())
        return 0;  // the player closed it
    return s.installer ? InstallerTick(clientState) : PatchTick(clientState);
}

bool MayApply() {
    if (!s.window)
        return false;
    const uint32_t ready = s.installer ? uint32_t(DN_INSTALLER_DOWNLOADING) : uint32_t(DN_PATCH_PROGRESS);
    return s.window->m_state == ready;
}

// The default base domains lie under ".invalid" (RFC 6761), which never
// resolves: such a build has no file servers to ask.
bool ServersConfigured() {
    if (s_hooks->serversConfigured)
        return s_hooks->serversConfigured();
    wchar_t name[DNS_BASE_CHARS + 16];
    const unsigned chars = DnsNameBuild(DNS_BASE_NETWORK, L"File", 1, 1, DNS_BASE_CHARS + 16, name, 0);
    const wchar_t suffix[] = L".invalid";
    const unsigned suffixChars = sizeof(suffix) / sizeof(suffix[0]) - 1;
    return !(chars >= suffixChars && StrCmpI(name + chars - suffixChars, suffix) == 0);
}

uint32_t ProbeWrite(const wchar_t* path) {
    if (s_hooks->probeWrite)
        return s_hooks->probeWrite(path);
    uint32_t error = 0;
    ExeFile* file = FileOpen(path, [](ExeFile*, uint32_t, FileNotifyView*, uint32_t*) { return 0; },
                             &error, FILE_OPEN_FLAG_WRITE, 0, 0, nullptr, nullptr);
    if (!file)
        return error ? error : FILE_ERROR_BAD_PATH;
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    return 0;
}

bool CheckElevation() {
    return s_hooks->checkElevation ? s_hooks->checkElevation() : InCheckElevation();
}

// Whether the program's folder can take the update file: ".tmp", and once
// more ".000" while the first is busy. False: the program must end.
bool ProbeProgramFolder() {
    wchar_t program[PATH_CHARS], path[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    for (const wchar_t* ext : {L".tmp", L".000"}) {
        PathSetExtension(path, program, ext, PATH_CHARS);
        const uint32_t error = ProbeWrite(path);
        if (error == FILE_ERROR_ACCESS) {
            LogMsg(LOG_WARNING, L"Download step: %s cannot be written; elevation needed", path);
            return CheckElevation();
        }
        if (error != FILE_ERROR_IN_USE)
            break;
    }
    return true;
}

bool ReadProgramFile(uint32_t fileId, std::vector<uint8_t>* bytes) {
    if (s_hooks->readProgramFile)
        return s_hooks->readProgramFile(fileId, bytes);
    HArchive archive = DownloadArchiveGetHandle();
    if (!archive)
        return false;
    HFile file = ArchiveOpenFile(archive, fileId, 0, FILE_OPEN_READ);
    if (!file)
        return false;
    unsigned size = 0;
    const void* data = FileHandleLock(file, &size);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes->assign(p, p + size);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return size != 0;
}

}  // namespace

uint32_t DownloadConnectBar(uint32_t elapsedMs) {
    uint32_t t = elapsedMs;
    uint32_t i = 0;
    if (t * 4096u >= 4000u) {
        uint32_t w = 4000;
        do {
            t = t - (w >> 12);
            w = w + (w >> 10);
            ++i;
        } while (i != 4096 && t * 4096u / w != 0);
    }
    return i;
}

void DownloadStartSetTestHooks(const DownloadStartHooks* hooks) {
    s_hooks = hooks ? hooks : &NO_HOOKS;
}

AlertWindow* DownloadStartGetWindow() {
    return s.window.get();
}

bool DownloadStartIsInstaller() {
    return s.installer;
}

uint32_t DownloadStartGetState() {
    return s.window ? s.window->m_state : 0;
}

const wchar_t* DownloadStartGetFolder() {
    return s.folder;
}

bool DownloadApplyUpdate(uint32_t programFileId, bool launch) {
    std::vector<uint8_t> bytes;
    s_dnstartRefusal = "it could not be handed over";
    if (!ReadProgramFile(programFileId, &bytes)) {
        LogMsgA(LOG_WARNING, "Download step: program file %u is not in the archive", programFileId);
        s_dnstartRefusal = "it is not in the data archive";
        return false;
    }
    uint32_t imageBytes = 0;
    uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES];
    if (!DownloadVerifyProgram(bytes.data(), uint32_t(bytes.size()), programFileId, &imageBytes, digest,
                               &s_dnstartRefusal))
        return false;
    LogMsgA(LOG_WARNING, "Download step: program file %u verified (%u bytes of image, signed)", programFileId,
            imageBytes);
    wchar_t target[PATH_CHARS], name[PATH_CHARS];
    if (s.installer) {
        StrPrintf(name, PATH_CHARS, L"%s.exe", ProgramGetShortName());
        PathCombine(target, s.folder, name, PATH_CHARS);
        const bool ok = s_hooks->install ? s_hooks->install(bytes.data(), imageBytes, digest, target, launch)
                                         : InInstall(bytes.data(), imageBytes, digest, target, launch);
        if (!ok)
            LogMsg(LOG_WARNING, L"Download step: unable to install into %s", target);
        return ok;
    }
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    PathSetExtension(target, program, L".exe", PATH_CHARS);
    const bool launched = s_hooks->patchLaunch
                              ? s_hooks->patchLaunch(bytes.data(), imageBytes, digest, target, launch)
                              : OsPatchLaunch(bytes.data(), imageBytes, digest, target, launch);
    if (launched)
        LogMsg(LOG_WARNING, L"Download step: the new build goes in place of %s; this one ends", target);
    return launched;
}

uint32_t DownloadStart(uint32_t installMode, uint32_t image, uint32_t updateOrRepair, uint32_t reserved,
                       uint32_t fqdn) {
    ASSERT(PropIsInteractive());
    if (!DownloadIsEnabled())
        return 1;
    LogMsgA(LOG_DIAGNOSTIC, "Download step (install mode %u, image %u, update %u, fqdn %u)", installMode,
            image, updateOrRepair, fqdn);
    if (!DownloadStartFileClient(fqdn ? (uint32_t)DNS_NAME_FULLY_QUALIFIED : 0u))
        return 0;
    if (!ServersConfigured()) {
        LogMsgA(LOG_WARNING, "Download step: this build names no file servers; play goes on with the local archive");
        return 1;
    }
    CloseWindow();
    s = Step();
    s.installer = installMode != 0;
    if (s.installer) {
        if (!CheckElevation())
            return 0;
        wchar_t installed[PATH_CHARS];
        s.registered = InGetInstallPath(PATH_CHARS, installed);
        InGetDefaultInstallFolder(PATH_CHARS, s.folder);
    }

    enum { CHECK, PROGRAM, APPLY, CONTENT, MANIFEST, DONE, FAILED } e = CHECK;
    uint32_t announced = 0;
    uint32_t request = 0;
    bool requested = false;
    for (;;) {
        unsigned clientState = 0;
        switch (e) {
        case CHECK: {
            DownloadPollArchiveQuiet();
            FcProgress progress = {};
            const unsigned overall = DownloadGetClientState(&progress);
            clientState = s_hooks->programFileId ? s_hooks->programFileId(&announced)
                                                 : FcGetProgramFileId(&announced);
            if (overall >= FC_STATUS_DONE && clientState < FC_STATUS_DONE)
                clientState = s_hooks->programFileId ? s_hooks->programFileId(&announced)
                                                     : FcGetProgramFileId(&announced);
            if (clientState > FC_STATUS_DONE) {
                e = FAILED;
            } else if (clientState == FC_STATUS_DONE) {
                const bool newer = announced != ProgramGetFileId();
                if (newer && !ProbeProgramFolder()) {
                    CloseWindow();
                    return 0;
                }
                if (!s.installer && !newer) {
                    LogMsgA(LOG_DIAGNOSTIC, "Download step: this build is the current one (program file %u)",
                            announced);
                    e = CONTENT;
                } else {
                    LogMsgA(LOG_DIAGNOSTIC, "Download step: fetching program file %u", announced);
                    request = s_hooks->requestProgramFile ? s_hooks->requestProgramFile() : FcRequestProgramFile();
                    e = PROGRAM;
                }
            }
            break;
        }
        case PROGRAM: {
            const unsigned status = DownloadGetRequestStatus(request);
            clientState = FC_STATUS_DONE;
            if (status == FC_STATUS_DONE)
                e = APPLY;
            else if (status > FC_STATUS_DONE)
                e = FAILED;
            break;
        }
        case CONTENT:
            clientState = FC_STATUS_DONE;
            if (updateOrRepair || s.installer) {
                CloseWindow();
                const bool filled = s_hooks->fillFromDiscs ? s_hooks->fillFromDiscs() : DownloadFillFromDiscs();
                if (!filled)
                    return 0;
            }
            e = MANIFEST;
            break;
        case MANIFEST: {
            clientState = FC_STATUS_DONE;
            if (!requested) {
                uint32_t count = 0;
                const uint32_t* ids = ConstManifestGet(MANIFEST_STARTUP, &count);
                const int32_t r = DownloadRequestFiles(
                    count, ids, DOWNLOAD_FLAG_HIGH_PRIORITY | (image ? DOWNLOAD_FLAG_ALL_FILES : 0u));
                requested = true;
                if (r <= 0) {
                    LogMsgA(LOG_WARNING, "Download step: the start-up manifest could not be requested");
                    e = FAILED;
                    break;
                }
                request = uint32_t(r);
            }
            const unsigned status = DownloadGetRequestStatus(request);
            if (status == FC_STATUS_DONE)
                e = DONE;
            else if (status > FC_STATUS_DONE)
                e = FAILED;
            break;
        }
        default:
            break;
        }
        if (e == FAILED)
            clientState = DOWNLOAD_CLIENT_CONNECT_FAILURE;
        else if (e != CHECK && clientState == 0)
            clientState = FC_STATUS_DONE;

        if (!Tick(clientState)) {
            CloseWindow();
            return 0;
        }
        if (e == APPLY && MayApply()) {
            const bool applied = DownloadApplyUpdate(announced, reserved != 0);
            if (applied || !s.installer) {
                CloseWindow();
                // This build cannot go on against servers that offer
                // another: the player learns why it ends.
                if (!applied)
                    ShowUpdateRefused(announced);
                return 0;
            }
            ShowFailurePage(s.window.get(), DOWNLOAD_TEXT_INSTALL_FAILED, DN_INSTALLER_FAILURE_OK);
            s.window->m_state = DN_INSTALLER_INSTALL_FAILED;
            e = FAILED;
            continue;
        }
        if (e == DONE) {
            // An image download ends the program; play keeps the window
            // until the start-up closes it.
            if (image) {
                CloseWindow();
                return 0;
            }
            s.window->Redraw();
            return 1;
        }
        if (s_hooks->sleep)
            s_hooks->sleep(DOWNLOAD_STEP_PASS_MS);
        else
            ThreadSleep(DOWNLOAD_STEP_PASS_MS);
    }
}

void DownloadCloseSplash() {
    CloseWindow();
}

// ---- The install choice.

namespace {

class CChoiceWindow : public AlertWindow {
public:
    CChoiceWindow() : AlertWindow(ConstTxtEmbGetText(TEXT_TITLE), W, H, true) {}
    void OnClick(uint32_t id) override {
        if (id >= DN_CHOICE_RUN && id <= DN_CHOICE_UNINSTALL) {
            m_choice = id - 1;
            Destroy();
        }
    }
    uint32_t m_choice = DN_SPLASH_CANCEL;
};

}  // namespace

uint32_t DownloadInstallChoice(const wchar_t* installPath, uint32_t uninstall, uint32_t flags) {
    (void)flags;
    CChoiceWindow w;
    AddFrame(&w);
    char path[PATH_CHARS * 3];
    ToNarrow(installPath ? installPath : L"", path, sizeof(path));
    AlertWindowAddControls(
        &w, new CAlertText(0, OsRect{32, 140, W - 32, 160}, 0, TEXT_COLOUR, "Varnholt is currently installed at this location:"),
        new CAlertText(0, OsRect{48, 162, W - 32, 196}, ALERT_STYLE_WRAP, DIM_COLOUR, path), nullptr);
    int top = 206;
    const uint32_t optionFlags = ALERT_CTL_ACTIVATES | ALERT_CTL_TAB_STOP | ALERT_CTL_HOVERS;
    if (!uninstall) {
        AlertWindowAddControls(&w,
                               new CAlertOption(DN_CHOICE_RUN, OsRect{48, top, W - 32, top + 22}, optionFlags, 0,
                                                TEXT_COLOUR, FOCUS_COLOUR, "> Run Varnholt from its current location"),
                               nullptr);
        top += 26;
    }
    AlertWindowAddControls(
        &w, new CAlertText(0, OsRect{32, top, W - 32, top + 22}, 0, TEXT_COLOUR, "What would you like to do?"),
        new CAlertOption(DN_CHOICE_REINSTALL, OsRect{48, top + 26, W - 32, top + 48}, optionFlags, 0, TEXT_COLOUR,
                         FOCUS_COLOUR, "> Reinstall Varnholt to its current location"),
        new CAlertOption(DN_CHOICE_UNINSTALL, OsRect{48, top + 52, W - 32, top + 74}, optionFlags, 0, TEXT_COLOUR,
                         FOCUS_COLOUR, "> Uninstall Varnholt"),
        nullptr);
    w.Redraw();
    if (s_hooks->choiceOpened)
        s_hooks->choiceOpened(&w);
    while (w.GetHandle() && Pump(true)) {
    }
    LogMsgA(LOG_DIAGNOSTIC, "Install choice: %u", w.m_choice);
    return w.m_choice;
}
