/*
 * Checks the preference records and the local profile by driving the global preference store and
 * comparing the bytes and values that come out. Encode and Split turn a location's preferences
 * into tagged section bodies. ApplyState and ExpectState carry a whole reference state into the
 * store and compare it on the way out, so writing and reading are each held against the reference
 * tables and not merely against each other. Each test calls Load before it sets or reads
 * preferences, and several clear earlier values with IPrefReset or PrefResetAccount so that a
 * decode has to restore them. The local tests go through the archive file and a simulated clock.
 */
#include "game/pref/prdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/profile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

#include "game/pref/prapi_test.h"
#include "game/const/const.h"
#include "game/pref/prconst.h"
#include "game/net/cli/gcapi.h"

namespace {

#include "game/pref/prdata_vectors.inc"

using preftest::PrefTest;
using Bytes = std::vector<uint8_t>;

// The sections of a record by tag (bodies only); the version in "version".
struct Sections {
    uint32_t version = 0;
    std::vector<std::pair<uint8_t, Bytes>> list;
    // Returns a reference into this object. On a temporary, as in Split(...).Body('v'), the caller
    // must copy the result within the same expression; a kept reference needs a named Sections.
    const Bytes& Body(uint8_t tag) const {
        for (const auto& s : list) {
            if (s.first == tag)
                return s.second;
        }
        // Static because the result is a reference: a missing section fails the test but still
        // yields a valid, empty body.
        static const Bytes none;
        ADD_FAILURE() << "no section " << tag;
        return none;
    }
};

// Walks the section headers by their lengths. The checks are EXPECT and not ASSERT because ASSERT
// returns without a value and so works only in void functions.
Sections Split(const Bytes& record) {
    Sections out;
    EXPECT_GE(record.size(), 2u);
    // The shift binds tighter than the or, so bytes 8, 0 give version 8.
    out.version = record[0] | record[1] << 8;
    size_t pos = 2;
    while (pos + 3 <= record.size()) {
        const uint8_t tag = record[pos];
        const size_t length = record[pos + 1] | record[pos + 2] << 8;
        EXPECT_LE(pos + 3 + length, record.size());
        out.list.push_back({tag, Bytes(record.begin() + pos + 3, record.begin() + pos + 3 + length)});
        pos += 3 + length;
    }
    // One or two stray bytes after the last section are too short for a header and end the loop;
    // this catches them.
    EXPECT_EQ(pos, record.size());
    return out;
}

// Starts from an empty array because the encoder appends. The copy into a vector lets the tests
// compare records with == and print them on failure.
Bytes Encode(uint32_t location) {
    TArray<uint8_t> record;
    PrefEncodeRecord(location, &record);
    return Bytes(record.Ptr(), record.Ptr() + record.Count());
}

TEST_F(PrefTest, RecordSectionsInOrder) {
    Load();
    const Sections account = Split(Encode(PREF_LOCATION_ACCT));
    EXPECT_EQ(account.version, 8u);
    std::string tags;
    for (const auto& s : account.list)
        tags += (char)s.first;
    EXPECT_EQ(tags, "fKsvw");
    const Sections character = Split(Encode(PREF_LOCATION_CHAR));
    EXPECT_EQ(character.version, 5u);
    tags.clear();
    for (const auto& s : character.list)
        tags += (char)s.first;
    EXPECT_EQ(tags, "fsvw");
    // Flag masks: keys up to 101 for the account, up to 58 for the character.
    EXPECT_EQ(account.Body('f')[0], 16u);
    // The first byte is the length of one mask, in whole 32-bit words: key 101 lies in the fourth
    // word, hence 16 bytes, and key 58 in the second, hence 8. Two masks follow it, so the sizes
    // are 1 + 2 * 16 and 1 + 2 * 8.
    EXPECT_EQ(account.Body('f').size(), 33u);
    EXPECT_EQ(character.Body('f')[0], 8u);
    EXPECT_EQ(character.Body('f').size(), 17u);
    // The character flags: keys 6, 7, 10 to 13, 36 and 58, 49 (key 7) clear.
    const Bytes& f = character.Body('f');
    // The first mask says which keys are present, lowest bit first: 0xC0 in byte 0 is keys 6 and
    // 7, 0x3C in byte 1 is keys 10 to 13, 0x10 in byte 4 is key 36 and 0x04 in byte 7 is key 58.
    EXPECT_EQ(Bytes(f.begin() + 1, f.begin() + 9), (Bytes{0xC0, 0x3C, 0, 0, 0x10, 0, 0, 0x04}));
    // The second mask holds the flags themselves and differs only in byte 0: 0x40 keeps key 6 and
    // drops key 7, which is how a present but clear flag looks.
    EXPECT_EQ(Bytes(f.begin() + 9, f.end()), (Bytes{0x40, 0x3C, 0, 0, 0x10, 0, 0, 0x04}));
    // No key differs from the defaults; SlotOrder is empty.
    EXPECT_EQ(account.Body('K'), (Bytes{0, 0}));
    // An empty string still takes three bytes: the count includes the terminator, so it is 1,
    // followed by one 16-bit zero.
    EXPECT_EQ(account.Body('s'), (Bytes{1, 0, 0}));
    EXPECT_TRUE(character.Body('s').empty());
    // Every account window is shown by default or hidden: the hidden ones
    // are written.
    // The character's one window: key 94, hidden by default.
    Bytes w(13, 0);
    // Byte 0 is the mask length, 12 bytes for keys up to 95. The mask starts at w[1], so w[12]
    // covers keys 88 to 95 and 0x40 there is key 94. The window's five bytes follow: flags, then
    // four zero positions.
    w[0] = 12;
    w[12] = 0x40;
    w.insert(w.end(), {0x60, 0, 0, 0, 0});
    EXPECT_EQ(character.Body('w'), w);
}

// The widths the reference writer gives values: Vote (key 33) alone among
// the account values changes.
TEST_F(PrefTest, ValueWidths) {
    Load();
    for (const PrefVectorWidth& c : PREF_VALUE_WIDTHS) {
        SCOPED_TRACE(c.value);
        // 29 is the preference's index in the store; its key in the record is 33. The two
        // numberings are separate.
        PrefSetValue(29, c.value);
        const Bytes v = Split(Encode(PREF_LOCATION_ACCT)).Body('v');
        ASSERT_GE(v.size(), 1u);
        const uint32_t n = v[0];
        ASSERT_EQ(n, 8u);
        uint64_t bits = 0;
        unsigned have = 0, at = 1 + n;
        // Takes count bits from the stream, lowest bit first. At most 7 bits are left over when 32
        // more are asked for, so 39 bits need the 64-bit buffer. Bytes past the end read as zero,
        // and the size check at the end of the case then tells a short section.
        auto read = [&](unsigned count) {
            while (have < count) {
                bits |= (uint64_t)(at < v.size() ? v[at] : 0) << have;
                ++at;
                have += 8;
            }
            const uint32_t out = (uint32_t)(bits & ((1ull << count) - 1));
            bits >>= count;
            have -= count;
            return out;
        };
        std::map<uint32_t, uint32_t> got;
        uint32_t total = 0;
        // The account's value keys in ascending order.
        for (uint32_t key : {24u, 25u, 26u, 27u, 29u, 30u, 31u, 32u, 33u, 40u}) {
            // Each value is a 2-bit width code followed by 4 << code bits: 4, 8, 16 or 32. Code 2,
            // for example, means 16 bits, 18 with the code. The values are not byte-aligned, so
            // every key before 33 has to be read to reach it.
            const uint32_t w = read(2);
            got[key] = read(4u << w);
            total += 2 + (4u << w);
            if (key == 33) {
                EXPECT_EQ(2 + (4u << w), c.bits);
            }
        }
        EXPECT_EQ(got[33], c.value);
        EXPECT_EQ(got[27], 0u);  // the party sort's stored form
        // Only the end of the stream is padded to a byte. Ten values of 4 bits each would make 60
        // bits and take 8 bytes.
        EXPECT_EQ(v.size(), 1 + n + (total + 7) / 8);
    }
}

// Compact window records against the reference, both ways, through the
// character's window.
TEST_F(PrefTest, CompactWindowRecords) {
    Load();
    for (const PrefVectorWindow& c : PREF_WINDOW_CASES) {
        SCOPED_TRACE(c.record[0]);
        SCOPED_TRACE(c.record[1]);
        const PrefWindowRecord record = {(uint32_t)c.record[0], (float)c.record[1],
                                         (float)c.record[2], (float)c.record[3], (float)c.record[4]};
        PrefSetWindowInternal(PREF_WINDOW_CHARACTER, record, false);
        const Bytes encoded = Encode(PREF_LOCATION_CHAR);
        const Bytes w = Split(encoded).Body('w');
        if ((c.record[0] & 3) == 3) {
            // With both low flag bits set the window has no mask bit, and with no other character
            // window the mask shrinks to nothing: the body is just the length byte 0.
            EXPECT_EQ(w, Bytes{0});  // shown in its default place: left out
            continue;
        }
        // The 13 bytes are the mask length and the 12 mask bytes; the window's compact record is
        // all that follows, as it is the character's only window.
        ASSERT_EQ(w.size(), 13 + c.count);
        EXPECT_EQ(Bytes(w.begin() + 13, w.end()), Bytes(c.bytes, c.bytes + c.count));
        PrefSetCharacterData((uint32_t)encoded.size(), encoded.data());
        PrefWindowRecord back;
        PrefGetWindow(PREF_WINDOW_CHARACTER, &back);
        // The result is compared with the case's own read column and not with the values set
        // above. Exact float comparison works because the expected values are integers.
        EXPECT_EQ(back.flags, (uint32_t)c.read[0]);
        EXPECT_EQ(back.pos1, (float)c.read[1]);
        EXPECT_EQ(back.pos2, (float)c.read[2]);
        EXPECT_EQ(back.pos3, (float)c.read[3]);
        EXPECT_EQ(back.pos4, (float)c.read[4]);
    }
}

// Puts the location's part of a reference state into the store. The state's arrays are indexed by
// preference across all locations, so each loop filters on the table row's location.
void ApplyState(uint32_t location, const PrefVectorState& s) {
    for (uint32_t p = 0; p < PREF_FLAGS; ++p) {
        if (s_flagInfo[p].location == location)
            PrefSetFlagInternal(p, s.flags[p], false);
    }
    for (uint32_t p = 0; p < PREF_VALUES; ++p) {
        if (s_valueInfo[p].location == location)
            PrefSetValueInternal(p, s.values[p], false);
    }
    if (location == PREF_LOCATION_ACCT) {
        std::wstring text(s.slotOrder, s.slotOrder + s.slotOrderLength);
        PrefSetStringInternal(PREF_STRING_SLOT_ORDER, text.c_str(), false);
        uint32_t keys[KEYS];
        // The state lists only the bindings that differ, as pairs of key index and binding, so the
        // full table is built by laying them over the defaults.
        std::memcpy(keys, ConstKeyGetDefaultBindings(), sizeof(keys));
        for (uint32_t i = 0; i < s.keyCount; ++i)
            keys[s.keys[i][0]] = s.keys[i][1];
        PrefSetKeysInternal(KEYS, keys, false);
    }
    for (uint32_t p = 0; p < PREF_WINDOWS; ++p) {
        if (s_windowInfo[p].location != location)
            continue;
        const int32_t* w = s.windows[p];
        PrefSetWindowInternal(p, PrefWindowRecord{(uint32_t)w[0], (float)w[1], (float)w[2],
                                                  (float)w[3], (float)w[4]},
                              false);
    }
}

// The counterpart of ApplyState: compares the store with the location's part of a state. It uses
// EXPECT throughout, so one run reports every preference that differs.
void ExpectState(uint32_t location, const PrefVectorState& s) {
    for (uint32_t p = 0; p < PREF_FLAGS; ++p) {
        if (s_flagInfo[p].location == location) {
            // Flags are compared as true or false, since a flag may be given as any nonzero
            // number.
            EXPECT_EQ(PrefGetFlag(p) != 0, s.flags[p] != 0) << "flag " << p;
        }
    }
    for (uint32_t p = 0; p < PREF_VALUES; ++p) {
        if (s_valueInfo[p].location == location) {
            EXPECT_EQ(PrefGetValue(p), s.values[p]) << "value " << p;
        }
    }
    if (location == PREF_LOCATION_ACCT) {
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)),
                  std::wstring(s.slotOrder, s.slotOrder + s.slotOrderLength));
        uint32_t keys[KEYS];
        std::memcpy(keys, ConstKeyGetDefaultBindings(), sizeof(keys));
        for (uint32_t i = 0; i < s.keyCount; ++i)
            keys[s.keys[i][0]] = s.keys[i][1];
        EXPECT_EQ(std::vector<uint32_t>(PrefGetKeys(), PrefGetKeys() + KEYS),
                  std::vector<uint32_t>(keys, keys + KEYS));
    }
    for (uint32_t p = 0; p < PREF_WINDOWS; ++p) {
        if (s_windowInfo[p].location != location)
            continue;
        PrefWindowRecord w;
        PrefGetWindow(p, &w);
        const int32_t* e = s.windows[p];
        // The flags are cast to float so that all five fields fit one vector and a mismatch prints
        // the whole window.
        EXPECT_EQ(std::vector<float>({(float)w.flags, w.pos1, w.pos2, w.pos3, w.pos4}),
                  std::vector<float>({(float)e[0], (float)e[1], (float)e[2], (float)e[3], (float)e[4]}))
            << "window " << p;
    }
}

