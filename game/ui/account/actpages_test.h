// Shared by the tests of the account frames: a host frame in the Game
// frame's place that records the notifications it gets and the addresses
// the UI asks to open, and the coded texts the frames show.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/uiroot.h"

namespace {

struct ActPagesHostRecord {
    std::vector<uint32_t> notices;
    std::vector<std::string> urls;
};
inline ActPagesHostRecord& ActPagesHost() {
    static ActPagesHostRecord record;
    return record;
}

inline int ActPagesHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        ActPagesHost().notices.push_back(static_cast<const FrameMsgNotify*>(param)->notifyId);
        return 1;
    }
    if (hdr->msgId == UI_MSG_OPEN_URL && param)
        ActPagesHost().urls.push_back(static_cast<const char*>(param));
    return FrameDefProc(hdr, param, out);
}

// The host under parent, full size, listening for opened addresses; the
// record starts empty.
inline uint32_t ActPagesMakeHost(uint32_t parent) {
    ActPagesHost() = ActPagesHostRecord();
    const uint32_t host = FrameCreate(parent, 0, 90, ActPagesHostProc, nullptr, nullptr);
    FrameRegisterBroadcast(host, UI_MSG_OPEN_URL);
    FrameSetRect(host, FramePoint{0, 0}, FrameSize{1024, 768});
    return host;
}

// The address of a URL id as the opener gets it.
inline std::string ActPagesUrl(uint32_t urlId) {
    wchar_t wide[512];
    UrlGet(urlId, 512, wide);
    char narrow[1536];
    StrToUtf8(narrow, wide, sizeof(narrow));
    return narrow;
}

inline std::wstring ActPagesCoded(const CodedString* text) {
    return text ? std::wstring(text) : std::wstring();
}
// The coded text of a text control.
inline std::wstring ActPagesCodedText(uint32_t frame) {
    TArray<wchar_t> coded;
    FrameSendMessage(frame, CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

}  // namespace
