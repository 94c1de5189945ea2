// The client shell's start-up and shut-down on the main thread, the create
// handler and the event handlers of the interactive context on the game
// thread.
#include "game/main/maincli.h"

#include <cstring>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/ininstall.h"
#include "base/os/osinput.h"
#include "base/os/ospath.h"
#include "base/os/ospatch.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/logdebug.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/dnsname.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapquery.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/cinematic/cinebind.h"
#include "game/cinematic/cineclient.h"
#include "game/composite/composite.h"
#include "game/const/const.h"
#include "game/download/download.h"
#include "game/download/dnsign.h"
#include "game/main/maincli_int.h"
#include "game/main/maininst.h"
#include "game/account/accountcli.h"
#include "game/char/charcli.h"
#include "game/comm/comm.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missiontransfer.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/uiapi.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/fcapi.h"

namespace {

// Embedded texts: the crash dialog's ten, the installer's fifteen.
constexpr uint32_t TEXT_CRASH_REPORT_FIRST = 42;
constexpr uint32_t TEXT_INSTALLER_FIRST = 27;
constexpr uint32_t FRAME_RATE_INACTIVE = 60;
// Territories the registry may record.
constexpr int32_t TERRITORY_LAST = 6;
// Sound profiles of the archive: the categories and the reverb
// environments.
constexpr uint32_t FILE_SOUND_CATEGORIES = 175192;
constexpr uint32_t FILE_SOUND_ENVIRONMENTS = 175191;

// The product's identifier for the install layer (Game Explorer, uninstall).
constexpr OsGuid PRODUCT_GUID = {0x5C1A7E42, 0x93D4, 0x4B0F,
                                 {0x8E, 0x21, 0x6A, 0x3C, 0x9F, 0x57, 0xD0, 0x14}};

const MainCliTestHooks NO_HOOKS = {};
const MainCliTestHooks* s_hooks = &NO_HOOKS;

// A reader that never reads: from its creation on, every message is kept for
// the crash log.
LogQueue* s_logQueue;
bool s_debugOutput;
uint32_t s_downloadsStarted;
// The game data (agents, composites) was loaded: what the quit must release.
uint32_t s_dataLoaded;
uint32_t s_active;
// The start record, kept for the UI for the whole run.
MainCliStartInfo s_startInfo;

void SetFrameRate(uint32_t fps) {
    if (s_hooks->frameRateAsked)
        s_hooks->frameRateAsked(fps);
    UiSetFrameRate(fps);
}

void SetActive(uint32_t active) {
    active = active != 0;
    if (s_active == active)
        return;
    s_active = active;
    SndSetAppActive(active != 0);
    SetFrameRate(active ? 0 : FRAME_RATE_INACTIVE);
}

void OnQuit(const EventHdr*, const void*) {
    PrefFlushLocal();
    // A start that ended in the download step loaded no game data and
    // started no UI.
    if (s_dataLoaded) {
        s_dataLoaded = 0;
        UiShutdown();
        AgentClear(1);
        GcApiShutdown();
        CompositeShutdown();
    }
    ModelShutdown();
    SndShutdown();
}

// Application activation counts only in full screen (mode 0); a window
// follows the focus events.
void OnActivate(const EventHdr* hdr, const void* data) {
    if (hdr->bytes < sizeof(uint32_t))
        return;
    // Without a device there is no full screen.
    if (!GrDeviceHasDefault() || GrDeviceGetMode(nullptr) != 0)
        return;
    uint32_t active;
    MemCopy(&active, data, sizeof(active));
    SetActive(active);
}

void OnActive(const EventHdr*, const void*) {
    SetActive(1);
}

void OnInactive(const EventHdr*, const void*) {
    SetActive(0);
}

// Every tick, so that a changed frame-rate preference or option counts at once.
void OnElapsed(const EventHdr*, const void*) {
    SetFrameRate(s_active ? 0 : FRAME_RATE_INACTIVE);
}

void ChooseSound() {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        SndSetDeviceKind(SND_DEVICE_NULL);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        SndSetDeviceKind(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        SndSetDeviceKind(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        SndSetParam(SND_KEY_ASIO, 1);
        SndSetDeviceKind(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        SndSetParam(SND_KEY_WINMM, 1);
        SndSetDeviceKind(SND_DEVICE_FMOD);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        SndSetParam(SND_KEY_FASTBUF, 1);
    }
}

}  // namespace

// The game connection closed: the clients of the game server forget the
// session. The cinematic client gives the camera, the map, the agent views
// and the downloads back.
void IMainCliOnGameMessage(const EventHdr* hdr, const void* data) {
    EventMessageHead head;
    if (hdr->bytes < sizeof(head))
        return;
    MemCopy(&head, data, sizeof(head));
    if (head.tag == 0 && head.code == GC_CODE_GAME_CLOSED)
        CineCliReset();
}

// The gadget table belongs to the map as the character client's state does:
// both go when the client leaves the map.
static void ResetCharacterClients() {
    CharCliContextReset();
    GadgetCliReset();
}

// The modules the mission client calls on a game connect and resets, in
// order, when the game connection closes.
const MissionModuleHooks s_missionModules = {
    GuildCliClear,
    GuildCliGetUpdateMark,
    GuildCliClearOwnGuild,
    nullptr,  // the account client has nothing to do on a connect
    AccountCliReset,
    CineCliReset,
    CommCliReset,
    PartyCliReset,
    ResetCharacterClients,
    ItemCliReset,
    GuildCliReset,
    TradeCliReset,
};

const MissionModuleHooks* IMainCliMissionModules() {
    return &s_missionModules;
}

namespace {

void WipePassword(MainCliStartInfo* info) {
    // Volatile: the record is not read again, and plain stores to it could
    // be dropped.
    volatile wchar_t* password = info->password;
    for (size_t i = 0; i < sizeof(info->password) / sizeof(info->password[0]); ++i)
        password[i] = 0;
}

void OnCreate(const EventHdr* hdr, const void* data) {
    // The start record follows the clock record.
    if (hdr->bytes >= sizeof(EventClockSet) + sizeof(MainCliStartInfo)) {
        MemCopy(&s_startInfo, (const uint8_t*)data + sizeof(EventClockSet), sizeof(s_startInfo));
        // The queued record's password goes once taken: the queue's block
        // is this event's own and is not read again.
        auto* queued = (MainCliStartInfo*)const_cast<uint8_t*>((const uint8_t*)data + sizeof(EventClockSet));
        WipePassword(queued);
    }

    EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
    EventRegisterHandler(EVENT_ACTIVATE, OnActivate, 0);
    EventRegisterHandler(EVENT_SET_FOCUS, OnActive, 0);
    EventRegisterHandler(EVENT_KILL_FOCUS, OnInactive, 0);
    EventRegisterHandler(EVENT_ELAPSED, OnElapsed, 0);
    EventRegisterHandler(EVENT_MESSAGE, IMainCliOnGameMessage, 0);
    CineCliUseProductHost();
    MissionCliSetModuleHooks(&s_missionModules);
    // The gadget client registers its messages and agent kinds as it is
    // linked in, and nothing in the shell calls it yet: naming it here keeps
    // it in the program.
    unsigned gadgetRows = 0;
    (void)GadgetCliGetRecvRows(&gadgetRows);
    EventSetFrameRateLimit(60);

    uint32_t first, second;
    IMainCliSeedWords(TimeGetCurrentFileTime(), &first, &second);
    RandomSeed(first, second);

    TextSetStringCount(CONST_TEXT_STRING_COUNT, ConstTextGetEncryptedBits());
    ModelSetKeepUnusedFiles(1);
    if (EventIsPlayback())
        ModelSetForceFullDetail(1);

    // The registry is outside input: a territory the client does not know is
    // replaced by the preference's.
    const int32_t territory = s_hooks->getTerritory ? s_hooks->getTerritory() : InGetTerritory();
    if (territory < 0 || territory > TERRITORY_LAST) {
        const uint32_t preferred = PrefGetValue(PREF_VALUE_TERRITORY);
        LogMsgA(LOG_WARNING, "Territory %d in the registry is not valid; set to %u", territory,
                preferred);
        if (s_hooks->setTerritory)
            s_hooks->setTerritory(preferred);
        else
            InSetTerritory(preferred);
    }

    const uint32_t updateOrRepair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR);
    if (!DownloadStart(!MainInstIsInstalled(), ParamGetFlag(PARAM_FLAG_IMAGE), updateOrRepair, 0,
                       ParamGetFlag(PARAM_FLAG_FQDN))) {
        EventRequestExit();
        return;
    }
    if (s_hooks->loadCompositeData)
        s_hooks->loadCompositeData();
    else
        CompositeLoadData();
    s_dataLoaded = 1;
    if (!GcApiInit(FcGetClientPort())) {
        EventRequestExit();
        return;
    }
    // A UI that cannot start has posted the quit event itself.
    if (!UiInitialize(s_logQueue, &s_startInfo))
        return;
    // The UI keeps its own copy of the password until the login screen
    // has it.
    memset(s_startInfo.password, 0, sizeof(s_startInfo.password));
    UiSetReportSenderSink(MainCliSetReportSender);
    ChooseSound();
    wchar_t path[3];
    if (FileIdToPath(FILE_SOUND_CATEGORIES, path))
        SndLoadCategories(path);
    if (FileIdToPath(FILE_SOUND_ENVIRONMENTS, path))
        SndLoadEnvironments(path);
    SndInit(0);
    SndSetMapQueries(MapIsCreated, MapQuerySight);
    UiCreateRoot();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ModelSetImpostorsSuspended(1);
        ModelSetForceFullDetail(1);
    }
    DownloadCloseSplash();
}

void SetDataFolder(wchar_t* userData) {
    if (s_hooks->getUserDataPath)
        s_hooks->getUserDataPath(userData, PATH_CHARS);
    else
        InGetUserDataPath(userData, PATH_CHARS);
    if (!userData[0]) {
        // The program's folder stays the data folder.
        LogMsgA(LOG_WARNING, "No user data folder; the program's folder holds the user's files");
        return;
    }
    if (s_hooks->setDataDir)
        s_hooks->setDataDir(userData);
    else
        AppSetDataDir(userData);
}

bool AllModifiersDown() {
    if (s_hooks->modifiersDown)
        return s_hooks->modifiersDown();
    return OsKeyIsDownAsync(OS_KEY_ALT) && OsKeyIsDownAsync(OS_KEY_CTRL) && OsKeyIsDownAsync(OS_KEY_SHIFT);
}

// A setting of the installation: true when present and not empty.
bool ReadInstallSetting(const wchar_t* setting, unsigned chars, wchar_t* value) {
    const bool found = s_hooks->getSetting ? s_hooks->getSetting(setting, chars, value)
                                           : InGetSetting(setting, chars, value);
    return found && value[0];
}

}  // namespace

