// The start-up download step on a test clock against a fake file client:
// its paths, the windows' pages and timing, the signed self-update and the
// installer, and the install choice with scripted clicks.
#include "game/download/dnstart.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/ininstall.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/oswindow.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "game/download/dnsign.h"
#include "game/download/dnwindow.h"
#include "testsupport/fakedownload.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/download/dnsign_vectors.inc"
#include "game/download/dnstart_vectors.inc"

// The id the tests treat as the running build's own. Announcing it sends the step on to the
// manifest, while SAMPLE_PROGRAM_ID, 381361 in the expected calls, is one higher and makes the
// step fetch a program file.
constexpr uint32_t OWN_ID = 381360;

// What the step's seams see and answer.
struct World {
    vhtest::FakeDownloadClient fc;
    // The seams' calls in the order they came. Tests compare the whole list, so a seam that starts
    // to log, or a step that calls in another order, changes their expectations.
    std::vector<std::wstring> calls;
    unsigned state = 3;  // the file client's state with the announced id
    uint32_t announced = OWN_ID;
    std::vector<uint8_t> programFile;
    // The write probe's answer for whatever path it is asked about. 0 lets the step go on, 4 leads
    // to the elevation check, and 5 leads to a second probe with another extension.
    uint32_t probeError = 0;
    bool elevated = true;
    bool installs = true;
    bool fills = true;
    std::wstring chosenFolder;
    bool folderOk = true;
    // Passes after which every request is done (0: never).
    unsigned doneAfter = 3;
    // Counted by the sleep seam. A test that runs the step again sets it back to 0, or the new
    // run's requests would be done at its first pass instead of its third.
    unsigned passes = 0;
    // Each pass with the window, after the step's own work.
    std::function<void(AlertWindow*, bool, uint32_t)> script;
    // Applied image and digest.
    std::vector<uint8_t> image;
    // Both are copies taken inside the seam, so a test can compare them after the step has
    // returned and its buffers are gone.
    std::vector<uint8_t> digest;
    std::wstring target;
    std::vector<std::pair<bool, uint32_t>> pages;  // (installer, state) as they changed
    std::vector<std::string> alerts;                // the texts of the alerts shown
};
// The seams are lambdas without captures, turned into plain function pointers, so they reach the
// fixture's World through this pointer. It is set before the hooks go in and cleared after they
// come out.
World* w;

// Alerts are recorded as text, so a test can check what the player was told and how often.
const AlertTestHooks DNSTART_ALERT_HOOKS = {
    [](const char* text, uint32_t) { w->alerts.push_back(text); },
    nullptr,
    nullptr,
    nullptr,
};

void Say(const std::wstring& call) {
    w->calls.push_back(call);
}

// Filled by position: the order of the lambdas must follow the order of the fields in
// DownloadStartHooks. Most seams log their call with Say and answer from World.
const DownloadStartHooks DNSTART_HOOKS = {
    [] { return true; },
    [](uint32_t* id) {
        *id = w->announced;
        // The id is written on each call whatever the state, so a test that plays "connected, id
        // not known yet" does it through the state alone.
        return w->state;
    },
    [] {
        Say(L"FcRequestProgramFile");
        // The number comes from the fake client's own counter, so the loop in the sleep seam marks
        // this request done together with the file requests.
        return w->fc.nextSequence++;
    },
    [](uint32_t ms) {
        // Sleeping moves the test clock and waits for nothing, so the times measured in the tests
        // are sums of the step's own sleeps.
        w->fc.now += ms;
        ++w->passes;
        // With doneAfter 3, the third sleep gives status 3 to each sequence from 100 up to the
        // last one handed out, and later sleeps do the same for newer requests. With 0 the
        // statuses stay as the test set them, which the failure and timing tests depend on.
        if (w->doneAfter && w->passes >= w->doneAfter)
            for (uint32_t sequence = 100; sequence < w->fc.nextSequence; ++sequence)
                w->fc.status[sequence] = 3;
    },
    [] {
        Say(L"InCheckElevation");
        return w->elevated;
    },
    [](const wchar_t* path) {
        // Just the extension is logged, because the folder of the running test program differs
        // from machine to machine.
        Say(std::wstring(L"Probe ") + PathGetExtension(path));
        return w->probeError;
    },
    [] {
        Say(L"DownloadFillFromDiscs");
        return w->fills;
    },
    [](uint32_t fileId, std::vector<uint8_t>* bytes) {
        Say(L"ReadProgramFile " + std::to_wstring(fileId));
        *bytes = w->programFile;
        // An empty programFile makes the read fail, which is how a test plays a file that is
        // missing from the archive.
        return !bytes->empty();
    },
    [](const void* image, uint32_t bytes, const uint8_t* sha256, const wchar_t* path, bool) {
        Say(L"OsPatchLaunch");
        w->image.assign((const uint8_t*)image, (const uint8_t*)image + bytes);
        // 32 bytes is the length of a SHA-256 digest.
        w->digest.assign(sha256, sha256 + 32);
        w->target = path;
        return true;
    },
    [](const void* image, uint32_t bytes, const uint8_t* sha256, const wchar_t* path, bool) {
        Say(L"InInstall");
        w->image.assign((const uint8_t*)image, (const uint8_t*)image + bytes);
        w->digest.assign(sha256, sha256 + 32);
        w->target = path;
        return w->installs;
    },
    [](unsigned chars, wchar_t* path) {
        Say(L"InFolderChoose");
        // The copy is bounded by the caller's buffer size. An empty chosenFolder answers false, as
        // a cancelled folder dialog would.
        StrCopy(path, w->chosenFolder.c_str(), chars);
        return !w->chosenFolder.empty();
    },
    [](unsigned, wchar_t* path) {
        Say(std::wstring(L"InFolderCheck ") + path);
        return w->folderOk;
    },
    [](bool) { return OsWindowPumpPending(); },
    [](AlertWindow* window, bool installer, uint32_t state) {
        // Consecutive passes on the same page give one entry, so the list reads as the sequence of
        // pages. Coming back to an earlier page gives a new entry.
        if (w->pages.empty() || w->pages.back() != std::make_pair(installer, state))
            w->pages.push_back({installer, state});
        // The script runs after the page is recorded, so a page on which it clicks at once still
        // appears in the list.
        if (w->script)
            w->script(window, installer, state);
    },
    nullptr,
};

