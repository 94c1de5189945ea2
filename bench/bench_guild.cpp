// The guild client's lookups: 500 guild records found by GUID and a roster
// of 500 members found by name, beside std::unordered_map of the same keys,
// in one run. The guilds and members arrive as the server's messages do.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/guild/guildcli_int.h"

namespace {

constexpr unsigned GUILDS = 500;
constexpr unsigned MEMBERS = 500;

void NoBroadcast(uint32_t, void*) {}

// The first two bytes carry n itself, low byte first, so n = 258 starts 2, 1. The pattern alone
// repeats every 256 values of n, and 500 guilds would then share GUIDs.
std::vector<uint8_t> GuidOf(unsigned n) {
    std::vector<uint8_t> guid(16);
    for (unsigned k = 0; k < 16; ++k)
        guid[k] = (uint8_t)(n * 131 + k * 7);
    guid[0] = (uint8_t)n;
    guid[1] = (uint8_t)(n >> 8);
    return guid;
}

// For n below 500 the product stays at or under 18463, so the remainder changes nothing and each
// name is distinct: n = 2 gives Member74.
std::wstring NameOf(unsigned n) {
    return L"Member" + std::to_wstring(n * 37 % 100003);
}

// An unpacked message 294 (id, three names of 20, a note of 64, five words).
std::vector<uint8_t> Member294(const std::wstring& name, uint32_t rank) {
    // 4 + 120 + 128 + 20 = 272 bytes, all zero at first, so the copied name is already terminated
    // and the fields not written below read as zero.
    std::vector<uint8_t> m(4 + 3 * 40 + 128 + 5 * 4);
    const uint32_t id = 294;
    memcpy(m.data(), &id, 4);
    for (size_t k = 0; k < name.size(); ++k) {
        // Characters go in as 16-bit units whatever the width of wchar_t. The longest name here
        // has 11 of them, within the field's 20.
        const uint16_t c = (uint16_t)name[k];
        memcpy(m.data() + 4 + 2 * k, &c, 2);
    }
    // The rank is the last of the five words, at offset 268.
    memcpy(m.data() + m.size() - 4, &rank, 4);
    return m;
}

}  // namespace

BENCH(guild) {
    // A context left by an earlier user is kept, so the clear below is what makes the run start
    // empty.
    if (!PropGet(PROP_SLOT_GUILD))
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
    GuildCliServices hooks = {};
    hooks.broadcast = NoBroadcast;
    GuildCliSetTestHooks(&hooks);
    GuildCliClear();

    std::vector<std::vector<uint8_t>> guids;
    std::unordered_map<std::string, const GuildClient::Guild*> byGuid;
    for (unsigned n = 0; n < GUILDS; ++n) {
        guids.push_back(GuidOf(n));
        GuildRecordFields f = {};
        f.index = 1 + n * 3;
        f.guid = guids.back().data();
        f.name = L"Guild";
        f.tag = L"TAG";
        f.level = 30;
        IGuildStoreRecord(287, f, false);
        // The key takes an explicit length of 16 because a GUID may hold zero bytes; the first one
        // starts with two.
        byGuid.emplace(std::string(reinterpret_cast<const char*>(f.guid), 16), IGuildFind(f.index));
    }
    // Built ahead of the timing, so the map's side pays only for hashing and finding.
    std::vector<std::string> keys;
    for (const auto& guid : guids)
        keys.emplace_back(reinterpret_cast<const char*>(guid.data()), 16);

    std::vector<std::wstring> names;
    std::unordered_map<std::wstring, const GuildMember*> byName;
    for (unsigned n = 0; n < MEMBERS; ++n) {
        names.push_back(NameOf(n));
        const std::vector<uint8_t> m = Member294(names.back(), n % GUILD_RANKS);
        IGuildDispatch(m.data(), nullptr);
        byName.emplace(names.back(), GuildCliFindMember(names.back().c_str()));
    }

    // Each side sums the addresses it finds, which keeps the lookups from being optimised away and
    // gives the check something to compare. A sum of zero fails, since two sides finding nothing
    // would also agree.
    uintptr_t oursSum = 0, theirSum = 0;
    BenchCompare(
        "GuildCliFindGuildByGuid, 500 guilds", "std::unordered_map by GUID",
        BenchRate("lookup/s", GUILDS),
        [&] {
            uintptr_t sum = 0;
            for (const auto& guid : guids)
                sum += reinterpret_cast<uintptr_t>(GuildCliFindGuildByGuid(guid.data()));
            oursSum = sum;
        },
        [&] {
            uintptr_t sum = 0;
            for (const auto& key : keys)
                sum += reinterpret_cast<uintptr_t>(byGuid.find(key)->second);
            theirSum = sum;
        },
        [&] { return oursSum == theirSum && oursSum != 0; });

    // The member count is checked too: equal sums alone would not show that all 500 messages
    // produced a member.
    BenchCompare(
        "roster lookup by name, 500 members", "std::unordered_map by name",
        BenchRate("lookup/s", MEMBERS),
        [&] {
            uintptr_t sum = 0;
            for (const auto& name : names)
                sum += reinterpret_cast<uintptr_t>(GuildCliFindMember(name.c_str()));
            oursSum = sum;
        },
        [&] {
            uintptr_t sum = 0;
            for (const auto& name : names)
                sum += reinterpret_cast<uintptr_t>(byName.find(name)->second);
            theirSum = sum;
        },
        [&] { return oursSum == theirSum && GuildCliGetMemberCount() == MEMBERS; });

    // Cleared only now, because both maps hold pointers to the client's records, and before the
    // hooks go, so that any broadcast still reaches the empty one.
    GuildCliClear();
    GuildCliSetTestHooks(nullptr);
}
