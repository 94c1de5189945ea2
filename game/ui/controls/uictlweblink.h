// Clickable texts that open web pages, and a text that fades while the
// mouse is over a watched frame.
//
// UiCtlWebLinkProc: a text button (child 0) that opens a page of the web
// wiki about something a window shows, or a fixed page by URL id; its tip
// shows where it leads. UiCtlUrlProc: a text button for one of the fixed
// pages of the login and account screens (create parameter: the link
// index). UiCtlTextShyProc: a static text that fades to 0.2 while the mouse
// is over the watched frame (its parent until set). Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_CTL_WEBLINK_MSG_SET_URL = 70,         // param: the URL id as a value (1 to 51)
    UI_CTL_WEBLINK_MSG_SET_QUEST = 71,       // param: the challenge id as a value
    UI_CTL_WEBLINK_MSG_SET_GUILD = 72,       // param: const wchar_t* guild name (non-empty)
    UI_CTL_WEBLINK_MSG_SET_MISSION = 73,     // param: const uint32_t[2] {mission id, mission map 0 or 1}
    UI_CTL_WEBLINK_MSG_SET_SKILL = 74,       // param: the skill id as a value
    UI_CTL_WEBLINK_MSG_SET_PROFESSION = 75,  // param: the profession id as a value
    UI_CTL_WEBLINK_MSG_GET_TEXT = 76,        // param: TArray<wchar_t>*, the decoded text
    UI_CTL_WEBLINK_MSG_GET_AVAILABLE = 77,   // out: uint32_t
    UI_CTL_WEBLINK_MSG_SET_CODED_TEXT = 78,  // param: const wchar_t* coded text
};

enum : uint32_t {
    UI_CTL_WEBLINK_NOTIFY_AVAILABLE = FRAME_NOTIFY_EX,   // param: 1 as a value
    UI_CTL_WEBLINK_NOTIFY_HOVER = FRAME_NOTIFY_EX + 1,   // child 0's hover notice, passed on
};

int UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    UI_CTL_URL_LINKS = 26,
    UI_CTL_URL_MSG_SET_LINK = 81,  // param: the link index as a value
};
int UiCtlUrlProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    UI_CTL_TEXTSHY_MSG_SET_WATCHED = 78,  // param: the frame id as a value
};
int UiCtlTextShyProc(const FrameMsgHdr* hdr, void* param, void* out);