void IMainCliSetDomains() {
    static const struct {
        int base;
        const wchar_t* setting;
    } DOMAINS[] = {
        {DNS_BASE_NETWORK, L"NetworkDomain"},
        {DNS_BASE_PLATFORM, L"PlatformDomain"},
    };
    for (const auto& d : DOMAINS) {
        wchar_t value[DNS_BASE_CHARS + 1];
        if (!ReadInstallSetting(d.setting, DNS_BASE_CHARS + 1, value))
            continue;
        // Host names are ASCII: anything else is refused before it is narrowed.
        char narrow[DNS_BASE_CHARS + 1];
        bool ascii = true;
        unsigned i = 0;
        for (; value[i] && i < DNS_BASE_CHARS; ++i) {
            ascii = ascii && value[i] < 0x80;
            narrow[i] = (char)value[i];
        }
        narrow[i] = 0;
        if (!ascii || value[i] || !DnsNameSetBase(d.base, narrow)) {
            LogMsgA(LOG_WARNING, "The setting %S is not a valid host name; the default stays", d.setting);
            continue;
        }
        LogMsgA(LOG_WARNING, "Server names end in %s (setting %S)", narrow, d.setting);
    }
    // The account domains the login field adds to a name without '@', by
    // territory.
    static const struct {
        uint32_t territory;
        const wchar_t* setting;
    } SUFFIXES[] = {
        {1, L"AccountSuffixKR"}, {3, L"AccountSuffixTW"}, {4, L"AccountSuffixJP"},
        {5, L"AccountSuffixCN1"}, {6, L"AccountSuffixCN2"},
    };
    for (const auto& a : SUFFIXES) {
        wchar_t value[LOGIN_ACCOUNT_CHARS + 1];
        if (!ReadInstallSetting(a.setting, LOGIN_ACCOUNT_CHARS + 1, value))
            continue;
        if (!ActCtlLoginSetSuffix(a.territory, value)) {
            LogMsgA(LOG_WARNING, "The setting %S is not an account domain beginning with '@'; the default stays",
                    a.setting);
            continue;
        }
        LogMsgA(LOG_WARNING, "Account names of territory %u end in %S (setting %S)", a.territory, value, a.setting);
    }
}