// Finds a control of the page now shown by its id. Null means the page has no such control, and
// tests use that to check for a button's presence.
CAlertControl* Control(AlertWindow* window, uint32_t id) {
    for (unsigned i = 0; i < window->m_controls.Count(); ++i)
        if (window->m_controls[i]->m_id == id)
            return window->m_controls[i];
    return nullptr;
}

// A missing control and a control without text both give an empty string. A test that must tell
// them apart asks Control instead.
std::string Text(AlertWindow* window, uint32_t id) {
    CAlertControl* c = Control(window, id);
    return c && c->m_text ? c->m_text : "";
}

// The step's archive is a file of the test's own folder.
std::wstring s_dnstartArchivePath;
const DownloadArchiveHooks ARCHIVE = {
    [] { return true; },
    [](const char*, int* busy) {
        *busy = 0;
        return 0;
    },
    [](const wchar_t*, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        // The path the step asks for is ignored and the test's own file is opened, while flags,
        // error and progress pass through unchanged. The archive code itself is therefore the real
        // one.
        return ArchiveOpen(s_dnstartArchivePath.c_str(), flags, error, progress);
    },
    [] { return true; },
    [](const wchar_t*) { return true; },
    [](uint32_t) {},
    [](const char*) {},
};

// The entries after the first are null. The first is the name that ends the proposed folder, as in
// Program Files\Varnholt.
const char* const INSTALL_TEXTS[IN_STR_COUNT] = {"Varnholt"};
// A key of the real registry: Installer() deletes it, with everything below it, under both roots
// before an installer test runs.
const wchar_t INSTALL_KEY[] = L"Software\\Brennick\\Varnholt";

// Installs all the seams before each test and removes them afterwards. A test describes its case
// in m_world, runs the step through Start() and then reads back what m_world recorded.
class DownloadStep : public ::testing::Test {
protected:
    DownloadStep() : m_dir(L"vh_dnstart_test") {}
    void SetUp() override {
        w = &m_world;
        // The archive seam reads this global, so it must be set before the step opens the archive.
        s_dnstartArchivePath = m_dir.At(L"data.vha");
        DownloadArchiveSetTestHooks(&ARCHIVE);
        m_world.fc.running = false;
        m_world.fc.onCall = [](const std::wstring& call) {
            if (call.rfind(L"FcRequestFiles(", 0) == 0) {
                // The entry is taken from the end of the fake's request list, so this depends on
                // the fake recording a request before it reports the call. A request for 4711
                // files with options 2 is logged as "FcRequestFiles 4711 2".
                const auto& r = w->fc.requests.back();
                Say(L"FcRequestFiles " + std::to_wstring(r.ids.size()) + L" " + std::to_wstring(r.options));
            }
        };
        m_world.fc.Install();
        DownloadStartSetTestHooks(&DNSTART_HOOKS);
        AlertSetTestHooks(&DNSTART_ALERT_HOOKS);
    }
    // The installer's platform layer, with the running program's path and
    // no install recorded.
    void Installer(const std::wstring& running) {
        // Resets first, so an earlier test's installer state cannot reach this one, then
        // initializes, then puts the hooks in.
        InResetForTest();
        InInitialize(INSTALL_TEXTS, OsGuid{});
        m_running = running;
        // The hook holds a bare pointer into m_running. Both are members of the fixture, so the
        // pointer stays valid for the whole test, but m_running must not be assigned again after
        // this.
        m_installHooks.runningProgram = m_running.c_str();
        InSetTestHooks(&m_installHooks);
        // A recorded install could change the folder the installer proposes, so the key goes from
        // both the machine's and the user's root. A key that does not exist is no error here.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            RegDeleteTreeW(root, INSTALL_KEY);
        // Tells TearDown that the installer layer was set up and has to be reset; tests that run
        // the patch path leave it alone.
        m_installer = true;
    }
    void TearDown() override {
        if (m_installer)
            InResetForTest();
        // The window is closed while the seams are still in place. The pointer w is cleared last,
        // because the seams read through it.
        DownloadCloseSplash();
        DownloadStartSetTestHooks(nullptr);
        AlertSetTestHooks(nullptr);
        DownloadSetProgramKey(nullptr);
        DownloadShutdown();
        m_world.fc.Uninstall();
        DownloadArchiveSetTestHooks(nullptr);
        w = nullptr;
    }
    // Runs the whole step in one call. A result of 1 means the start-up goes on, and 0 means the
    // program ends.
    uint32_t Start(uint32_t install, uint32_t image = 0, uint32_t update = 0) {
        return DownloadStart(install, image, update, 0, 0);
    }
    World m_world;
    vhtest::TempDir m_dir;
    InTestHooks m_installHooks = {};
    std::wstring m_running;
    bool m_installer = false;
    std::string m_proposed;
};

using Pages = std::vector<std::pair<bool, uint32_t>>;
using Calls = std::vector<std::wstring>;

TEST_F(DownloadStep, TheCurrentProgramDownloadsTheStartupManifest) {
    EXPECT_EQ(Start(0), 1u);
    // The logged figures are the number of files requested and the request's options. The
    // announced id is the build's own, so no program file is probed for or requested.
    EXPECT_EQ(m_world.calls, (Calls{L"FcRequestFiles 4711 2"}));
    EXPECT_EQ(m_world.pages, (Pages{{false, DN_PATCH_START}, {false, DN_PATCH_PROGRESS}}));
    // The window stays until the start-up closes it.
    EXPECT_NE(DownloadStartGetWindow(), nullptr);
    DownloadCloseSplash();
    EXPECT_EQ(DownloadStartGetWindow(), nullptr);

    // image: every file of the manifest, and the program ends.
    m_world.calls.clear();
    m_world.passes = 0;
    EXPECT_EQ(Start(0, 1), 0u);
    // The options 66 are the earlier 2 with bit 64 added, which is what the image argument changes
    // in the request.
    EXPECT_EQ(m_world.calls, (Calls{L"FcRequestFiles 4711 66"}));
    EXPECT_EQ(DownloadStartGetWindow(), nullptr);

    // update: the disc fill comes first; a refused fill ends the program.
    m_world.calls.clear();
    m_world.passes = 0;
    EXPECT_EQ(Start(0, 0, 1), 1u);
    EXPECT_EQ(m_world.calls, (Calls{L"DownloadFillFromDiscs", L"FcRequestFiles 4711 2"}));
    m_world.calls.clear();
    m_world.fills = false;
    // The pass counter needs no reset here, since the refused fill ends the step before it makes a
    // request.
    EXPECT_EQ(Start(0, 0, 1), 0u);
    EXPECT_EQ(m_world.calls, (Calls{L"DownloadFillFromDiscs"}));
}

