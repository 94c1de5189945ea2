// Which characters a chat line may contain in a home territory.
//
// Chat lines are typed by players: the check never asserts on their content.
// A pure function of its arguments; any thread may call.
#pragma once

#include <cstdint>

// Failure bits of the chat check.
enum : uint32_t {
    GM_CHAT_FAILED_TOO_LONG = 0x1,     // no end within the buffer
    GM_CHAT_FAILED_CONTROL = 0x2,      // a control character or one outside every known range
    GM_CHAT_FAILED_TERRITORY = 0x8,    // a character the territory does not offer
};

// What the check returns when any failure bit is set.
constexpr uint32_t GM_CHAT_RESULT_REJECTED = 138;

// The territory that offers every script (8 and above count as 0).
constexpr unsigned GM_CHAT_TERRITORY_ALL = 7;

// Copies src into dst (maxDstChars characters, terminator included), "#" in
// place of every character the territory does not allow, and stores the
// failure bits in *failureFlags. With unrestricted every script passes;
// control characters and characters outside the known ranges never do. A
// line that does not end within maxDstChars - 1 characters is cut there with
// GM_CHAT_FAILED_TOO_LONG. Returns GM_CHAT_RESULT_REJECTED when any bit is
// set, else 0. Null pointers and maxDstChars 0 are fatal.
uint32_t GmChatTextCheck(wchar_t* dst, const wchar_t* src, unsigned maxDstChars,
                         unsigned territory, bool unrestricted, uint32_t* failureFlags);