// Preference states and records against the reference writer and reader:
// what the client writes of a state is the reference's record, and what it
// reads of a record (today's or an older version's) is the reference's state.
TEST_F(PrefTest, RecordsAgainstTheReference) {
    // Each from the preferences of a fresh start (an account reset leaves
    // some account preferences alone).
    for (const PrefVectorRecord& c : PREF_RECORD_CASES) {
        SCOPED_TRACE(c.name);
        // Cases without a state to set are only decoded.
        if (c.set) {
            IPrefReset();
            Load();
            ApplyState(c.location, *c.set);
            EXPECT_EQ(Encode(c.location), Bytes(c.record, c.record + c.bytes));
        }
        // Without this second fresh start the decode check could pass on the values ApplyState has
        // just put in.
        IPrefReset();
        Load();
        if (c.location == PREF_LOCATION_ACCT)
            PrefSetAccountData(c.bytes, c.record);
        else
            PrefSetCharacterData(c.bytes, c.record);
        ExpectState(c.location, *c.decoded);
        EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
    }
}

TEST_F(PrefTest, RecordsRoundTrip) {
    Load();
    PrefSetFlag(0, 1);
    PrefSetFlag(25, 7);
    PrefSetFlag(12, 0);
    // The hex escape ends at the x, which is not a hex digit. The character does not fit a byte,
    // so both halves of a 16-bit unit have to survive.
    PrefSetString(PREF_STRING_SLOT_ORDER, L"zy\x263Ax");
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    PrefSetValue(29, 40000);
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[0] = 77;
    // 0xFFFF is the largest binding the encoder accepts.
    keys[116] = 0xFFFF;
    PrefSetKeys(KEYS, keys);
    PrefSetWindow(60, PrefWindowRecord{0x15, -100, 2000, 37, -4});
    PrefSetWindow(PREF_WINDOW_CHARACTER, PrefWindowRecord{0x1, 1, 2, 3, 4});
    // Both records must be taken before the reset below changes what they would contain.
    const Bytes account = Encode(PREF_LOCATION_ACCT);
    const Bytes character = Encode(PREF_LOCATION_CHAR);

    PrefResetAccount();
    // Shows that the reset really cleared the flag, so that finding it set afterwards proves the
    // decode.
    EXPECT_EQ(PrefGetFlag(0), 0u);
    PrefSetAccountData((uint32_t)account.size(), account.data());
    PrefSetCharacterData((uint32_t)character.size(), character.data());
    EXPECT_EQ(PrefGetFlag(0), 1u);
    EXPECT_NE(PrefGetFlag(25), 0u);  // kept across the reset, still set
    EXPECT_EQ(PrefGetFlag(12), 0u);
    EXPECT_STREQ(PrefGetString(PREF_STRING_SLOT_ORDER), L"zy\x263Ax");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    EXPECT_EQ(PrefGetValue(29), 40000u);
    EXPECT_EQ(PrefGetKeys()[0], 77u);
    EXPECT_EQ(PrefGetKeys()[116], 0xFFFFu);
    PrefWindowRecord record;
    PrefGetWindow(60, &record);
    EXPECT_EQ(record.flags, 0x15u);
    EXPECT_EQ(record.pos1, -100.0f);
    EXPECT_EQ(record.pos2, 2000.0f);
    EXPECT_EQ(record.pos3, 37.0f);
    EXPECT_EQ(record.pos4, -4.0f);
    PrefGetWindow(PREF_WINDOW_CHARACTER, &record);
    EXPECT_EQ(record.flags, 0x1u);
    // Encoding again must give the same bytes, which also covers the preferences not checked one
    // by one above.
    EXPECT_EQ(Encode(PREF_LOCATION_ACCT), account);
    EXPECT_EQ(Encode(PREF_LOCATION_CHAR), character);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
}