TEST_F(DownloadStep, NoServerShowsTheFailurePageUntilOk) {
    m_world.state = 4;
    unsigned okAt = 0;
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        if (state != DN_PATCH_CONNECT_FAILED)
            return;
        // Text 8's first line is the caption, the rest below it.
        EXPECT_NE(Control(window, DN_PATCH_FAILURE_OK), nullptr);
        // Clicking at the fifth pass instead of the first shows that the page stays up by itself.
        // The count would run on past 5 if the click did not end it.
        if (++okAt == 5)
            window->OnClick(DN_PATCH_FAILURE_OK);
    };
    EXPECT_EQ(Start(0), 0u);
    EXPECT_EQ(okAt, 5u) << "the page waits for its OK";
    EXPECT_EQ(m_world.pages, (Pages{{false, DN_PATCH_START},
                                    {false, DN_PATCH_PROGRESS},
                                    {false, DN_PATCH_CONNECT_FAILED}}));
    // With no server the step gives up before it requests anything.
    EXPECT_TRUE(m_world.calls.empty());

    // A manifest request that fails: the same page.
    m_world = World();
    m_world.fc.running = true;
    w = &m_world;
    // Assigning a new World replaced the fake client, so it is installed again. The handler that
    // SetUp gave the old one is gone, and this half checks the pages without a call list.
    m_world.fc.Install();
    m_world.doneAfter = 0;
    // Sequence 100 is the first request of a fresh client, and 5 plays its failure. The doneAfter
    // of 0 above keeps the sleep seam from overwriting it with 3.
    m_world.fc.status[100] = 5;
    m_world.script = [](AlertWindow* window, bool, uint32_t state) {
        if (state == DN_PATCH_CONNECT_FAILED)
            window->OnClick(DN_PATCH_FAILURE_OK);
    };
    EXPECT_EQ(Start(0), 0u);
    EXPECT_EQ(m_world.pages.back(), std::make_pair(false, uint32_t(DN_PATCH_CONNECT_FAILED)));
}

TEST_F(DownloadStep, ANewerProgramIsCheckedAndHandedToTheLauncher) {
    // The public key must be in place before the step runs; without one the program file is
    // refused, as a case of the next test shows.
    DownloadSetProgramKey(TEST_MODULUS);
    m_world.announced = SAMPLE_PROGRAM_ID;
    m_world.programFile.assign(SAMPLE_SIGNED, SAMPLE_SIGNED + sizeof(SAMPLE_SIGNED));
    EXPECT_EQ(Start(0), 0u);
    // The folder is probed for writing before the file is requested, so a folder that cannot be
    // written is found before the download. The launcher is called last, once the file has been
    // read and checked.
    EXPECT_EQ(m_world.calls, (Calls{L"Probe .tmp", L"FcRequestProgramFile",
                                    L"ReadProgramFile 381361", L"OsPatchLaunch"}));
    // The vector holds the image and then its signature record. The launcher gets the first
    // SAMPLE_IMAGE_BYTES without the record, and the digest it gets is bytes 8 to 39 of that
    // record, 32 in all.
    EXPECT_EQ(m_world.image, std::vector<uint8_t>(SAMPLE_SIGNED, SAMPLE_SIGNED + SAMPLE_IMAGE_BYTES));
    // The digest handed on is the signed one.
    EXPECT_EQ(m_world.digest,
              std::vector<uint8_t>(SAMPLE_SIGNED + SAMPLE_IMAGE_BYTES + 8, SAMPLE_SIGNED + SAMPLE_IMAGE_BYTES + 40));
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    // The new program goes to the path of the running one, so it replaces the program that fetched
    // it.
    EXPECT_EQ(m_world.target, std::wstring(program));
    EXPECT_EQ(DownloadStartGetWindow(), nullptr);
    EXPECT_TRUE(m_world.alerts.empty());
}

// Each case spoils one thing and leaves the rest good, so the reason given to the player shows
// which check refused the file.
TEST_F(DownloadStep, AProgramFileThatDoesNotCheckOutIsRefused) {
    const std::vector<uint8_t> good(SAMPLE_SIGNED, SAMPLE_SIGNED + sizeof(SAMPLE_SIGNED));
    std::vector<uint8_t> flipped = good;
    // Byte 17 lies in the image, not in the record, so it is the image's digest that no longer
    // matches.
    flipped[17] ^= 0x80;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t announced;
        bool key;
        const char* reason;  // what the player is told
    } cases[] = {
        {"a flipped byte", flipped, SAMPLE_PROGRAM_ID, true, "the image does not match its record"},
        {"another key", std::vector<uint8_t>(SAMPLE_OTHER_KEY, SAMPLE_OTHER_KEY + sizeof(SAMPLE_OTHER_KEY)),
         SAMPLE_PROGRAM_ID, true, "the signature does not check out"},
        {"a record naming another id", good, SAMPLE_PROGRAM_ID + 1, true, "it names another program file"},
        {"no record", std::vector<uint8_t>(SAMPLE_SIGNED, SAMPLE_SIGNED + SAMPLE_IMAGE_BYTES), SAMPLE_PROGRAM_ID,
         true, "no signature record"},
        {"no key in the build", good, SAMPLE_PROGRAM_ID, false, "this build has no key to check it with"},
        {"not in the archive", {}, SAMPLE_PROGRAM_ID, true, "it is not in the data archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadSetProgramKey(c.key ? TEST_MODULUS : nullptr);
        m_world.calls.clear();
        m_world.alerts.clear();
        // Without this reset the requests of the second and later cases would be done at their
        // first pass.
        m_world.passes = 0;
        m_world.announced = c.announced;
        m_world.programFile = c.file;
        // Created anew in each round, so the count below covers one case.
        vhtest::LogCapture log;
        EXPECT_EQ(Start(0), 0u);
        // Reading the file is the last call, so neither the launcher nor the installer was
        // reached.
        EXPECT_EQ(m_world.calls.back(), L"ReadProgramFile " + std::to_wstring(c.announced))
            << "nothing written or started";
        // A file that could not be read was not judged, so it brings no such warning, though the
        // player still gets an alert.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Program file refused: "), c.file.empty() ? 0u : 1u);
        // The player is told why before the program ends, once, with the
        // start-up window gone.
        EXPECT_EQ(DownloadStartGetWindow(), nullptr);
        ASSERT_EQ(m_world.alerts.size(), 1u);
        const std::string& alert = m_world.alerts[0];
        // A search with rfind from position 0 can match at the start alone, so this checks how the
        // text begins.
        EXPECT_EQ(alert.rfind("Unable To Update\n\n", 0), 0u) << alert;
        EXPECT_NE(alert.find("(program file " + std::to_string(c.announced) + ")"), std::string::npos) << alert;
        EXPECT_NE(alert.find(std::string("because ") + c.reason + "."), std::string::npos) << alert;
    }
}

