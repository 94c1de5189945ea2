// Handlers of the character protocol's server messages on player stats, titles and values.
#include "game/char/charrecv_int.h"

// Unpacks server messages on preferences, scores, stats and titles into plain arguments and hands
// them to the operation table g_charRecvOps. A reader walks the fields one after another, so the
// reads must follow the message's field order; they go into locals first because C++ leaves the
// order in which call arguments are evaluated open. The handlers keep no state of their own: each
// makes one call and returns 1. The score messages depend on one another, since 190 brings bare
// values that 192 or 193 then shapes into slices.
int ICharRecv180(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t bytesCount;
    const uint8_t* const bytes = in.Bytes(256, &bytesCount);
    g_charRecvOps.CharCliOnPrefData(bytesCount, bytes);
    return 1;
}

// Delivers score values ahead of the message that gives them a shape, so it must come before its
// 192 or 193. Two slices of three columns travel as six words, {1, 2, 3, 4, 5, 6}.
int ICharRecv190(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t scoreDataCount;
    const uint32_t* const scoreData = in.List(64, &scoreDataCount);
    g_charRecvOps.CharCliOnScoreListAppend(scoreDataCount, scoreData);
    return 1;
}

// Cuts the words appended by 190 into slices: after six words, sliceCount 2 with columnsetMask 1
// (column set 0) makes two slices of three values.
int ICharRecv192(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t sliceCount = in.Word();
    const uint32_t columnsetMask = in.Word();
    g_charRecvOps.CharCliOnScores(sliceCount, columnsetMask);
    return 1;
}

// Takes the values of one slice from a new 190. With slices 0 and 1 present, {7, 8, 9} and
// sliceIndex 2 bring the slice count to 3.
int ICharRecv193(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t sliceIndex = in.Word();
    const uint32_t columnsetMask = in.Word();
    g_charRecvOps.CharCliOnScoreUpdate(sliceIndex, columnsetMask);
    return 1;
}

int ICharRecv222(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnPrefReset(agent, value);
    return 1;
}

// A stat's place in the message is its number: the fourth word is stat 3, so two swapped reads
// would file values under the wrong stats. If the stats stand at 1 and only the fourth word
// differs, say 5, stat 3 alone is announced.
int ICharRecv232(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t stat0 = in.Word();
    const uint32_t stat1 = in.Word();
    const uint32_t stat2 = in.Word();
    const uint32_t stat3 = in.Word();
    const uint32_t stat4 = in.Word();
    const uint32_t stat5 = in.Word();
    const uint32_t stat6 = in.Word();
    const uint32_t stat7 = in.Word();
    const uint32_t stat8 = in.Word();
    const uint32_t stat9 = in.Word();
    const uint32_t stat10 = in.Word();
    const uint32_t stat11 = in.Word();
    const uint32_t stat12 = in.Word();
    const uint32_t stat13 = in.Word();
    const uint32_t stat14 = in.Word();
    g_charRecvOps.CharCliOnStats(stat0, stat1, stat2, stat3, stat4, stat5, stat6, stat7, stat8,
                                 stat9, stat10, stat11, stat12, stat13, stat14);
    return 1;
}

// Messages 233 to 236 share this one-word layout; the message number, not a field, says which
// extra value is meant.
int ICharRecv233(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnStatExtra0(value);
    return 1;
}

int ICharRecv234(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnStatExtra1(value);
    return 1;
}

int ICharRecv235(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnStatExtra2(value);
    return 1;
}

int ICharRecv236(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnStatExtra3(value);
    return 1;
}

// Relative where 232 is absolute: delta 4 on stat 3 standing at 1 leaves 5. The announcement runs
// from a queued callback, so it need not have happened when this returns.
int ICharRecv237(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t stat = in.Word();
    const uint32_t delta = in.Word();
    g_charRecvOps.CharCliOnStatDelta(stat, delta);
    return 1;
}

// The message has bits before mask, while the UI post has them the other way round: 5 and 7 go out
// as 7, 5.
int ICharRecv238(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t bits = in.Word();
    const uint32_t mask = in.Word();
    g_charRecvOps.CharCliOnVisFlags(bits, mask);
    return 1;
}

int ICharRecv242(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t trackId = in.Word();
    const uint32_t flags = in.Word();
    const uint32_t tier = in.Word();
    const wchar_t* const name = in.Text(8);
    g_charRecvOps.CharCliOnTitleTrack(trackId, flags, tier, name);
    return 1;
}

int ICharRecv244(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t titleId = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnTitleValue(titleId, value);
    return 1;
}

int ICharRecv245(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t titleId = in.Word();
    const uint32_t word1 = in.Word();
    const uint32_t word2 = in.Word();
    const uint32_t word3 = in.Word();
    const uint32_t word4 = in.Word();
    const uint32_t word5 = in.Word();
    const uint32_t word6 = in.Word();
    const uint32_t word7 = in.Word();
    const uint32_t word8 = in.Word();
    // A text fills a fixed slot however short it is. This one takes 8 units of 16 bits, so
    // description starts 16 bytes after name, and the size given here has to match the message's
    // layout.
    const wchar_t* const name = in.Text(8);
    const wchar_t* const description = in.Text(8);
    g_charRecvOps.CharCliOnTitle(titleId, word1, word2, word3, word4, word5, word6, word7, word8,
                                 name, description);
    return 1;
}

int ICharRecv251(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t effectCount = in.Word();
    const uint32_t effectMode = in.Word();
    g_charRecvOps.CharCliOnEffectCount(effectCount, effectMode);
    return 1;
}