// The largest account record the tables allow stays within what the
// account sender takes (GC_ACCOUNT_DATA_MAX_BYTES): every account flag
// (the mask's size is fixed by the keys), every key binding away from its
// default, every account string at its longest, every account value at
// the widest stored form its row allows, and every account window stored
// with both position pairs in 16-bit words.
TEST_F(PrefTest, TheLargestAccountRecordFitsTheSender) {
    Load();
    size_t strings = 0, values = 0, windows = 0;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location == PREF_LOCATION_ACCT)
            PrefSetFlag(pref, 1);
    }
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    // Every binding moves by one, except that 0xFFFF steps down: adding one would leave 16 bits,
    // which is fatal in the encoder.
    for (uint32_t& key : keys)
        key = key == 0xFFFF ? 0xFFFE : key + 1;
    PrefSetKeys(KEYS, keys);
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != PREF_LOCATION_ACCT)
            continue;
        PrefSetString(pref, std::wstring(PREF_STRING_CHARS - 1, L'\x263A').c_str());
        ++strings;
    }
    // The widest stored form: the row's mapped forms, its range's ends and
    // the largest word, each through the row's own clamp.
    auto bits = [](uint32_t v) {
        // Counts significant bits, at least 1: 5 gives 3, and 0 gives 1. The n < 32 test comes
        // first because shifting a 32-bit number by 32 is undefined.
        uint32_t n = 1;
        while (n < 32 && (v >> n))
            ++n;
        return n;
    };
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& row = s_valueInfo[pref];
        if (row.location != PREF_LOCATION_ACCT)
            continue;
        ++values;
        std::vector<uint32_t> candidates = {row.minimum, row.maximum, 0xFFFFFFFFu, 0x7FFFFFFFu};
        if (row.getMappingProc) {
            const PrefMapping* table = nullptr;
            uint32_t size = 0;
            row.getMappingProc(pref, &table, &size);
            for (uint32_t i = 0; i < size; ++i)
                candidates.push_back(table[i].storedValue);
        }
        uint32_t widest = 0;
        for (uint32_t candidate : candidates) {
            // The setter may clamp or map the candidate, so only the value read back counts as a
            // stored form the row can produce.
            PrefSetValueStored(pref, candidate, true);
            if (bits(PrefGetValueStored(pref)) >= bits(widest))
                widest = PrefGetValueStored(pref);
        }
        // The loop leaves the last candidate in place, so the widest one has to be set again.
        PrefSetValueStored(pref, widest, true);
    }
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].location != PREF_LOCATION_ACCT)
            continue;
        // Flags bits 2 and 3: first = pos1 (pos2), second = pos3 - pos1
        // (pos4 - pos2); both beyond a byte.
        PrefSetWindow(pref, PrefWindowRecord{0x3D, -1000, -1000, 1000, 1000});
        ++windows;
    }
    const Bytes record = Encode(PREF_LOCATION_ACCT);
    const Sections sections = Split(record);
    // A 16-bit count, then four bytes for each changed binding.
    EXPECT_EQ(sections.Body('K').size(), 2u + 4 * KEYS);
    // Each string fills its count byte: 255 units of two bytes, terminator included, 511 bytes in
    // all.
    EXPECT_EQ(sections.Body('s').size(), strings * (1 + 2 * 255));
    EXPECT_EQ(sections.Body('w').size(), sections.Body('w')[0] + 1 + 9 * windows);
    printf("The largest account record: %zu bytes (%zu strings, %zu values, %zu windows), "
           "the sender takes %u\n",
           record.size(), strings, values, windows, GC_ACCOUNT_DATA_MAX_BYTES);
    EXPECT_LE(record.size(), GC_ACCOUNT_DATA_MAX_BYTES);
    // The sender takes it as it is.
    PrefEncodeAndSend(PREF_LOCATION_ACCT);
    // ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(m_fake.accountSent.empty());
    EXPECT_EQ(m_fake.accountSent.back(), record);
}