TEST_F(DownloadStep, AProgramFolderThatNeedsElevation) {
    m_world.announced = SAMPLE_PROGRAM_ID;
    // Access denied: without elevation the program ends at once.
    m_world.probeError = 4;
    m_world.elevated = false;
    EXPECT_EQ(Start(0), 0u);
    // The elevation check follows the refused probe, and its answer of no ends the step before any
    // request.
    EXPECT_EQ(m_world.calls, (Calls{L"Probe .tmp", L"InCheckElevation"}));
    // A busy ".tmp": ".000" once more; another error stops probing.
    m_world.calls.clear();
    m_world.probeError = 5;
    m_world.doneAfter = 0;
    // The first run requested nothing, so the counter still stands at the number the next request
    // will get. The status is set in advance and the request fails as soon as it is looked at.
    m_world.fc.status[m_world.fc.nextSequence] = 4;  // the program file's request fails
    m_world.script = [](AlertWindow* window, bool, uint32_t state) {
        if (state == DN_PATCH_CONNECT_FAILED)
            window->OnClick(DN_PATCH_FAILURE_OK);
    };
    EXPECT_EQ(Start(0), 0u);
    // Both probes fail with 5, yet the file is still requested and elevation is not asked for.
    // That sets this error apart from 4 above.
    EXPECT_EQ(m_world.calls, (Calls{L"Probe .tmp", L"Probe .000", L"FcRequestProgramFile"}));
}

// Follows one install from connecting to the finished copy. The script acts as the player and
// reacts to the page it is shown, while the fake client's state decides when the program's id
// becomes known.
TEST_F(DownloadStep, TheInstallerLeadsThroughTheLocationPage) {
    DownloadSetProgramKey(TEST_MODULUS);
    m_world.programFile.assign(SAMPLE_SIGNED, SAMPLE_SIGNED + sizeof(SAMPLE_SIGNED));
    m_world.announced = SAMPLE_PROGRAM_ID;
    m_world.state = 2;  // connected; the id comes later
    m_world.chosenFolder = L"C:\\Games\\Elsewhere";
    Installer(m_dir.At(L"Vh.exe"));
    uint32_t connectingStart = 0, locationAt = 0;
    std::vector<uint32_t> bars;
    m_world.script = [&](AlertWindow* window, bool installer, uint32_t state) {
        EXPECT_TRUE(installer);
        if (state == DN_INSTALLER_CONNECTING) {
            // Zero stands for "not seen yet", so the time of the first connecting pass is kept and
            // later passes do not move it.
            if (!connectingStart)
                connectingStart = w->fc.now;
            if (CAlertControl* bar = Control(window, DN_INSTALLER_BAR))
                bars.push_back(static_cast<CAlertProgress*>(bar)->m_value);
        }
        if (state == DN_INSTALLER_LOCATION) {
            if (!locationAt) {
                locationAt = w->fc.now;
                // The first visit notes the proposed folder before anything changes it, lets the
                // id arrive and asks for another folder. The following visit finds the chosen
                // folder in the text and accepts it.
                m_proposed = Text(window, DN_INSTALLER_FOLDER);
                w->state = 3;
                window->OnClick(DN_INSTALLER_CHANGE);
            } else {
                EXPECT_EQ(Text(window, DN_INSTALLER_FOLDER), "C:\\Games\\Elsewhere");
                window->OnClick(DN_INSTALLER_OK);
            }
        }
    };
    EXPECT_EQ(Start(1), 0u);
    // An unregistered "Vh.exe" proposed its own folder.
    char own[PATH_CHARS * 3];
    // One UTF-16 unit becomes at most three UTF-8 bytes, so three times PATH_CHARS holds any path
    // of that length.
    StrToUtf8(own, m_dir.Path().c_str(), sizeof(own));
    EXPECT_EQ(m_proposed, std::string(own));
    // The sweep after 750 ms once connected, the next page 500 ms later.
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back(), ALERT_PROGRESS_FULL);
    // The two waits add up to 1250 ms, and the page may not come sooner. Each wait is noticed at a
    // pass of the loop, so the next line allows three passes more.
    EXPECT_GE(locationAt - connectingStart, DOWNLOAD_SWEEP_AFTER_MS + DOWNLOAD_NEXT_PAGE_MS);
    EXPECT_LE(locationAt - connectingStart, DOWNLOAD_SWEEP_AFTER_MS + DOWNLOAD_NEXT_PAGE_MS + 3 * DOWNLOAD_STEP_PASS_MS);
    // (The id arrived while the location page showed.)
    EXPECT_EQ(m_world.calls, (Calls{L"InCheckElevation", L"InFolderChoose", L"Probe .tmp", L"FcRequestProgramFile",
                                    L"InFolderCheck C:\\Games\\Elsewhere", L"ReadProgramFile 381361", L"InInstall"}));
    // The image is installed under the program's own file name in the folder the player chose, not
    // in the one first proposed.
    EXPECT_EQ(m_world.target, L"C:\\Games\\Elsewhere\\Vh.exe");
    EXPECT_EQ(m_world.image, std::vector<uint8_t>(SAMPLE_SIGNED, SAMPLE_SIGNED + SAMPLE_IMAGE_BYTES));
    EXPECT_EQ(m_world.pages, (Pages{{true, DN_INSTALLER_START},
                                    {true, DN_INSTALLER_CONNECTING},
                                    {true, DN_INSTALLER_LOCATION},
                                    {true, DN_INSTALLER_PREPARE}}));
    // The download page (state 4) showed when the image was installed: the
    // install came in the pass that showed it.
}

