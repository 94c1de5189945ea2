// The tournament window tests' mission client: tournaments, entries and
// party lists put into the real client's displayed table as its messages
// would put them, its sends recorded and its clock and broadcasts under the
// test's control.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/autotourn/autotourn.h"

namespace atntest {

// What a test gives of a tournament; the words of the mission client's
// record are written by position (messages 368 and 371 as the client keeps
// them: f1, f2, f3, f4, f6, f7, f8, f9, f10, f11, f12, f13, f14-f18, f19,
// f21, f20, f22, f23).
struct Tourn {
    uint32_t id = 1;
    uint32_t type = 0;
    uint32_t name = 2684;
    uint32_t description = 100298;
    uint32_t start = 1000;
    uint32_t end = 2000;
    uint32_t next = 1500;
    uint32_t rounds = 3;
    uint32_t stage = 1;
    uint32_t current = 0;
    uint32_t instances = 4;
    uint32_t typeValue1 = 5;
    uint32_t typeValue2 = 6;
    uint32_t entry = 0;
    uint32_t tickets = 1;
    uint32_t ticketType = 0;
    uint32_t period = 2;
};

inline MissionTourn Record(const Tourn& t) {
    MissionTourn r = {};
    const uint32_t byWord[MISSION_TOURN_WORDS] = {
        t.id,        t.type,       t.name,  t.description, t.start,   t.end,     t.next,       77, 78,       t.rounds, t.stage,
        t.current,   t.instances,  t.typeValue1, t.typeValue2, 79, 80, t.entry, t.tickets, t.ticketType, 81,     t.period};
    memcpy(r.words, byWord, sizeof(byWord));
    return r;
}

inline void AddTourn(const Tourn& t) {
    MissionCliContext* ctx = IMissionCliGetContext();
    auto record = std::make_unique<MissionTournRecord>();
    record->record = Record(t);
    (*ctx->tournDisplayed)[t.id] = std::move(record);
}

inline void RemoveTourn(uint32_t id) {
    IMissionCliGetContext()->tournDisplayed->erase(id);
}

// A party (a match record by position: field 1, field 4, fields 5-8, 10, 9,
// 11-14, 16, 15, 17-19, the ordinal, field 20).
struct Party {
    std::wstring name = L"Party";
    std::wstring tag;
    int32_t opponent = -1;
    uint32_t a[6] = {1, 2, 3, 4, 5, 6};
    uint32_t b[6] = {11, 12, 13, 14, 15, 16};
    uint32_t nameNumber = 0;
    uint32_t stillIn = 1;
    uint32_t first = 0;
    uint32_t status = 1;
};

inline void SetParties(uint32_t id, uint32_t instance, const std::vector<Party>& parties) {
    MissionCliContext* ctx = IMissionCliGetContext();
    auto it = ctx->tournDisplayed->find(id);
    if (it == ctx->tournDisplayed->end())
        return;
    MissionRound& round = it->second->rounds[instance];
    round.matches.clear();
    uint32_t ordinal = 0;
    for (const Party& p : parties) {
        auto m = std::make_unique<MissionMatch>();
        *m = {};
        wcsncpy(m->name, p.name.c_str(), 31);
        wcsncpy(m->tag, p.tag.c_str(), 4);
        uint32_t* w = m->words;
        w[0] = 900;
        w[1] = (uint32_t)p.opponent;
        for (int k = 0; k < 6; ++k) {
            w[2 + k] = p.a[k];
            w[8 + k] = p.b[k];
        }
        w[14] = p.nameNumber;
        w[15] = p.stillIn;
        w[16] = p.first;
        w[17] = ++ordinal;
        w[18] = p.status;
        round.matches.push_back(std::move(m));
    }
}

// The party's registration (an entry of the tournament whose type is the
// instance).
inline void Register(uint32_t id, uint32_t instance) {
    MissionTournEntry entry = {};
    entry.key = id;
    entry.type = instance;
    entry.value = 1;
    IMissionCliGetContext()->tournEntries.push_back(entry);
}

inline std::vector<std::string>& Sent() {
    static std::vector<std::string> sent;
    return sent;
}
inline uint32_t& NowMs() {
    static uint32_t now;
    return now;
}

// The mission client's services: a connection that records each message as
// its words ("148 7 2 0"), the test's clock and the frames' broadcast.
inline void InstallMissionHooks() {
    Sent().clear();
    NowMs() = 10000;
    MissionCliServices hooks = {};
    hooks.getConnection = [] { return reinterpret_cast<MsgConn*>(&Sent()); };
    hooks.sendData = [](MsgConn*, unsigned bytes, const void* data) {
        std::string line;
        for (unsigned k = 0; k + 4 <= bytes; k += 4) {
            uint32_t word;
            memcpy(&word, static_cast<const uint8_t*>(data) + k, 4);
            line += (k ? " " : "") + std::to_string(word);
        }
        Sent().push_back(line);
    };
    hooks.sendWords = [](MsgConn*, const uintptr_t* msg, unsigned count) {
        std::string line;
        for (unsigned k = 0; k < count; ++k)
            line += (k ? " " : "") + std::to_string(msg[k]);
        Sent().push_back(line);
    };
    hooks.nowMs = [] { return NowMs(); };
    hooks.nowSeconds = [] { return (int64_t)NowMs() / 1000; };
    hooks.broadcast = [](uint32_t code, void* param) { FrameBroadcastMessage(code, param, nullptr); };
    MissionCliSetTestHooks(&hooks);
}

// The party-list requests (message 148) sent so far.
inline std::vector<std::string> Watches() {
    std::vector<std::string> out;
    for (const std::string& line : Sent())
        if (line.rfind("148 ", 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace atntest
