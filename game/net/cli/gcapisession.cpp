// The client connection API's login and account session: the login through the login client,
// character choice, territory changes, play and logout, and what the session holds.
#include "game/net/cli/gcapi.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/win32/gcportal.h"

namespace {

// A login that ended before the auth server: code 14 with error, the login
// client's status words and, when given, the account name.
void PostLoginFailure(uint32_t error, const GcPortalNotifyData* data, const wchar_t* account) {
    // From here on GcApiPortalNotify drops notifications still waiting in the queue, so a login
    // that has failed can't fail again or move on.
    g_gcApiLoginInPortal = false;
    GcLoginResult r = {};
    // Zeroed first, so the account name and status words go out as zeros when the caller has none
    // to give.
    r.error = error;
    if (account)
        StrCopy(r.accountName, account, GC_EMAIL_CHARS);
    if (data)
        memcpy(r.portalStatus, data->status, sizeof(r.portalStatus));
    GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
}

// The table starts at code 5, so code 11 reads entry 6, PORTAL_NOTIFY_AUTHZ_REQUEST, and code 16
// the last of the 12. A new name has to keep the table and the range check in step.
const char* NotifyName(uint32_t code) {
    static const char* const NAMES[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",          "PORTAL_NOTIFY_UNKNOWN_CODE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",           "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",            "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",               "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",         "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    if (code >= 5 && code <= 16)
        return NAMES[code - 5];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

void StartLogin(const uint8_t token[GC_ID_BYTES]) {
    // The login passes from the login client to a transaction here. With the flag down, a second
    // token notification can't start a second login.
    g_gcApiLoginInPortal = false;
    GcTransaction* t =
        IGcApiCreateTransaction(GC_TRANS_KIND_LOGIN, GC_RESULT_LOGIN, GC_AUTH_SEND_LOGIN);
    // The packer writes the message id itself, then the fields follow without tags. Their order
    // and slot sizes are the message layout and can't be changed on their own.
    GcPacker p(&t->request, GC_AUTH_SEND_LOGIN);
    p.U32(t->transId);
    p.Bytes(GcPortalGetUserId(), GC_ID_BYTES);
    p.Bytes(token, GC_ID_BYTES);
    p.Text(g_gcApiLoginCharacter, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}

}  // namespace

// With an account and password the login runs through notifications 0, 4 and 2 of
// GcApiPortalNotify, then StartLogin. With either one missing it asks for the game token at once
// and joins that path at notification 2.
void GcApiLogin(const wchar_t* account, const wchar_t* password, const wchar_t* character) {
    // The login mask has every bit but GC_TRANS_MASK_END_GAME, so the game connection is left
    // alone. Running the transactions next lets the cancelled ones post their results before this
    // login posts anything.
    GcApiCancelMatching(GC_TRANS_MASK_LOGIN);
    GcApiRunTransactions();
    if (!GcPortalIsLoaded()) {
        LogMsgA(LOG_WARNING, "GcApi: login without the login client");
        PostLoginFailure(GC_ERROR_NO_PORTAL, nullptr, nullptr);
        return;
    }
    // The name is copied before either global is written, so character may itself point at one of
    // them.
    wchar_t chosen[GC_NAME_CHARS];
    StrCopy(chosen, character ? character : g_gcApiCurrentCharacter, GC_NAME_CHARS);
    StrCopy(g_gcApiLoginCharacter, chosen, GC_NAME_CHARS);
    // Remembers that the caller named no character, which the fallback to the current one would
    // otherwise hide.
    g_gcApiNoCharacter = !character;
    GcPortalRegisterNotify(GcApiPortalNotify, 0);
    // Must be set before either request below, since GcApiPortalNotify ignores whatever arrives
    // while it is false.
    g_gcApiLoginInPortal = true;
    if (!account || !password) {
        GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    // Kept for notification 4, which puts this account name into the failure when the list of game
    // accounts is empty.
    StrCopy(g_gcApiLoginAccount, account, GC_EMAIL_CHARS);
    StrCopy(g_gcApiCurrentCharacter, chosen, GC_NAME_CHARS);
    GcPortalLogin(account, password);
}

// Picks up a login that ended with GC_ERROR_GAME_ACCOUNTS. That failure cleared the flag, so it is
// set again here, or the token notification would be dropped.
void GcApiSelectGameAccount(const wchar_t* name) {
    ASSERT(name);
    StrCopy(g_gcApiGameAccount, name, GC_EMAIL_CHARS);
    g_gcApiLoginInPortal = true;
    GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
}

// Answers notification 1, which left the login waiting with its flag still set. Without the login
// client the error is both posted as a login result and returned.
uint32_t GcApiLoginSecondaryAuth(const wchar_t* code, uint32_t flags) {
    if (!GcPortalIsLoaded()) {
        LogMsgA(LOG_WARNING, "GcApi: second factor without the login client");
        PostLoginFailure(GC_ERROR_NO_PORTAL, nullptr, nullptr);
        return GC_ERROR_NO_PORTAL;
    }
    return GcPortalLoginSecondaryAuth(code, flags);
}

uint32_t GcApiGetGameAccountList(GcPortalNotifyData* out) {
    ASSERT(out);
    if (!GcPortalIsLoaded()) {
        // Leaves a list count of 0, so a caller that walks the list without checking the error
        // finds nothing.
        memset(out, 0, sizeof(*out));
        return GC_ERROR_NO_PORTAL;
    }
    return GcPortalGetGameAccountList(out);
}

// Drives the login one step per notification: 0 asks for the game accounts, 4 asks for the token,
// 2 starts the auth server's transaction. Code 1 pauses for the second factor and keeps the flag
// set. Failures leave through PostLoginFailure, so the caller gets a result instead of a login
// that hangs.
void GcApiPortalNotify(uint32_t code, uint32_t, const GcPortalNotifyData* data) {
    // The library's answers wait in the event queue: one that was queued
    // before the login ended (cancelled, failed, or handed to the auth
    // server) belongs to no login and must not move one on.
    if (!g_gcApiLoginInPortal) {
        LogMsgA(LOG_DIAGNOSTIC, "GcApi: login client notification %u without a login ignored",
                code);
        return;
    }
    // This stands before the switch, so even code 6, otherwise ignored, ends the login when it
    // comes without data.
    if (!data) {
        LogMsgA(LOG_WARNING, "GcApi: login client notification %u without data", code);
        PostLoginFailure(GC_ERROR_PORTAL_NOTIFY, nullptr, nullptr);
        return;
    }
    const uint32_t status = data->status[0];
    switch (code) {
    case 0:  // login finished
        if (status) {
            // Only here is 42 given an error of its own; the same status with code 1 is posted as
            // plain 42.
            PostLoginFailure(status == 42 ? GC_ERROR_PORTAL_42 : status, data, nullptr);
            return;
        }
        GcPortalListGameAccounts(GC_PORTAL_PRODUCT);
        return;
    case 1:  // a second factor is needed
        if (status) {
            PostLoginFailure(status, data, nullptr);
            return;
        }
        GcApiPost(GC_NOTICE_SECONDARY_AUTH, &data->value, sizeof(data->value));
        return;
    case 2:  // the game token
        if (status) {
            LogMsgA(LOG_WARNING, "Portal login failure");
            PostLoginFailure(status, data, nullptr);
            return;
        }
        StartLogin(data->token);
        return;
    case 4: {  // the game accounts
        const uint32_t count = data->list.count;
        // The status counts only when the list is empty: count 0 with status 3 gives
        // GC_ERROR_ACCOUNT_LIST, with status 0 GC_ERROR_NO_GAME_ACCOUNT.
        if (!count) {
            LogMsgA(LOG_DIAGNOSTIC, "No Vh1 account associated with this portal account");
            PostLoginFailure(status ? GC_ERROR_ACCOUNT_LIST : GC_ERROR_NO_GAME_ACCOUNT, data,
                             g_gcApiLoginAccount);
            return;
        }
        if (count > 1) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "Too many Vh1 accounts associated with this portal account (n=%u)", count);
            PostLoginFailure(GC_ERROR_GAME_ACCOUNTS, data, nullptr);
            return;
        }
        // Cleared first, so a list without a usable first name doesn't leave the previous login's
        // account in place.
        g_gcApiGameAccount[0] = 0;
        if (data->list.names && data->list.names[0])
            StrCopy(g_gcApiGameAccount, data->list.names[0], GC_EMAIL_CHARS);
        GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    case 6:
        return;
    default:
        LogMsgA(LOG_DIAGNOSTIC, "Unknown PortalNotify code = %s", NotifyName(code));
        PostLoginFailure(GC_ERROR_PORTAL_NOTIFY, data, nullptr);
        return;
    }
}

// Leaves the character list and the masks alone; GcApiLogout clears those itself. NET_PENDING
// marks the account data as not yet known.
void GcApiClearSession() {
    IGcApiClearCurrentCharacter();
    g_gcApiFriends.SetCount(0, 0);
    g_gcApiFriendsCapped = false;
    g_gcApiProducts.SetCount(0, 0);
    g_gcApiAuthDataError = NET_PENDING;
}

void GcApiLogout() {
    // Unlike the login's mask this one includes GC_TRANS_MASK_END_GAME, so the game connection
    // ends too.
    GcApiCancelMatching(GC_TRANS_MASK_LOGOUT);
    GcApiRunTransactions();
    uint32_t connectionId;
    // The logout message needs a working auth connection and has to go before the session is
    // ended.
    if (GcAuthGetStatus(&connectionId) == 0) {
        const uintptr_t args[] = {GC_AUTH_SEND_LOGOUT, 0};
        GcAuthSend(args, 2);
        GcAuthEndSession();
    }
    GcApiClearSession();
    // Read after the clearing: without a current character this is 0, which is what listeners are
    // told.
    const uint32_t loggedIn = IGcApiIsLoggedIn();
    GcApiPost(GC_CODE_SESSION_CHANGED, &loggedIn, sizeof(loggedIn));
    g_gcApiCharacters.SetCount(0, 0);
    g_gcApiAccessMask[0] = g_gcApiAccessMask[1] = 0;
    g_gcApiFeatureMask[0] = g_gcApiFeatureMask[1] = 0;
}

void GcApiSelectCharacter(const wchar_t* name) {
    ASSERT(name);
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_SELECT_CHARACTER, GC_RESULT_SELECT_CHARACTER, GC_AUTH_SEND_SELECT_CHARACTER);
    t->type |= GC_TRANS_TYPE_ENDS_SESSION;
    // Copied before the current character is cleared, so name may point at that very buffer.
    StrCopy(t->text1, name, GC_NAME_CHARS);
    IGcApiClearCurrentCharacter();
    GcPacker p(&t->request, GC_AUTH_SEND_SELECT_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}

void GcApiChangeTerritory(int32_t gameType, uint32_t b, uint32_t c, int32_t territory,
                          const wchar_t* name, const uint8_t* id, const uint8_t* block,
                          uint32_t value) {
    // Cancels only kinds 14, 15 and 16; other requests keep running.
    GcApiCancelMatching(GC_TRANS_TYPE_PLAY_GROUP);
    if (name)
        StrCopy(g_gcApiCurrentCharacter, name, GC_NAME_CHARS);
    // A null id zeroes the current id, whereas a null name keeps the current name.
    if (id)
        memcpy(g_gcApiCharacterId, id, GC_ID_BYTES);
    else
        memset(g_gcApiCharacterId, 0, GC_ID_BYTES);
    // Resolved now, so the request and its result carry a real territory: with 17 current, -3 is
    // sent as 17.
    const uint32_t where =
        territory == GC_TERRITORY_CURRENT ? g_gcApiTerritory : (uint32_t)territory;
    // The low five bits decide, so 2 and 34 both count. The sign test is needed because -30 & 0x1F
    // is also 2.
    const bool mission = gameType >= 0 && (gameType & 0x1F) == 2;
    const uint32_t requestId = mission ? GC_AUTH_SEND_TERRITORY_MISSION : GC_AUTH_SEND_TERRITORY;
    GcTransaction* t =
        IGcApiCreateTransaction(GC_TRANS_KIND_TERRITORY, GC_RESULT_TERRITORY, requestId);
    t->type |= GC_TRANS_TYPE_ENDS_SESSION;
    // Kept for the result. The reply replaces the first two, while args[4] is handed back even for
    // a mission, whose message doesn't carry value.
    t->args[0] = (uint32_t)gameType;
    t->args[1] = b;
    t->args[2] = c;
    t->args[3] = where;
    t->args[4] = value;
    memcpy(t->id, g_gcApiCharacterId, GC_ID_BYTES);
    if (block)
        memcpy(t->block, block, GC_ID_BYTES);
    GcPacker p(&t->request, requestId);
    p.U32(t->transId);
    p.U32((uint32_t)gameType);
    p.U32(b);
    p.U32(c);
    p.U32(where);
    // The two message ids differ in their last field, the id-sized block or a single word, so this
    // choice must match requestId.
    if (mission)
        p.Bytes(t->block, GC_ID_BYTES);
    else
        p.U32(value);
    IGcApiStartTransaction(t);
}

void GcApiReturnToTerritory() {
    // The same request for the current character, which stays.
    wchar_t name[GC_NAME_CHARS];
    uint8_t id[GC_ID_BYTES];
    // GcApiChangeTerritory writes these same globals, so passing them directly would copy each
    // buffer onto itself. The id must be passed as well, since null would zero it.
    StrCopy(name, g_gcApiCurrentCharacter, GC_NAME_CHARS);
    memcpy(id, g_gcApiCharacterId, GC_ID_BYTES);
    GcApiChangeTerritory(GC_GAME_TYPE_RETURN, 0, 0, GC_TERRITORY_CURRENT, name, id, nullptr, 0);
}

void GcApiPlay(uint32_t a, uint32_t b, const ExeAddress* address, uint32_t c, uint32_t d,
               uint32_t e) {
    ASSERT(address);
    // Cancels the play group and also ends the game connection.
    GcApiCancelMatching(GC_TRANS_MASK_PLAY);
    // The request id is 0 because this transaction packs no auth server message; what it sends is
    // the hello built below.
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_PLAY, GC_RESULT_PLAY, 0);
    t->args[0] = a;
    t->args[1] = b;
    t->args[2] = c;
    t->args[3] = d;
    t->args[4] = e;
    t->address = *address;
    // The 16 words are a fixed layout: six single words, the session key in words 6 to 9, the
    // character id in 10 to 13, then d and e.
    uint32_t* h = t->hello;
    h[0] = GC_GAME_HELLO_TAG;
    h[1] = GC_AUTH_BUILD;
    h[2] = GC_PORTAL_PROGRAM_ID;
    h[3] = a;
    h[4] = b;
    h[5] = c;
    memcpy(h + 6, g_gcApiSessionKey, GC_ID_BYTES);
    memcpy(h + 10, g_gcApiCharacterId, GC_ID_BYTES);
    h[14] = d;
    h[15] = e;
    IGcApiStartTransaction(t);
}

uint32_t GcApiGetAccountType() {
    return g_gcApiAccountType;
}

uint64_t GcApiGetAccessMask(int effective) {
    return g_gcApiAccessMask[effective ? 1 : 0];
}

uint64_t GcApiGetFeatureMask(int effective) {
    return g_gcApiFeatureMask[effective ? 1 : 0];
}

// Binary search that relies on IGcApiSetProducts having sorted the entries by id, the low 16 bits,
// with the value above. With ids 4, 12, 89 and 300, looking for 12 tries 89, then 12. A missing id
// returns 0, the same as a stored value of 0.
uint32_t GcApiGetProductValue(uint32_t id) {
    unsigned lo = 0;
    unsigned hi = g_gcApiProducts.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const uint32_t entry = g_gcApiProducts[mid];
        if ((entry & 0xFFFF) == id)
            return entry >> 16;
        if ((entry & 0xFFFF) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

uint32_t GcApiGetTerritory() {
    return g_gcApiTerritory;
}

uint32_t GcApiGetAccountTerritory() {
    return g_gcApiAccountTerritory;
}

void GcApiSetTerritoryValue(int32_t territory) {
    // GC_TERRITORY_CURRENT means no change, so -3 is never stored as a territory.
    if (territory != GC_TERRITORY_CURRENT)
        g_gcApiTerritory = (uint32_t)territory;
}

uint32_t GcApiGetRenamesUsed() {
    return g_gcApiRenamesUsed;
}

void GcApiIncrementRenamesUsed() {
    ++g_gcApiRenamesUsed;
}

void GcApiGetCharacterSummary(const wchar_t* name, GcCharSummary* out) {
    ASSERT(out);
    // Looks up without adding, so asking about an unknown name doesn't grow the list; the caller
    // gets a zeroed summary instead.
    const GcCharSummary* entry = IGcApiCharacterEntry(name ? name : g_gcApiCurrentCharacter, false);
    if (entry)
        *out = *entry;
    else
        memset(out, 0, sizeof(*out));
}

bool GcApiGetCharacterByIndex(unsigned index, GcCharSummary* out) {
    ASSERT(out);
    // On false, out is left untouched, unlike in GcApiGetCharacterSummary.
    if (index >= g_gcApiCharacters.Count())
        return false;
    *out = g_gcApiCharacters[index];
    return true;
}

unsigned GcApiGetCharacterCount() {
    return g_gcApiCharacters.Count();
}

// The array sizes are not enforced by the language: the caller must provide room for GC_NAME_CHARS
// characters and GC_ID_BYTES bytes.
void GcApiGetCurrentCharacter(wchar_t name[GC_NAME_CHARS], uint8_t id[GC_ID_BYTES]) {
    ASSERT(name);
    ASSERT(id);
    StrCopy(name, g_gcApiCurrentCharacter, GC_NAME_CHARS);
    memcpy(id, g_gcApiCharacterId, GC_ID_BYTES);
}

bool GcApiIsLoggedIn() {
    return IGcApiIsLoggedIn();
}

// ---------------------------------------------------------------------------
// The account id and the instance values of the game connection.

namespace {
// Zero until GcApiSetInstanceValues is called; neither logout nor GcApiClearSession resets them.
uint32_t s_instanceValues[2];
}  // namespace

// Hands out the same bytes that GcApiPlay puts into the hello as the session key.
void GcApiGetGuid(uint8_t out[GC_ID_BYTES]) {
    ASSERT(out);
    memcpy(out, g_gcApiSessionKey, GC_ID_BYTES);
}

void GcApiSetInstanceValues(uint32_t a, uint32_t b) {
    s_instanceValues[0] = a;
    s_instanceValues[1] = b;
}

void GcApiGetInstanceValues(uint32_t* a, uint32_t* b) {
    ASSERT(a && b);
    *a = s_instanceValues[0];
    *b = s_instanceValues[1];
}