TEST_F(DownloadStep, AFailedInstallShowsText9AndEnds) {
    DownloadSetProgramKey(TEST_MODULUS);
    m_world.programFile.assign(SAMPLE_SIGNED, SAMPLE_SIGNED + sizeof(SAMPLE_SIGNED));
    m_world.announced = SAMPLE_PROGRAM_ID;
    m_world.installs = false;
    // The running file's name decides the proposal: "Vh.exe" offers the folder it lies in, while
    // this setup name offers Program Files.
    Installer(m_dir.At(L"VhSetup.exe"));
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        // The proposed folder is accepted as it stands, so the folder checked at the end is the
        // installer's own proposal.
        if (state == DN_INSTALLER_LOCATION)
            window->OnClick(DN_INSTALLER_OK);
        if (state == DN_INSTALLER_INSTALL_FAILED)
            window->OnClick(DN_INSTALLER_FAILURE_OK);
    };
    EXPECT_EQ(Start(1), 0u);
    EXPECT_EQ(m_world.pages.back(), std::make_pair(true, uint32_t(DN_INSTALLER_INSTALL_FAILED)));
    EXPECT_EQ(m_world.calls.back(), L"InInstall");
    // The setup program proposed Program Files + the game name.
    wchar_t programFiles[PATH_CHARS];
    ASSERT_TRUE(InGetFolderPath(CSIDL_PROGRAM_FILES, PATH_CHARS, programFiles));
    EXPECT_EQ(std::wstring(DownloadStartGetFolder()), std::wstring(programFiles) + L"\\Varnholt");

    // Without elevation the installer does not start.
    m_world.calls.clear();
    m_world.elevated = false;
    EXPECT_EQ(Start(1), 0u);
    // Elevation is asked for before anything else, so a refusal leaves no request and no folder
    // question behind.
    EXPECT_EQ(m_world.calls, (Calls{L"InCheckElevation"}));
}

// The script goes through four phases, told apart by which of the times below is still 0: wait for
// the first texts, hold still, move for a second, then finish. Each phase notes the clock when it
// ends.
TEST_F(DownloadStep, PatchTextsAtMostEvery200MsAndOnlyOnANewKey) {
    m_world.doneAfter = 0;
    m_world.fc.state = 2;
    // Ten files in all and none fetched give the text "10 files remaining", which the script waits
    // for as the sign that the first texts are written.
    m_world.fc.progress.indexTotal = 10;
    m_world.fc.progress.compressedBytes = 1 << 20;
    std::vector<uint32_t> rewrites;  // when the status text changed while bytes arrived
    std::string last;
    uint32_t markedAt = 0, movingAt = 0, fullAt = 0, fullShownAt = 0;
    bool markKept = false;
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        if (state != DN_PATCH_PROGRESS)
            return;
        const uint32_t now = w->fc.now;
        const std::string text = Text(window, DN_PATCH_STATUS);
        FcProgress& p = w->fc.progress;
        if (!markedAt) {
            // The first texts are written; then nothing moves: the key
            // stands, and nothing is written over a mark.
            if (Text(window, DN_PATCH_FILES) == "10 files remaining") {
                // The text is replaced behind the step's back. Any later write by the step would
                // remove the mark, so the mark shows whether the step wrote.
                AlertWindowSetControlText(window, DN_PATCH_STATUS, "mark");
                markedAt = now;
            }
        } else if (!movingAt) {
            // Three intervals with unchanged figures, 600 ms, give the step several chances to
            // write. A step that wrote by time alone would have lost the mark by then.
            if (now - markedAt >= 3 * DOWNLOAD_TEXT_INTERVAL_MS) {
                markKept = text == "mark";
                movingAt = now;
                last = text;
            }
        } else if (!fullAt) {
            // The comparison comes before the figures are moved on, so a change seen here was
            // caused by an earlier pass.
            if (text != last) {
                rewrites.push_back(now);
                last = text;
            }
            p.totalReceived += 2048;  // a new key every pass
            p.received += 2048;
            if (now - movingAt >= 1000) {
                // Both indexes at the total make the percentage 100. The time is noted to measure
                // how long the window takes to show it.
                p.downloadIndex = p.bloatIndex = p.indexTotal;
                fullAt = now;
            }
        } else if (!fullShownAt) {
            if (static_cast<CAlertPercent*>(Control(window, DN_PATCH_PERCENT))->m_value == 100)
                fullShownAt = now;
        } else {
            // The script ends the request itself once everything has been measured. With doneAfter
            // at 0 nothing else would end the loop.
            w->fc.status[100] = 3;
        }
    };
    EXPECT_EQ(Start(0), 1u);
    EXPECT_TRUE(markKept) << "rewritten without a new change key";
    // One second at 200 ms a rewrite has room for about five. Four leaves space for each of them
    // coming up to a pass late.
    ASSERT_GE(rewrites.size(), 4u);
    for (size_t i = 1; i < rewrites.size(); ++i) {
        // The step looks at the clock once a pass, so a rewrite falls due between 200 ms and 200
        // ms plus one pass after the one before.
        EXPECT_GE(rewrites[i] - rewrites[i - 1], DOWNLOAD_TEXT_INTERVAL_MS) << i;
        EXPECT_LE(rewrites[i] - rewrites[i - 1], DOWNLOAD_TEXT_INTERVAL_MS + DOWNLOAD_STEP_PASS_MS) << i;
    }
    // 100 % is shown at the next pass, whatever the interval.
    ASSERT_TRUE(fullShownAt);
    EXPECT_LE(fullShownAt - fullAt, DOWNLOAD_STEP_PASS_MS);
    // The last rewrite was less than an interval before the figures were full, so the normal
    // timing would have held the text back. Without this the check above would prove nothing.
    EXPECT_LT(fullAt - rewrites.back(), DOWNLOAD_TEXT_INTERVAL_MS);
}

