// Shared by the preference tests: a fake clock with the write timers on it,
// the broadcasts and the records sent, and a recording graphics back end
// that describes adapter 0.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/grdev_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/param/param_int.h"
#include "testsupport/recddi.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace preftest {

// One broadcast flattened to three numbers, so that a test can compare a whole sequence with a
// literal list.
struct Broadcast {
    uint32_t msgId;
    uint32_t pref;
    uint32_t value;  // the window's flags for PREF_MSG_WINDOW
    bool operator==(const Broadcast&) const = default;
};

// A timer is identified by handler and param together; due is an absolute time on the fake clock,
// in milliseconds.
struct Timer {
    EventHandler handler;
    uint32_t param;
    uint32_t due;
};

// All the state behind the hooks. A test changes the inputs (territory, playback, the adapter's
// figures) and reads back what the store sent.
struct Fake {
    uint32_t now = 5000000;
    std::vector<Timer> timers;
    std::vector<Broadcast> broadcasts;
    std::vector<std::vector<uint8_t>> accountSent;
    std::vector<uint32_t> accountSentAt;
    std::vector<std::vector<uint8_t>> characterSent;
    std::vector<std::vector<uint32_t>> remaps;
    uint32_t territory = 0;
    bool playback = false;
    // What adapter 0 reports.
    uint32_t adapterCaps = 0x808100;
    uint32_t adapterMemory = 256u << 20;
};
// The hooks are plain function pointers and cannot capture, so they reach the running test's fake
// through this pointer. It is set only between SetUp and TearDown.
inline Fake* s_fake;

// The entries are matched to the slots of PrefTestHooks by position, so their order has to follow
// that struct.
inline const PrefTestHooks HOOKS = {
    []() { return s_fake->now; },
    [](float seconds, EventHandler handler, uint32_t param) {
        // Turns the delay into an absolute time: 3.0 seconds at 5000000 becomes 5003000.
        s_fake->timers.push_back({handler, param, s_fake->now + (uint32_t)(int32_t)(seconds * 1000.0f)});
    },
    [](EventHandler handler, uint32_t param) {
        auto& t = s_fake->timers;
        auto it = std::find_if(t.begin(), t.end(), [&](const Timer& timer) {
            return timer.handler == handler && timer.param == param;
        });
        // Killing a timer that is not armed does nothing.
        if (it != t.end())
            t.erase(it);
    },
    []() { return s_fake->playback; },
    [](uint32_t msgId, void* param) {
        Broadcast b = {msgId, 0, 0};
        if (msgId == PREF_MSG_WINDOW) {
            const auto* msg = static_cast<const PrefMsgWindow*>(param);
            b.pref = msg->pref;
            b.value = msg->record->flags;
        } else {
            const auto* msg = static_cast<const PrefMsgChange*>(param);
            b.pref = msg->pref;
            b.value = msg->value;
        }
        s_fake->broadcasts.push_back(b);
    },
    [](uint32_t count, const uint32_t* table) { s_fake->remaps.emplace_back(table, table + count); },
    [](uint32_t bytes, const void* data) {
        // The bytes are copied, so a test can look at them after the sender's buffer is gone.
        s_fake->accountSent.emplace_back((const uint8_t*)data, (const uint8_t*)data + bytes);
        s_fake->accountSentAt.push_back(s_fake->now);
        return true;
    },
    [](uint32_t bytes, const void* data) {
        s_fake->characterSent.emplace_back((const uint8_t*)data, (const uint8_t*)data + bytes);
    },
    []() { return s_fake->territory; },
};

// The user's language as the system reports it (-1: the system's own);
// prlang_test.cpp, apart from the frame system's names.
void SetUserLanguage(int language);

class PrefTest : public ::testing::Test {
protected:
    // The fake is in place before the hooks are installed, and the hooks before IPrefReset, so
    // that whatever the reset calls already lands in the fake.
    void SetUp() override {
        s_fake = &m_fake;
        PrefSetTestHooks(&HOOKS);
        SetUserLanguage(0);
        IGrDeviceResetInterface();
        m_rec.hook = [](const vhtest::RecDdiCall& call, uint32_t&) {
            // Answers adapter queries from the fake. The header is copied out first, and the full
            // command only once its type matches, because other commands may be shorter. The
            // result pointers in the command belong to the caller and may be null.
            DdiCmd hdr;
            std::memcpy(&hdr, call.bytes.data(), sizeof(hdr));
            if (hdr.type != DDI_CMD_ADAPTER_INFO)
                return;
            DdiCmdAdapterInfo info;
            std::memcpy(&info, call.bytes.data(), sizeof(info));
            if (info.flags)
                *info.flags = s_fake->adapterCaps;
            if (info.videoMemory)
                *info.videoMemory = s_fake->adapterMemory;
        };
        IParamReset();
        IPrefReset();
        // The local file lives in archive file 3 of an archive of the test's own.
        m_archive = ArchiveOpen(m_dir.At(L"data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        ArchiveSetDefault(m_archive);
    }
    void TearDown() override {
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        // Still runs with the hooks installed; s_fake is cleared only after they are gone.
        IPrefReset();
        IParamReset();
        IGrDeviceResetInterface();
        SetUserLanguage(-1);
        PrefSetTestHooks(nullptr);
        s_fake = nullptr;
    }

    // Loads with the profile unread, then forgets what loading broadcast.
    void Load() {
        PrefLoad();
        m_fake.broadcasts.clear();
        m_fake.remaps.clear();
    }

    // Moves the clock on by ms, firing the due timers in order at their times.
    void Advance(uint32_t ms) {
        // End and due times may wrap past 32 bits, so they are compared by signed difference
        // instead of by size.
        const uint32_t end = m_fake.now + ms;
        for (;;) {
            auto& t = m_fake.timers;
            auto next = std::min_element(t.begin(), t.end(), [](const Timer& a, const Timer& b) {
                return (int32_t)(a.due - b.due) < 0;
            });
            if (next == t.end() || (int32_t)(next->due - end) > 0)
                break;
            // Copied and removed before the call, because the handler may arm a new timer and so
            // move the vector's storage. A timer it arms within the span fires in this same loop.
            const Timer timer = *next;
            t.erase(next);
            // An overdue timer fires at the current time and never turns the clock back.
            if ((int32_t)(timer.due - m_fake.now) > 0)
                m_fake.now = timer.due;
            const EventTimerPayload payload = {timer.param, 0};
            const EventHdr hdr = {0, EVENT_TIMER, sizeof(payload), nullptr, nullptr};
            timer.handler(&hdr, &payload);
        }
        m_fake.now = end;
    }

    Fake m_fake;
    vhtest::CRecordingDdi m_rec;
    vhtest::TempDir m_dir{L"vh_pref_test"};
    HArchive m_archive = nullptr;
};

}  // namespace preftest