// A string of 255 characters does not fit the count byte: it is written cut
// to 254 and reads back so.
TEST_F(PrefTest, ALongStringIsCutToItsCountByte) {
    Load();
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring(255, L'q').c_str());
    // The store itself holds all 255 characters; the cut happens only in the record.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)).size(), 255u);
    const Bytes record = Encode(PREF_LOCATION_ACCT);
    const Bytes strings = Split(record).Body('s');
    ASSERT_EQ(strings.size(), 1u + 2 * 255);
    EXPECT_EQ(strings[0], 255u);
    // This is the low byte of the last unit, which would be the letter q without the cut. The zero
    // shows that the terminator took the place of the 255th character.
    EXPECT_EQ(strings[1 + 2 * 254], 0u);
    PrefResetAccount();
    PrefSetAccountData((uint32_t)record.size(), record.data());
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), std::wstring(254, L'q'));
}

TEST_F(PrefTest, DamagedRecordsStopCleanly) {
    Load();
    PrefSetString(PREF_STRING_SLOT_ORDER, L"abcdef");
    PrefSetValue(29, 12345);
    PrefSetFlag(0, 1);
    const Bytes good = Encode(PREF_LOCATION_ACCT);
    // Every cut of the record decodes what lies before the cut.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        // Each cut starts from a reset account. Cuts fall inside headers, masks, strings and bit
        // fields alike; the full length must reproduce the record exactly.
        PrefResetAccount();
        PrefSetAccountData((uint32_t)cut, cut ? good.data() : nullptr);
        if (cut == good.size()) {
            EXPECT_EQ(Encode(PREF_LOCATION_ACCT), good);
        }
    }

    struct Case {
        const char* name;
        Bytes record;
        std::wstring slotOrder;
    };
    // In the first row the section claims 9 bytes but 5 remain, so two of the four counted units
    // arrive. In the second the count of 3 is used up by letters, with no zero among them. In the
    // last, the length of 2 carries the decoder over the unknown body to the string section.
    const Case cases[] = {
        {"characters past the end are cut", {8, 0, 's', 9, 0, 4, 'a', 0, 'b', 0}, L"ab"},
        {"a missing terminator is supplied", {8, 0, 's', 7, 0, 3, 'a', 0, 'b', 0, 'c', 0}, L"abc"},
        {"a missing count byte sets nothing", {8, 0, 's', 0, 0}, L""},
        {"a newer version is ignored", {9, 0, 's', 5, 0, 2, 'q', 0, 0, 0}, L""},
        {"an unknown section is skipped", {8, 0, 'Z', 2, 0, 1, 2, 's', 5, 0, 2, 'q', 0, 0, 0}, L"q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed between cases: the row that sets nothing would otherwise still find the string of
        // the row before it.
        PrefResetAccount();
        PrefSetAccountData((uint32_t)c.record.size(), c.record.data());
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), c.slotOrder);
    }
    // A value whose bits run past the end is not set.
    PrefResetAccount();
    // The mask's byte 4 is 0x02, which is key 33. The single data byte 0x03 is width code 3,
    // asking for 32 bits where only 6 are left.
    const Bytes values = {8, 0, 'v', 10, 0, 8, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x03};
    PrefSetAccountData((uint32_t)values.size(), values.data());
    // The old value is still there because the account reset leaves this preference alone; the
    // value mask alone must not change it.
    EXPECT_EQ(PrefGetValue(29), 12345u);
}