// The pages as painted, against reference images that the update mode
// (VH_DOWNLOAD_UPDATE set) writes, with a bitmap beside the test program for
// the developer to look at. A reference: "VHAR", width, height, raw bytes,
// block bytes (u32 each), then the pixels as one block of the compressor.
// The window's client area as GDI holds it after a paint: 3 bytes a pixel
// (blue, green, red), rows top-down.
std::vector<uint8_t> Paint(AlertWindow* window) {
    // Redraw asks for the paint and the pump lets the window carry it out. Without the pump the
    // copy below could hold the page as it was before.
    window->Redraw();
    OsWindowPumpPending();
    const int width = DOWNLOAD_WINDOW_WIDTH, height = DOWNLOAD_WINDOW_HEIGHT;
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    HWND handle = (HWND)window->GetHandle();
    HDC dc = GetDC(handle);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so its first row in memory is the window's top
    // row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may still hold drawing calls in a batch. They have to be finished before the bits are
    // read directly.
    GdiFlush();
    // Bitmap rows are padded to 4 bytes, so one copy for the whole picture works just because this
    // width needs no padding; another width could need a copy row by row. The bits belong to the
    // bitmap, so they are copied before it is deleted.
    memcpy(pixels.data(), bits, pixels.size());  // width x 3 is a multiple of 4
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(handle, dc);
    return pixels;
}

std::string ReferencePath(const char* name) {
    return std::string(VH_DOWNLOAD_TESTDATA) + "/" + name + ".vhar";
}

void WriteReference(const char* name, const std::vector<uint8_t>& pixels) {
    // Data that does not compress can come out a little larger than it went in, and the extra 1024
    // bytes give it room.
    std::vector<uint8_t> block(pixels.size() + 1024);
    uint32_t blockBytes = 0;
    CmpCompress(block.data(), &blockBytes, pixels.data(), uint32_t(pixels.size()), nullptr, 0, 0);
    // Stored with the low byte first, 0x52414856 is the bytes 56 48 41 52, the letters "VHAR" that
    // the reader compares with.
    const uint32_t header[5] = {0x52414856, uint32_t(DOWNLOAD_WINDOW_WIDTH), uint32_t(DOWNLOAD_WINDOW_HEIGHT),
                                uint32_t(pixels.size()), blockBytes};
    FILE* file = fopen(ReferencePath(name).c_str(), "wb");
    ASSERT_TRUE(file) << ReferencePath(name);
    fwrite(header, sizeof(header), 1, file);
    fwrite(block.data(), 1, blockBytes, file);
    fclose(file);
    // The name is relative, so the picture goes to the working directory. If it cannot be opened
    // the reference is still complete, so that is no failure.
    if (FILE* bmp = fopen((std::string(name) + ".bmp").c_str(), "wb")) {
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof(ih);
        ih.biWidth = DOWNLOAD_WINDOW_WIDTH;
        // Negative again for a top-down picture, so the pixels can be written in the order they
        // are held.
        ih.biHeight = -DOWNLOAD_WINDOW_HEIGHT;
        ih.biPlanes = 1;
        ih.biBitCount = 24;
        // The letters "BM" with the low byte first. The pixels start after the two headers, 14 and
        // 40 bytes, at offset 54.
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof(fh) + sizeof(ih);
        fh.bfSize = fh.bfOffBits + DWORD(pixels.size());
        fwrite(&fh, sizeof(fh), 1, bmp);
        fwrite(&ih, sizeof(ih), 1, bmp);
        fwrite(pixels.data(), 1, pixels.size(), bmp);
        fclose(bmp);
    }
}

void CompareWithReference(const char* name, const std::vector<uint8_t>& shown) {
    if (getenv("VH_DOWNLOAD_UPDATE")) {
        WriteReference(name, shown);
        // The skip returns from this helper and marks the running test as skipped, so an update
        // run does not pass for a comparison.
        GTEST_SKIP() << "reference written to " << ReferencePath(name);
    }
    FILE* file = fopen(ReferencePath(name).c_str(), "rb");
    ASSERT_TRUE(file) << ReferencePath(name);
    uint32_t header[5] = {};
    std::vector<uint8_t> block;
    // The header's fields are used just when it was read in full and starts with the right
    // letters; a short or foreign file ends in the assertion below.
    bool ok = fread(header, sizeof(header), 1, file) == 1 && !memcmp(header, "VHAR", 4);
    if (ok) {
        block.resize(header[4]);
        ok = fread(block.data(), 1, block.size(), file) == block.size();
    }
    // The file is closed before the first assertion after reading, because a failed one leaves the
    // function at once.
    fclose(file);
    ASSERT_TRUE(ok);
    ASSERT_EQ(header[1], uint32_t(DOWNLOAD_WINDOW_WIDTH));
    ASSERT_EQ(header[2], uint32_t(DOWNLOAD_WINDOW_HEIGHT));
    // The size must match the painted picture before the pixels are compared, since the loop below
    // indexes both with the same offset.
    ASSERT_EQ(header[3], shown.size());
    std::vector<uint8_t> reference(header[3]);
    ASSERT_EQ(CmpDecompress(reference.data(), header[3], block.data(), header[4], nullptr, 0), 1);
    // The report stops after five pixels, so a page that is wrong all over does not flood the log.
    int wrong = 0;
    for (size_t i = 0; i < shown.size() && wrong < 5; i += 3)
        if (memcmp(&shown[i], &reference[i], 3)) {
            ++wrong;
            // The offset divided by 3 is the pixel's number; its remainder by the width is the
            // column and its quotient the row. The offset 3 * (width + 2) gives column 2 in row 1.
            ADD_FAILURE() << name << ": pixel (" << (i / 3) % DOWNLOAD_WINDOW_WIDTH << ", "
                          << (i / 3) / DOWNLOAD_WINDOW_WIDTH << ") differs";
        }
}

TEST_F(DownloadStep, ThePatchWindowMatchesItsReference) {
    m_world.doneAfter = 0;
    m_world.fc.state = 2;
    // Fixed figures, so the texts and the bar are the same on each run; 300 << 10 is 307200 and 1
    // << 20 is 1048576.
    m_world.fc.progress = {300 << 10, 1 << 20, 3, 0, 3, 10, 300 << 10, 0};
    std::vector<uint8_t> shown;
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        // The progress page can be up before its texts are written, so the picture waits for the
        // first of them and is taken once.
        if (state == DN_PATCH_PROGRESS && shown.empty() && Text(window, DN_PATCH_FILES) != "") {
            shown = Paint(window);
            w->fc.status[100] = 3;
        }
    };
    EXPECT_EQ(Start(0), 1u);
    ASSERT_FALSE(shown.empty());
    CompareWithReference("patchwindow", shown);
}

