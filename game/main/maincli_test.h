// Shared by the client shell's tests: recording hooks of the start-up's
// outside calls and what they answer.
#pragma once

#include <string>
#include <vector>

#include "game/download/download.h"
#include "game/main/maincli_int.h"
#include "testsupport/logcapture.h"

namespace vhmain {

// What the hooks answer; each hook logs "Hook: <call>" beside the stand-ins'
// "Stand-in: <call>" lines, so that one log capture holds the whole order.
struct Answers {
    std::wstring installPath;
    std::wstring runningProgram = L"C:\\Games\\Varnholt\\Vh.exe";
    bool archiveBeside = false;
    bool installedFileExists = true;
    bool elevated = true;
    uint32_t splash = DN_SPLASH_RUN_THIS;
    bool runStarts = true;
    int32_t territory = 0;
    // Whether the build names file servers (else the download step lets
    // play go on at once), and the program file id they announce.
    bool servers = false;
    uint32_t announcedProgram = 381360;
    // The graphics device of a run: made by the recording back end with
    // this adapter (false: the null back end, which makes none).
    bool device = true;
    uint32_t vendorId = 0x10DE;
    uint32_t deviceId = 0x6CD;
    // The player's answer to the hardware warning.
    bool alertYes = true;
    // Whether a program key was set when the download step began.
    bool keyAtStep = false;
};
extern Answers s_answers;
extern const wchar_t USER_DATA[];
extern const MainCliTestHooks RECORDING_HOOKS;

using Trace = std::vector<std::wstring>;
// One call a line, so that a failure shows the whole trace.
std::wstring Lines(const Trace& trace);
// The "Stand-in: " and "Hook: " lines of a capture, without their prefix.
Trace Calls(const vhtest::LogCapture& capture);

}  // namespace vhmain