void IMainCliSetProgramKey() {
    // 512 hex digits, with room for the line breaks of a pasted key.
    constexpr unsigned KEY_SETTING_CHARS = 1024;
    DownloadSetProgramKey(nullptr);
    const uint8_t* built = DownloadGetBuiltProgramKey();
    wchar_t value[KEY_SETTING_CHARS];
    if (ReadInstallSetting(L"ProgramKey", KEY_SETTING_CHARS, value)) {
        uint8_t modulus[DOWNLOAD_SIGN_MODULUS_BYTES];
        if (DownloadParseProgramKey(value, modulus) && DownloadSetProgramKey(modulus)) {
            LogMsgA(LOG_DIAGNOSTIC, "Program files are checked with the key of the setting ProgramKey");
            return;
        }
        LogMsgA(LOG_WARNING, "The setting ProgramKey is not a 2048-bit key in 512 hex digits; %s",
                built ? "the build's key stays" : "program files stay refused");
    }
    if (built && DownloadSetProgramKey(built))
        LogMsgA(LOG_DIAGNOSTIC, "Program files are checked with the build's key");
}

void MainCliSetInstallerTexts() {
    const char* texts[IN_STR_COUNT];
    for (uint32_t i = 0; i < IN_STR_COUNT; ++i)
        texts[i] = ConstTxtEmbGetText(TEXT_INSTALLER_FIRST + i);
    if (s_hooks->setInstallerTexts)
        s_hooks->setInstallerTexts(texts, PRODUCT_GUID);
    else
        InInitialize(texts, PRODUCT_GUID);
}

