// Handlers of the character protocol's server messages on quests, markers, map and missions.
#include "game/char/charrecv_int.h"

// Decodes server messages about quests, map markers, map setup, missions and completion, and
// forwards each to one operation of g_charRecvOps. The handlers read their fields strictly in
// message order through a CCharRecvReader and keep nothing between messages. Positions come as two
// floats followed by a plane word and are gathered in a CharRecvPoint. Texts and lists are handed
// on as the pointers the reader returned, without a copy made here. The second parameter is unused
// and the handlers return 1.
int ICharRecv72(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    // Declared without an initialiser, so x, y and plane must all be read before the point is
    // passed on.
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    const uint32_t flags = in.Word();
    // Three texts of the same type and size follow each other. Only their order tells name,
    // objective and log text apart.
    const wchar_t* const name = in.Text(8);
    const wchar_t* const objective = in.Text(8);
    const wchar_t* const logText = in.Text(8);
    // This word lies behind the texts, so it can't be read together with map and flags above.
    const uint32_t logValue = in.Word();
    g_charRecvOps.CharCliOnQuestAdd(quest, position, map, flags, name, objective, logText,
                                    logValue);
    return 1;
}

int ICharRecv73(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    g_charRecvOps.CharCliOnQuestDone(quest);
    return 1;
}

// List returns the words and stores their number in listCount. The operation gets that number in
// words, unlike ICharRecv147, which passes bytes.
int ICharRecv74(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(64, &listCount);
    g_charRecvOps.CharCliOnQuestDoneBits(listCount, list);
    return 1;
}

int ICharRecv75(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    const wchar_t* const text = in.Text(128);
    const wchar_t* const text2 = in.Text(128);
    g_charRecvOps.CharCliOnQuestDescription(quest, text, text2);
    return 1;
}

// Has the same layout as ICharRecv80 and ICharRecv82: quest, point, map. The three differ only in
// the operation they call, so a change to the layout of one says nothing about the others.
int ICharRecv76(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    g_charRecvOps.CharCliOnQuestMarker(quest, position, map);
    return 1;
}

// Three words, read just as in ICharRecv107; the two messages stay apart through the operation
// called.
int ICharRecv77(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnCompletionReward(value, value2, value3);
    return 1;
}

// Carries the fields of ICharRecv72 without the point and the map, so the flags follow directly
// after the quest id.
int ICharRecv79(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    const uint32_t flags = in.Word();
    const wchar_t* const name = in.Text(8);
    const wchar_t* const objective = in.Text(8);
    const wchar_t* const logText = in.Text(8);
    const uint32_t logValue = in.Word();
    g_charRecvOps.CharCliOnQuestInfo(quest, flags, name, objective, logText, logValue);
    return 1;
}

int ICharRecv80(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    g_charRecvOps.CharCliOnQuestMarkerMove(quest, position, map);
    return 1;
}

int ICharRecv81(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    g_charRecvOps.CharCliOnQuestRemove(quest);
    return 1;
}

int ICharRecv82(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t map = in.Word();
    g_charRecvOps.CharCliOnQuestActive(quest, position, map);
    return 1;
}

int ICharRecv83(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t quest = in.Word();
    const wchar_t* const text = in.Text(128);
    g_charRecvOps.CharCliOnQuestSummary(quest, text);
    return 1;
}

// A bare point: no quest id or map comes with it, so the first read is already a float.
int ICharRecv102(const void* message, void*) {
    CCharRecvReader in(message);
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    g_charRecvOps.CharCliOnObjectivePoint(position);
    return 1;
}

int ICharRecv107(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnCompletionRewardB(value, value2, value3);
    return 1;
}

int ICharRecv137(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(64, &listCount);
    g_charRecvOps.CharCliOnMapInitData(listCount, list);
    return 1;
}

int ICharRecv138(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnMapInitStart(value, value2, value3);
    return 1;
}

int ICharRecv139(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnMapExplore(value, value2);
    return 1;
}

// Sends a marker with its point, three values and label together. ICharRecv142 and ICharRecv143
// carry value1 or value3 alone for a marker.
int ICharRecv140(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t marker = in.Word();
    CharRecvPoint position;
    position.x = in.Float();
    position.y = in.Float();
    position.plane = in.Word();
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    // The label is the last field, after the three values.
    const wchar_t* const label = in.Text(8);
    g_charRecvOps.CharCliOnMarkerSet(marker, position, value1, value2, value3, label);
    return 1;
}

int ICharRecv141(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t marker = in.Word();
    g_charRecvOps.CharCliOnMarkerRemove(marker);
    return 1;
}

int ICharRecv142(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t marker = in.Word();
    const uint32_t value1 = in.Word();
    g_charRecvOps.CharCliOnMarkerValue1(marker, value1);
    return 1;
}

int ICharRecv143(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t marker = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnMarkerValue3(marker, value3);
    return 1;
}

// Reads five lists that follow each other in the message and passes them in one call, each as a
// byte count and a pointer.
int ICharRecv147(const void* message, void*) {
    CCharRecvReader in(message);
    // Entry k of counts belongs to entry k of lists. Both arrays start unset and are filled by the
    // loop.
    uint32_t counts[5];
    const uint32_t* lists[5];
    // The lists must be read in rising order, because each List call starts where the one before
    // it ended.
    for (unsigned k = 0; k < 5; ++k)
        lists[k] = in.List(CHAR_RECV_MISSION_WORDS, &counts[k]);
    // List counts words while this operation takes bytes, hence the factor 4: a list of 3 words is
    // passed as 12.
    g_charRecvOps.CharCliOnMissionBits(4 * counts[0], lists[0], 4 * counts[1], lists[1],
                                       4 * counts[2], lists[2], 4 * counts[3], lists[3],
                                       4 * counts[4], lists[4]);
    return 1;
}

// Carries one mission and its flags, where ICharRecv147 brings whole lists.
int ICharRecv148(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t mission = in.Word();
    const uint32_t flags = in.Word();
    g_charRecvOps.CharCliOnMissionBit(mission, flags);
    return 1;
}

int ICharRecv149(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    g_charRecvOps.CharCliOnCompletionRecord(value, value2, value3, value4, value5);
    return 1;
}

int ICharRecv150(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t medal = in.Word();
    const wchar_t* const text = in.Text(128);
    g_charRecvOps.CharCliOnCompletion(medal, text);
    return 1;
}

// The kind comes first and goes on unchecked with its three values; no case is chosen here by
// kind.
int ICharRecv151(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t kind = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    g_charRecvOps.CharCliOnCompletionEntry(kind, value, value2, value3);
    return 1;
}

int ICharRecv152(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t mission = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnMissionMark(mission, value);
    return 1;
}

// The list limit is 32 here, against 64 in ICharRecv74 and ICharRecv137.
int ICharRecv249(const void* message, void*) {
    CCharRecvReader in(message);
    uint32_t listCount;
    const uint32_t* const list = in.List(32, &listCount);
    g_charRecvOps.CharCliOnLocationBits(listCount, list);
    return 1;
}

// The single-location counterpart of ICharRecv249, with two more values beside the location.
int ICharRecv250(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t locationBit = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    g_charRecvOps.CharCliOnLocationBit(locationBit, value, value2);
    return 1;
}