// The local file.
class PrefLocalTest : public PrefTest {
protected:
    // Returns a copy of the archive file's bytes, or nothing if it cannot be opened. The copy is
    // made before the unlock, since the locked pointer is not to be used after it.
    Bytes LocalFile() {
        HFile file = FileHandleOpenId(PREF_LOCAL_FILE_ID, FILE_OPEN_READ);
        if (!file)
            return {};
        unsigned bytes = 0;
        const uint8_t* data = (const uint8_t*)FileHandleLock(file, &bytes);
        Bytes out(data, data + bytes);
        FileHandleUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // Saves name=value lines, separated by newlines, as the local profile. Every line needs its
    // equals sign. Must run before Load, which reads the file.
    void WriteLocal(const wchar_t* text) {
        HProfile profile = ProfileCreate();
        std::wstring rest = text;
        while (!rest.empty()) {
            // For "UiScale=9" followed by a newline, eq is 7 and end is 9, so the value is one
            // character from position 8. On the last line end is npos; the length is then huge and
            // substr stops at the end of the text.
            const size_t eq = rest.find(L'='), end = rest.find(L'\n');
            ProfileSetString(profile, L"Prefs", rest.substr(0, eq).c_str(),
                             rest.substr(eq + 1, end - eq - 1).c_str(), 0);
            rest = end == std::wstring::npos ? L"" : rest.substr(end + 1);
        }
        wchar_t path[3];
        FileIdToPath(PREF_LOCAL_FILE_ID, path);
        // EXPECT lets the function go on to close the profile when the save fails.
        EXPECT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
    }
};

// What the local-file check (tools/checks/check_pref_local.py) expects besides the
// defaults; it reads the file this test leaves with configparser.
void SetLocalChanges() {
    // The outer spaces, comma, semicolon and quotes are characters a text profile could trim or
    // misread. The read-back test repeats the values set here, so the two have to change together.
    PrefSetString(PREF_STRING_EMAIL, L" a,b;\"c\" ");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Tam Ravel");
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 3);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 33);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1280);
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    // The largest 32-bit number, which a signed conversion on the way through text could spoil.
    PrefSetValue(34, 0xFFFFFFFF);
}