void MainCliSetLoginInfo(MainCliStartInfo* info) {
    ASSERT(info);
    MemZero(info, sizeof(*info));
    info->soundEax = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    info->soundOptimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);
    const wchar_t* email = ParamGetString(PARAM_STRING_EMAIL);
    if (!email[0])
        email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT_TEXT(email, "email");
    StrCopy(info->email, email, (unsigned)(sizeof(info->email) / sizeof(info->email[0])));
    info->safeStart = AllModifiersDown() ? 1 : 0;
    info->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    info->soundGlobalFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    info->soundHardware3d = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    StrCopy(info->password, ParamGetString(PARAM_STRING_PASSWORD),
            (unsigned)(sizeof(info->password) / sizeof(info->password[0])));
    const wchar_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    if (!character[0])
        character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    ASSERT_TEXT(character, "securityCharacterName");
    StrCopy(info->characterName, character,
            (unsigned)(sizeof(info->characterName) / sizeof(info->characterName[0])));
    info->reflections = PrefGetEnum(PREF_ENUM_REFLECTIONS);
    info->shadowQuality = PrefGetEnum(PREF_ENUM_SHADOW_QUALITY);
    info->terrainQuality = PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY);
    info->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    info->noLod = PrefGetFlag(PREF_FLAG_NO_LOD);
    info->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    info->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    info->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    info->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    info->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    info->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    info->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

