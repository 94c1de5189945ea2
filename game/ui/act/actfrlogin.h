// The login screen "ActFrLogin": asks for the account and password and logs
// in; its parent (the pre-game scene) learns the outcome by notification.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications to the parent.
enum : uint32_t {
    ACT_FR_LOGIN_NOTIFY_COMPLETE = 6,        // param: the login result
    ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT = 7,  // param passed on
    ACT_FR_LOGIN_NOTIFY_ACCOUNT_DIALOG = 8,  // none
};

// Create parameter: the stored account name (wide) or null.
int ActFrLoginProc(const FrameMsgHdr* hdr, void* param, void* out);
// Starts an automatic login on a login screen with the three strings; the
// password is not kept once the login has it.
void ActFrLoginAutoLogin(uint32_t loginFrame, const wchar_t* account, const wchar_t* password,
                         const wchar_t* character);
