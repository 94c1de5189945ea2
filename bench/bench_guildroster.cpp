// The guild window's roster of 500 members: the 60-second refresh (every
// state column checked, the changed ones drawn, the rows sorted again when
// one changed) and 100 member updates (each row drawn and moved to its
// place), beside sorting the same rows with std::sort on the same key after
// each of those 101 events, in one run. On the graphics layer's null back
// end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_models.h"
#include "bench/bench_strings.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text_int.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/guild/guild.h"

namespace {

constexpr uint32_t BENCH_GUILD_MEMBERS = 500;
constexpr uint32_t BENCH_GUILD_UPDATES = 100;

uint32_t s_benchGuildNow = 0;

// The rows of one rank as the roster shows them.
std::vector<uint32_t> BenchGuildRows(uint32_t page, uint32_t rank) {
    const uint32_t categories = FrameGetChild(FrameGetChild(page, 0), 0);
    TArray<uint32_t> items;
    CtlFrameListGetItems(FrameGetChild(CtlFrameListGetItemFrameId(categories, rank), 2), &items, true);
    std::vector<uint32_t> ids;
    for (unsigned k = 0; k < items.Count(); ++k)
        ids.push_back(FrameGetCode(items[k]));
    return ids;
}

}  // namespace

BENCH(guild_roster_page) {
    const BenchEmptyArchive archive(L"vh_bench_guild");
    const BenchNullDevice device;
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);

    GuildCliServices services = {};
    services.sendData = [](unsigned, const void*) {};
    services.characterName = [] { return L"Egil"; };
    services.nowMs = [] { return s_benchGuildNow; };
    services.broadcast = [](uint32_t, void*) {};
    GuildCliSetTestHooks(&services);
    GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
    PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
    GuildCliContext* ctx = IGuildCliGetContext();
    ctx->playerRank = 3;
    GuildContextCreate();

    // 500 members of rank 3: a fifth online, the rest last seen from a
    // minute to a few weeks ago.
    std::mt19937 rng(500);
    std::vector<GuildMember*> members;
    for (uint32_t n = 0; n < BENCH_GUILD_MEMBERS; ++n) {
        auto m = std::make_unique<GuildMember>();
        const std::wstring name = L"Member" + std::to_wstring(rng() % 100000);
        wcsncpy(m->name, name.c_str(), GUILD_MEMBER_NAME_CHARS - 1);
        wcsncpy(m->displayName, name.c_str(), GUILD_MEMBER_NAME_CHARS - 1);
        m->rank = 3;
        m->status = n % 5 == 0 ? 1 + rng() % 3 : 0;
        m->statusValue = m->status ? 0 : 1 + rng() % 40000;
        GuildMember* raw = m.get();
        raw->id = ctx->members.Take(std::move(m));
        ++ctx->rankCount[3];
        members.push_back(raw);
    }
    const uint32_t page = FrameCreate(0, 0, 1, GuildRosterProc, nullptr, nullptr);
    FrameSetRect(page, {0, 0}, {600, 700});

    // One round: the refresh after a minute, then 100 members changing their
    // state (an online member goes offline just now, an offline one comes
    // online).
    uint32_t updateAt = 0;
    auto ours = [&] {
        s_benchGuildNow += 60000;
        FrameMsgTimer timer = {0, 60};
        IFrameSend(FrameFromId(page), FRAME_MSG_TIMER, &timer, nullptr);
        for (uint32_t u = 0; u < BENCH_GUILD_UPDATES; ++u) {
            GuildMember* m = members[(updateAt++ * 7) % BENCH_GUILD_MEMBERS];
            GuildMemberUpdatedMsg msg = {m, m->statusTime, m->statusValue};
            m->status = m->status ? 0 : 1;
            m->statusValue = m->status ? 0 : 1;
            m->statusTime = s_benchGuildNow;
            FrameBroadcastMessage(GUILD_MSG_MEMBER_UPDATED, &msg, nullptr);
        }
    };
    // The reference: the same rows sorted with std::sort on the same key after
    // each of the 101 events.
    std::vector<const GuildMember*> sorted(members.begin(), members.end());
    auto theirs = [&] {
        for (uint32_t e = 0; e <= BENCH_GUILD_UPDATES; ++e)
            std::sort(sorted.begin(), sorted.end(), [](const GuildMember* a, const GuildMember* b) {
                return GuildMemberIsAfter(*b, *a, s_benchGuildNow);
            });
    };
    // Both sides order the rows alike.
    auto same = [&] {
        std::sort(sorted.begin(), sorted.end(), [](const GuildMember* a, const GuildMember* b) {
            return GuildMemberIsAfter(*b, *a, s_benchGuildNow);
        });
        const std::vector<uint32_t> shown = BenchGuildRows(page, 3);
        if (shown.size() != sorted.size())
            return false;
        for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k] != sorted[k]->id)
                return false;
        return true;
    };
    BenchCompare("guild roster: 60-s refresh and 100 member updates of 500 rows",
                 "std::sort of the 500 rows after each of the 101 events", BenchRate("rounds/s", 1), ours, theirs,
                 same);

    FrameDestroy(page);
    GuildContextDestroy();
    GuildCliSetTestHooks(nullptr);
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}