void MainCliStartup() {
    PathSetCurrentToProgramDir();
    UrlSetLanguage(OsGetDefaultLanguage());
    for (uint32_t slot = 0; slot < ERR_REPORT_TEXT_SLOTS; ++slot)
        ErrSetReportText(slot, ConstTxtEmbGetText(TEXT_CRASH_REPORT_FIRST + slot));
    ErrSetReportSender({MainCliSendReport, MainCliThreadFinished, MainCliThreadKill});
    ErrEnableThreadDump();
    s_logQueue = LogQueueCreate(0);
    // The log as it happens, for a developer's debugger or a tool listening
    // for debug output.
    s_debugOutput = LogSinkAdd(LogDebugOutputSink);
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    ParamParseCommandLine();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventRequestExit();
        return;
    }

    MainCliSetInstallerTexts();
    IMainCliSetDomains();
    IMainCliSetProgramKey();
    wchar_t userData[PATH_CHARS];
    SetDataFolder(userData);
    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        wchar_t logPath[PATH_CHARS];
        PathCombine(logPath, userData, DIAG_LOG_FILE_NAME, PATH_CHARS);
        if (s_hooks->runDiagnostic)
            s_hooks->runDiagnostic(logPath);
        else
            DiagRun(logPath);
        EventRequestExit();
        return;
    }
    if (!MainInstCheck(0)) {
        EventRequestExit();
        return;
    }
    const wchar_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    if (authServer[0])
        GcApiSetAuthServer(authServer);
    s_downloadsStarted = 1;
    DownloadEnable(true);
    if (!DownloadSetupArchive()) {
        EventRequestExit();
        return;
    }
    PrefLoad();
    MainCliStartInfo info;
    MainCliSetLoginInfo(&info);
    EventContextCreate(OnCreate, sizeof(info), &info, nullptr);
    // The context's copy of the record is the one the login takes the
    // password from: neither this stack nor the option keeps it (the
    // command line lost it to the parse).
    WipePassword(&info);
    ParamWipeString(PARAM_STRING_PASSWORD);
}

void MainCliShutdown() {
    if (s_downloadsStarted) {
        s_downloadsStarted = 0;
        DownloadShutdown();
    }
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
    if (s_debugOutput) {
        LogSinkRemove(LogDebugOutputSink);
        s_debugOutput = false;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE)) {
        if (s_hooks->launchMediaCenter)
            s_hooks->launchMediaCenter();
        else
            OsLaunchMediaCenter();
    }
    // The re-run through the shell carries no password.
    wchar_t arguments[2048];
    ParamGetRerunArguments(arguments, 2048);
    if (s_hooks->runElevated)
        s_hooks->runElevated(arguments);
    else
        InRunElevatedWith(arguments);
}

void IMainCliSeedWords(uint64_t fileTime, uint32_t* first, uint32_t* second) {
    const uint32_t lo = (uint32_t)fileTime;
    const uint32_t hi = (uint32_t)(fileTime >> 32);
    const uint32_t a = ~hi ^ lo;
    const uint32_t b = ((hi << 22) | (lo >> 10)) ^ ~lo;
    const uint8_t bBytes[4] = {(uint8_t)b, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24)};
    const uint8_t aBytes[4] = {(uint8_t)a, (uint8_t)(a >> 8), (uint8_t)(a >> 16), (uint8_t)(a >> 24)};
    *first = HashBytes(HASH_BYTES_START, bBytes, 4);
    *second = HashBytes(HASH_BYTES_START, aBytes, 4);
}

LogQueue* IMainCliGetLogQueue() {
    return s_logQueue;
}

void IMainCliReset() {
    IMainInstReset();
    if (s_debugOutput) {
        LogSinkRemove(LogDebugOutputSink);
        s_debugOutput = false;
    }
    s_downloadsStarted = 0;
    s_dataLoaded = 0;
    s_active = 0;
    MemZero(&s_startInfo, sizeof(s_startInfo));
}

void MainCliSetTestHooks(const MainCliTestHooks* hooks) {
    s_hooks = hooks ? hooks : &NO_HOOKS;
}

const MainCliTestHooks& IMainCliHooks() {
    return *s_hooks;
}
