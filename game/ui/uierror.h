// Error texts of the client's windows: what a failed request, a refused
// login or a lost connection says to the player. A request's result record
// (the payload of its result event, beginning with the u32 error code) is
// turned into a coded text with the server address and, for the login, a
// diagnostic code that helps support. Records come from the servers: only
// the fields of the request kind are read, and only within the record's
// size. Results are scratch coded strings (valid until the next
// TextReleaseBuffers). Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ExeAddress;

// Text ids of the module.
enum : uint32_t {
    UI_ERROR_TEXT_PASS_THROUGH = 8,      // {7: shown unchanged}
    UI_ERROR_TEXT_TERRITORY_TAIL = 17,
    UI_ERROR_TEXT_WITH_CODE = 1240,      // {10: message, 8: "%03u"}
    UI_ERROR_TEXT_WITH_ADDRESS = 1241,   // {10: message, 11: address}
    UI_ERROR_TEXT_UNKNOWN = 1272,        // every code without a text of its own
    UI_ERROR_TEXT_BANNED = 1271,
    UI_ERROR_TEXT_TWO_ADDRESSES = 38864, // {10: message, 11: first, 12: second}
};

// Error codes with dialogs of their own.
enum : uint32_t {
    UI_ERROR_CODE_LOST = 7,          // the reconnect record's address is added
    UI_ERROR_CODE_REAUTH = 14,
    UI_ERROR_CODE_CONFIRM = 104,
    UI_ERROR_CODE_SUBCODE_A = 175,   // reported as code * 10000 + sub-code
    UI_ERROR_CODE_SUBCODE_B = 179,
    UI_ERROR_CODE_WIDE = 227,
};

// The text of a failed request of the given kind (its result code) from its
// result record of `bytes` bytes (fewer than 4: error code 0). *errorCode
// (must not be null: assertion "errorCode") takes the code to show, normally
// the record's error code.
const CodedString* UiErrorGetText(uint32_t kind, const void* record, uint32_t bytes,
                                  uint32_t* errorCode);

// The common text of an error code; *addressUsed (may be null) is cleared.
const CodedString* UiErrorCodeText(uint32_t errorCode, bool* addressUsed);

// The text of an account ban of `minutes` for `reason`.
const CodedString* UiErrorBanText(uint32_t minutes, uint32_t reason);

// The text of a territory refusal; with an address (not null and not all
// zero) it names the address and sets *addressUsed (may be null).
const CodedString* UiErrorRegionText(int32_t territory, const ExeAddress* address,
                                     bool* addressUsed);

// The text of a store request's error: code and sub-code (0 when absent).
// *errorCode takes the code to show.
const CodedString* UiErrorSubcodeText(uint32_t code, uint32_t subcode, uint32_t* errorCode);

// The sub-code's text for codes 175 and 179, or 0 when it has none.
uint32_t UiErrorSubcodeTextId(uint32_t subcode);

// The message followed by the server address (when given and not all zero)
// and, for error code 7, the reconnect record's address when it differs.
const CodedString* UiErrorAppendAddress(uint32_t errorCode, const ExeAddress* address,
                                        const CodedString* message);

// The seams to the mission client and the account session; a null table (or
// slot) restores the real calls.
struct UiErrorTestHooks {
    // The reconnect record's server address into *out; zeros when none.
    void (*getReconnectAddress)(ExeAddress* out);
    uint32_t (*getAccountTerritory)();
};
void UiErrorSetTestHooks(const UiErrorTestHooks* hooks);

// ---------------------------------------------------------------------------
// The error dialogs: modal children of a caller's frame (0: a top-level
// dialog) that tell their parent when the player is done and then go.

// Styles of the error frames.
enum : uint32_t {
    UI_ERROR_STYLE_DIALOG = 0xA0,
    UI_ERROR_STYLE_NO_ICON = 0x1000,
    UI_ERROR_STYLE_WIDE = 0x2000,
    UI_ERROR_STYLE_PLAIN = 0x80,  // confirmation by name and re-authentication
};

// Notifications of the error dialogs to their parent.
enum : uint32_t {
    UI_ERROR_NOTIFY_OK = 6,      // dismissed; the confirmation's "yes"
    UI_ERROR_NOTIFY_CANCEL = 7,  // the confirmation's "no"; re-authentication failed
};

// Child code of the inner dialog.
enum : uint32_t { UI_ERROR_CHILD_DIALOG = 0 };

// Ordinary errors and messages: a message dialog with one button (5). The
// create parameter is the coded text.
int UiErrorProc(const FrameMsgHdr* hdr, void* param, void* out);
// Error 104: buttons 5 (notifies 7) and 2 (notifies 6).
int UiErrorConfirmProc(const FrameMsgHdr* hdr, void* param, void* out);
// Error 14: the re-authentication dialog; its 6 is told as 7 and its 7 as 6.
int UiErrorReauthProc(const FrameMsgHdr* hdr, void* param, void* out);

// The text in a UiErrorProc with styles 0xA0, 0x10A0 without an icon, plus
// 0x2000 wide.
uint32_t UiErrorCreateDialog(uint32_t parent, uint32_t childCode, const CodedString* text,
                             bool noIcon, bool wide);
// The dialog of an error code: 14 re-authentication, 104 the confirmation of
// the text, others the text with the code as three digits (wide for 227).
uint32_t UiErrorCreateCodeDialog(uint32_t parent, uint32_t childCode, const CodedString* text,
                                 uint32_t errorCode);
// The dialog of a failed request's result record (see UiErrorGetText).
uint32_t UiErrorCreateFromRecord(uint32_t parent, uint32_t childCode, uint32_t kind,
                                 const void* record, uint32_t bytes);
// The dialog of an error code about a name (25, 29 and 31 name it).
uint32_t UiErrorCreateNamedDialog(uint32_t parent, uint32_t childCode, uint32_t errorCode,
                                  const wchar_t* name);
// The dialog of an error code with its common text.
uint32_t UiErrorCreateForCode(uint32_t parent, uint32_t childCode, uint32_t errorCode);
uint32_t UiErrorCreateReauthDialog(uint32_t parent, uint32_t childCode);