TEST_F(PrefLocalTest, WrittenByItsTimerAndReadBack) {
    Load();
    SetLocalChanges();
    // Account changes never reach the local file.
    PrefSetValue(29, 5);
    // Setting a preference does not write at once; the file appears only after the clock has moved
    // on.
    EXPECT_TRUE(LocalFile().empty());
    Advance(3000);
    const Bytes file = LocalFile();
    ASSERT_FALSE(file.empty());
    // Only the local bit is checked, because the account change made above is none of the local
    // save's business.
    EXPECT_EQ(IPrefGetDirtyFlags() & (1u << PREF_LOCATION_LOCAL), 0u);
    if (const char* out = std::getenv("VH_PREF_LOCAL_OUT")) {
        FILE* f = std::fopen(out, "wb");
        ASSERT_TRUE(f);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }

    // Empties the store so that the values below can come only from the file.
    IPrefReset();
    Load();
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L" a,b;\"c\" ");
    EXPECT_STREQ(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), L"Tam Ravel");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 3);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 33u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1280u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    EXPECT_EQ(PrefGetValue(34), 0xFFFFFFFFu);
    EXPECT_EQ(PrefGetValue(29), 0u);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
    // Reading the file back must not schedule another save.
    EXPECT_TRUE(m_fake.timers.empty());

    // The command line keeps the local preferences at their defaults.
    IParamParseText(L"-prefresetlocal");
    IPrefReset();
    Load();
    // The file still holds 33 from the first part of the test, so the default shows that it was
    // not applied.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 75u);
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L"");
}

TEST_F(PrefLocalTest, DamagedEntriesKeepTheirDefaults) {
    WriteLocal(L"UiScale=9\nFpsLimit=2\nVolMusic=150\nCameraFov=x\nNoLod=1\nShaderQuality=4");
    // Must exist before Load, which is what logs the warning.
    vhtest::LogCapture capture;
    Load();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0);  // the default stays
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Pref: UiScale index 9 is not in its list"), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3);
    // 150 is too high, yet the result is the minimum and not the maximum.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 0u);  // clamped to the minimum
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 75u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 1u);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
}

}  // namespace