TEST_F(DownloadStep, TheLocationPageMatchesItsReference) {
    m_world.announced = SAMPLE_PROGRAM_ID;
    m_world.chosenFolder = L"C:\\Program Files\\Varnholt";
    m_world.folderOk = false;  // back to the location page, then closed
    Installer(m_dir.At(L"Vh.exe"));
    std::vector<uint8_t> shown;
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        if (state != DN_INSTALLER_LOCATION)
            return;
        // The proposed folder is the test's temporary one and would differ between machines.
        // Changing it to a fixed path first gives a picture that can be compared.
        if (Text(window, DN_INSTALLER_FOLDER) != "C:\\Program Files\\Varnholt") {
            window->OnClick(DN_INSTALLER_CHANGE);
        } else if (shown.empty()) {
            shown = Paint(window);
        } else {
            // The picture is taken by now, and closing the window ends the step with 0.
            window->Destroy();
        }
    };
    EXPECT_EQ(Start(1), 0u);
    ASSERT_FALSE(shown.empty());
    CompareWithReference("locationpage", shown);
}

// Once connected, the light sweep brightens a band of the splash picture
// that moves with its phase; before it starts (phase 0) the picture is as
// drawn.
TEST_F(DownloadStep, TheLightSweepBrightensABandOfTheSplash) {
    m_world.announced = SAMPLE_PROGRAM_ID;
    // The client is connected but the id is not known yet, so the connecting page runs its sweep.
    m_world.state = 2;
    Installer(m_dir.At(L"Vh.exe"));
    // The band reaches 48 columns to each side of its centre, and the comparison covers the top
    // 128 rows of the window.
    constexpr int SPLASH_ROWS = 128, HALF = 48;
    std::vector<uint8_t> before;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> swept;  // phase, picture
    m_world.script = [&](AlertWindow* window, bool, uint32_t state) {
        if (state == DN_INSTALLER_LOCATION) {
            // Both pictures are taken while connecting, so the following page is closed to end the
            // step.
            window->Destroy();
            return;
        }
        if (state != DN_INSTALLER_CONNECTING)
            return;
        auto* sweep = static_cast<CAlertValueControl*>(Control(window, DN_INSTALLER_SWEEP));
        ASSERT_TRUE(sweep);
        if (before.empty()) {
            // The first connecting pass comes before the sweep has begun, so this picture shows
            // the splash without the band.
            EXPECT_EQ(sweep->m_value, 0u);
            before = Paint(window);
        } else if (sweep->m_value >= 60 && (swept.empty() || sweep->m_value >= swept.back().first + 60) &&
                   swept.size() < 2) {
            // Two pictures at least 60 phases apart show that the band moves with the phase and
            // does not just light one place.
            swept.emplace_back(sweep->m_value, Paint(window));
        }
    };
    EXPECT_EQ(Start(1), 0u);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(swept.size(), 2u);
    for (const auto& [phase, shown] : swept) {
        SCOPED_TRACE(phase);
        // The band starts outside the left edge. At phase 60 its centre is column 12, so it covers
        // the visible columns 0 to 59.
        const int centre = -HALF + int(phase);
        uint32_t brighter = 0, outside = 0, darker = 0;
        for (int y = 0; y < SPLASH_ROWS; ++y) {
            for (int x = 0; x < DOWNLOAD_WINDOW_WIDTH; ++x) {
                const size_t at = (size_t(y) * DOWNLOAD_WINDOW_WIDTH + x) * 3;
                if (!memcmp(&shown[at], &before[at], 3))
                    continue;
                // At 48 columns or more from the centre nothing may have changed, so one differing
                // pixel there fails the test.
                if (std::abs(x - centre) >= HALF)
                    ++outside;
                // Each colour is checked by itself, since a pixel could gain in one and lose in
                // another.
                for (int c = 0; c < 3; ++c)
                    if (shown[at + c] < before[at + c])
                        ++darker;
                ++brighter;
            }
        }
        // 128 * 48 / 4 is 1536 pixels. At phase 60 the band covers 60 columns by 128 rows, 7680
        // pixels, so the limit allows for many that do not change.
        EXPECT_GT(brighter, uint32_t(SPLASH_ROWS * HALF / 4)) << "the band lights the picture";
        EXPECT_EQ(outside, 0u) << "only inside the band";
        EXPECT_EQ(darker, 0u);
    }
}

// The self-update across two processes: the child program (dnstart_child)
// runs the step as the old build, and the launcher starts the new one.
std::vector<uint8_t> ReadFile(const std::wstring& path) {
    TArray<uint8_t> data;
    // A file that is missing, cannot be read or is larger than 64 MiB gives the same empty result
    // as an empty file.
    if (OsReadWholeFile(path.c_str(), 64u << 20, &data) != OS_FILE_OK)
        return {};
    return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(OsWriteWholeFile(path.c_str(), bytes.data(), uint32_t(bytes.size())), 0u);
}

