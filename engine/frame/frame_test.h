// Shared by the frame tests: a root frame per case, and recording classes
// whose messages land in one trace.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_int.h"
#include "testsupport/faketext.h"
#include "testsupport/vh_test.h"

namespace frametest {

// One line per message a trace class received: "<class>:<frame>:<msg>" with
// ":<param>" for activation and notifications ("<class>:<frame>:46:<notifier>:<notifyId>").
inline std::vector<std::string> s_trace;

// What a trace class does beyond recording, by class and message code.
using Action = std::function<int(const FrameMsgHdr* hdr, void* param, void* out)>;
inline std::map<std::pair<int, uint32_t>, Action> s_actions;

// The base class each trace class names (0: none).
inline std::map<int, FrameProc> s_bases;

// Codes the trace leaves out (ticks and updates of the timer tests).
inline std::vector<uint32_t> s_quiet;

inline void Record(int cls, const FrameMsgHdr* hdr, void* param) {
    for (uint32_t code : s_quiet) {
        if (code == hdr->msgId)
            return;
    }
    std::string line = "C" + std::to_string(cls) + ":" + std::to_string(hdr->frameId) + ":" +
                       std::to_string(hdr->msgId);
    if (hdr->msgId == FRAME_MSG_ACTIVATE)
        line += ":" + std::to_string((uintptr_t)param);
    if (hdr->msgId == FRAME_MSG_NOTIFY || hdr->msgId == FRAME_MSG_NOTIFY_SELF) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        line += ":" + std::to_string(notify->frameId) + ":" + std::to_string(notify->notifyId);
    }
    s_trace.push_back(line);
}

template <int N>
int TraceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    Record(N, hdr, param);
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        auto base = s_bases.find(N);
        if (base != s_bases.end())
            *info->baseProc = base->second;
    }
    auto action = s_actions.find({N, hdr->msgId});
    if (action != s_actions.end())
        return action->second(hdr, param, out);
    return FrameDefProc(hdr, param, out);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_trace.clear();
        s_actions.clear();
        s_bases.clear();
        s_quiet.clear();
        IFrameResetTime();
        IFrameKeyReset();
        IFrameMouseReset();
        IFrameNonclientReset();
        IFrameTipReset();
        IFrameResetScreen(1024, 768);
        vhtest::FakeTextReset(0);
        // Font 0 is the built-in font, 16 units high. Fonts are made on first
        // use: this one is made here, so that the live objects a case counts
        // do not see it come.
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        FrameGetTextStyleHeight(0);
        root = IFrameCreateRoot();
        ASSERT_EQ(root->msg.frameId, 1u);
    }

    void TearDown() override {
        s_actions.clear();
        if (root)
            IFrameDestroy(root);
        IFrameRunTimers(0);  // nothing of the old frames may still be listed
        IFrameRecycleIds();
        EXPECT_EQ(IFrameCount(), 0u);
        IFrameResetIds();
        IFrameFontReset();
        IFrameKeyReset();
        IFrameMouseReset();
    }

    // A tick of ms milliseconds (event 1) followed by its update (event 2).
    void Tick(uint32_t ms) {
        uint32_t result[2] = {};
        EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
        IFrameOnElapsed(&elapsedHdr, &ms);
        EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
        IFrameOnUpdate(&updateHdr, &ms);
    }

    std::vector<std::string> TakeTrace() {
        std::vector<std::string> trace = std::move(s_trace);
        s_trace.clear();
        return trace;
    }

    Frame* root = nullptr;
    uint32_t consumed = 0;
};

}  // namespace frametest
