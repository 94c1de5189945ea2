// The login screen before the account windows come: an empty frame that
// records its create parameter and the automatic logins it was handed
// (game/ui/act/actfrloginstandin.h), keeping no password; it never notifies
// by itself. Its creation is logged ("Stand-in: ...").
#include "game/ui/act/actfrlogin.h"
#include "game/ui/act/actfrloginstandin.h"

#include "base/rtl/log.h"

namespace {

ActFrLoginStandInRecord s_record;

}  // namespace

void ActFrLoginStandInReset() {
    s_record = ActFrLoginStandInRecord{};
}

const ActFrLoginStandInRecord& ActFrLoginStandInGet() {
    return s_record;
}

int ActFrLoginProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        LogMsgA(LOG_VERBOSE, "Stand-in: ActFrLoginProc(create)");
        const wchar_t* account = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        ++s_record.creates;
        s_record.createAccount = account ? account : L"";
    }
    return FrameDefProc(hdr, param, out);
}

void ActFrLoginAutoLogin(uint32_t loginFrame, const wchar_t* account, const wchar_t* password,
                         const wchar_t* character) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ActFrLoginAutoLogin()");
    ++s_record.autoLogins;
    s_record.autoLoginFrame = loginFrame;
    s_record.account = account ? account : L"";
    s_record.character = character ? character : L"";
    s_record.hadPassword = password && *password;
}
