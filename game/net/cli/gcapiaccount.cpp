// Account creation: the auth protocol has no request for it, so the call
// answers at once with a client error (accounts are made on the web site).
#include "base/rtl/log.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"

void GcApiCreateAccount(const wchar_t* accountName, wchar_t* password, unsigned passwordChars) {
    if (password) {
        volatile wchar_t* p = password;
        for (unsigned i = 0; i < passwordChars; ++i)
            p[i] = 0;
    }
    LogMsgA(LOG_WARNING, "GcApiCreateAccount: the auth protocol has no account-creation request (%s)",
            accountName && accountName[0] ? "address given" : "no address");
    const uint32_t error = GC_ERROR_CREATE_ACCOUNT_WEB_ONLY;
    GcApiPost(GC_RESULT_CREATE_ACCOUNT, &error, sizeof(error));
}
