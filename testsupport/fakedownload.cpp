/*
 * Stands in for the file client by a table of captureless lambdas that record each call in the
 * installed FakeDownloadClient and answer from its fields. They find it through s_fake, so it must
 * stay alive between Install and Uninstall, with one installed at a time. Calls other than polls
 * may also be reported as text through onCall.
 */
#include "testsupport/fakedownload.h"

#include <cstdarg>
#include <cwchar>

#include "game/download/dnapi.h"

namespace vhtest {
namespace {

FakeDownloadClient* s_fake;

void Say(const wchar_t* format, ...) {
    if (!s_fake->onCall)
        return;
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    vswprintf(text, 512, format, args);
    va_end(args);
    s_fake->onCall(text);
}

const DownloadTestHooks HOOKS = {
    [](const uint32_t* ids, unsigned count, uint32_t options) {
        const uint32_t sequence = s_fake->nextSequence++;
        s_fake->requests.push_back({std::vector<uint32_t>(ids, ids + count), options, sequence});
        std::wstring list;
        // At most eight ids are spelled out: ten ids give the first eight and then "... (10)".
        for (unsigned i = 0; i < count && i < 8; ++i)
            list += (i ? L", " : L"") + std::to_wstring(ids[i]);
        if (count > 8)
            list += L", ... (" + std::to_wstring(count) + L")";
        // Reported after the request is stored, so onCall can already see it in requests.
        Say(L"FcRequestFiles(%ls; %u)", list.c_str(), options);
        return sequence;
    },
    [](uint32_t sequence) {
        s_fake->cancels.push_back(sequence);
        Say(L"FcCancel(%u)", sequence);
    },
    [](uint32_t sequence) {
        auto it = s_fake->status.find(sequence);
        return it == s_fake->status.end() ? 2u : it->second;
    },
    [](FcProgress* progress) {
        *progress = s_fake->progress;
        return s_fake->state;
    },
    [] {
        ++s_fake->ticks;
        return 0;
    },
    [](uint32_t mode) {
        s_fake->modes.push_back(mode);
        Say(L"FcSetMode(%#x)", mode);
    },
    [] { return s_fake->now; },
    [] { ++s_fake->flushes; },
    [](bool on) { s_fake->autoFlush.push_back(on); },
    [](HArchive, uint32_t hostNameFlags, const FcExpansion*) {
        s_fake->starts.push_back(hostNameFlags);
        s_fake->running = true;
        Say(L"FcStart(%u)", hostNameFlags);
    },
    [] {
        ++s_fake->stops;
        s_fake->running = false;
        Say(L"FcStop()");
    },
};

}  // namespace

void FakeDownloadClient::Install() {
    s_fake = this;
    DownloadSetTestHooks(&HOOKS);
    // Runs with the hooks in place, so whatever the reset calls reaches the fake.
    DownloadResetForTest();
    DownloadSetClientRunningForTest(running);
}

void FakeDownloadClient::Uninstall() {
    // Resets before the hooks go, while s_fake is still set for them.
    DownloadResetForTest();
    DownloadSetTestHooks(nullptr);
    s_fake = nullptr;
}

}  // namespace vhtest