// Runs a real child process from a temporary folder and judges it by what it leaves there: the
// program file, the new build's report and the alert text.
class DownloadSelfUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[PATH_CHARS];
        PathGetProgramDirectory(folder, PATH_CHARS);
        m_child = ReadFile(std::wstring(folder) + L"dnstart_child.exe");
        m_signed = ReadFile(std::wstring(folder) + L"dnstart_child_signed.bin");
        // Skipping in SetUp keeps the test body from running, so a build without the child program
        // does not fail.
        if (m_child.empty() || m_signed.empty())
            GTEST_SKIP() << "dnstart_child.exe and its signed build beside the test program";
    }
    void TearDown() override {
        // The variables are set in the test's own process so that children inherit them. They are
        // removed so that later tests do not pass them on.
        for (const wchar_t* name : {L"VH_DNSTART_ID", L"VH_DNSTART_FILE", L"VH_DNSTART_REPORT", L"VH_DNSTART_ALERT"})
            SetEnvironmentVariableW(name, nullptr);
    }
    // Runs the old build with the program file as served; its exit code.
    DWORD RunOld(const std::vector<uint8_t>& file, uint32_t announced) {
        // The old build is written afresh for each run, so a run does not depend on what the one
        // before did to the file.
        WriteFile(At(L"Vh.exe"), m_child);
        WriteFile(At(L"served.bin"), file);
        SetEnvironmentVariableW(L"VH_DNSTART_ID", std::to_wstring(announced).c_str());
        SetEnvironmentVariableW(L"VH_DNSTART_FILE", At(L"served.bin").c_str());
        SetEnvironmentVariableW(L"VH_DNSTART_REPORT", At(L"report.txt").c_str());
        SetEnvironmentVariableW(L"VH_DNSTART_ALERT", At(L"alert.txt").c_str());
        // The quotes keep a path with spaces together as one program name.
        std::wstring command = L"\"" + At(L"Vh.exe") + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into the command line, so it gets the string's own writable
        // buffer. The null environment hands this process's variables to the child.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return 999;
        CloseHandle(process.hThread);
        // 998 stands for a child that did not end within 60 seconds and 999 for one that did not
        // start, so neither is mistaken for the expected 10.
        DWORD code = 998;
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        return code;
    }
    std::wstring At(const wchar_t* name) const { return m_dir.At(name); }
    bool Exists(const wchar_t* name) const { return GetFileAttributesW(At(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    vhtest::TempDir m_dir{L"vh_dnstart_update"};
    std::vector<uint8_t> m_child, m_signed;
};

TEST_F(DownloadSelfUpdate, TheSignedNewBuildReplacesTheOld) {
    EXPECT_EQ(RunOld(m_signed, 381361), 10u) << "the old step returned 0";
    // The new build ran as Vh.exe and wrote its marker.
    std::vector<uint8_t> report;
    // The old process ends without waiting for the new build to finish, so the report is polled
    // for up to 600 times 100 ms, one minute.
    for (unsigned i = 0; i < 600 && report.empty(); ++i) {
        Sleep(100);
        report = ReadFile(At(L"report.txt"));
    }
    char expected[PATH_CHARS * 3];
    StrToUtf8(expected, At(L"Vh.exe").c_str(), sizeof(expected));
    // The report holds the path the new build ran from, which shows that it runs under the old
    // program's name.
    EXPECT_EQ(std::string(report.begin(), report.end()), std::string(expected));
    // The program on disk must be the signed file without its trailer, byte for byte.
    const std::vector<uint8_t> image(m_signed.begin(), m_signed.end() - DOWNLOAD_SIGN_TRAILER_BYTES);
    EXPECT_EQ(ReadFile(At(L"Vh.exe")), image);
    // The leftovers are gone: the copy in transit is emptied.
    EXPECT_TRUE(ReadFile(At(L"Vh.tmp")).empty());
    EXPECT_FALSE(Exists(L"Vh.000"));
    EXPECT_FALSE(Exists(L"alert.txt"));
}

TEST_F(DownloadSelfUpdate, AFileThatDoesNotCheckOutChangesNothing) {
    std::vector<uint8_t> flipped = m_signed;
    // One bit in the image is changed, so its digest no longer matches the signed one.
    flipped[100] ^= 0x01;
    const std::vector<uint8_t> noRecord(m_signed.begin(), m_signed.end() - DOWNLOAD_SIGN_TRAILER_BYTES);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t announced;
    } cases[] = {
        {"a flipped byte", flipped, 381361},
        {"another key", std::vector<uint8_t>(SAMPLE_OTHER_KEY, SAMPLE_OTHER_KEY + sizeof(SAMPLE_OTHER_KEY)), 381361},
        {"a record naming another id", m_signed, 381362},
        {"no record", noRecord, 381361},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so one left from an earlier case cannot be taken for this
        // run's.
        DeleteFileW(At(L"report.txt").c_str());
        DeleteFileW(At(L"alert.txt").c_str());
        EXPECT_EQ(RunOld(c.file, c.announced), 10u);
        EXPECT_EQ(ReadFile(At(L"Vh.exe")), m_child);
        // The old build told the player why it ends.
        const std::vector<uint8_t> alert = ReadFile(At(L"alert.txt"));
        EXPECT_EQ(std::string(alert.begin(), alert.end()).rfind("Unable To Update", 0), 0u);
        EXPECT_TRUE(ReadFile(At(L"Vh.tmp")).empty()) << "only the writability probe touched it";
        // A program started by mistake would run on its own after the old one ended. Half a second
        // gives it time to write the report this checks for.
        Sleep(500);
        EXPECT_FALSE(Exists(L"report.txt")) << "nothing started";
    }
}

TEST(DownloadStartFigures, TheConnectingBarFollowsTheLoop) {
    // Each vector pairs a time in milliseconds with the bar value expected at that time.
    for (const auto& v : CONNECT_BAR_VECTORS)
        EXPECT_EQ(DownloadConnectBar(v[0]), v[1]) << v[0] << " ms";
}

class DownloadChoice : public ::testing::Test {
protected:
    void SetUp() override { DownloadStartSetTestHooks(&m_hooks); }
    void TearDown() override { DownloadStartSetTestHooks(nullptr); }
    // Starts with all seams empty; the test fills in the pump and the one that is called when the
    // choice window opens.
    DownloadStartHooks m_hooks = {};
};

// The seam has no captures, so the click to make and what it saw pass through these two variables.
// A click of 0 closes the window without a button.
uint32_t s_click;
bool s_runShown;

TEST_F(DownloadChoice, ScriptedClicksAnswer) {
    m_hooks.pump = [](bool) { return OsWindowPumpPending(); };
    m_hooks.choiceOpened = [](AlertWindow* window) {
        // Looked up before the click, since the click may end the window and its controls.
        s_runShown = Control(window, DN_CHOICE_RUN) != nullptr;
        if (s_click)
            window->OnClick(s_click);
        else
            window->Destroy();
    };
    // The table has no Run click with uninstall at 1, because the window then has no Run button.
    const struct {
        uint32_t click;
        uint32_t uninstall;
        uint32_t result;
    } cases[] = {
        {DN_CHOICE_RUN, 0, DN_SPLASH_RUN_INSTALLED},
        {DN_CHOICE_REINSTALL, 0, DN_SPLASH_RUN_THIS},
        {DN_CHOICE_UNINSTALL, 0, DN_SPLASH_UNINSTALL},
        {0, 0, DN_SPLASH_CANCEL},
        {DN_CHOICE_REINSTALL, 1, DN_SPLASH_RUN_THIS},
        {DN_CHOICE_UNINSTALL, 1, DN_SPLASH_UNINSTALL},
        {0, 1, DN_SPLASH_CANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click << " " << c.uninstall);
        s_click = c.click;
        EXPECT_EQ(DownloadInstallChoice(L"C:\\Program Files\\Varnholt\\Vh.exe", c.uninstall, 0), c.result);
        // The Run button is offered just when uninstall is 0. It is checked in each case,
        // whichever button is clicked.
        EXPECT_EQ(s_runShown, c.uninstall == 0);
    }
}

}  // namespace
