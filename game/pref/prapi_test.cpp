/*
 * Checks the preference store through its public calls and its internal setters: what a fresh load
 * holds, how values are clamped and converted, which changes are broadcast, and when each location
 * is written. A test calls Load for a store with defaults, which also forgets what loading
 * broadcast, so later comparisons can be exact. Changes arm timers on a fake clock that moves only
 * through Advance, and the hooks collect broadcasts, key tables and sent records in m_fake. Small
 * cases that need one store each sit in a table that a single test walks, reloading before each.
 */
#include "game/pref/prapi.h"

#include <functional>
#include <string>

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/pref/prapi_test.h"
#include "game/pref/prdata.h"
#include "testsupport/logcapture.h"

namespace {

using preftest::Broadcast;
using preftest::PrefTest;

// The name goes into the failure trace; check runs against a store loaded with the user language
// at 0.
struct EdgeCase {
    const char* name;
    std::function<void(preftest::Fake& fake)> check;
};

const EdgeCase EDGE_CASES[] = {
    {"a strict value out of range is logged and fatal",
     [](preftest::Fake&) {
         // The capture has to exist before the setter runs, or there would be no record of the
         // line to count.
         vhtest::LogCapture capture;
         // VolMusic is strict with a range of 0 to 100, so 150 clamps to 0, differs from what was
         // asked and asserts. The 27 in the logged text is the row number, not the 11 in the row's
         // table entry.
         EXPECT_ASSERTS(PrefSetValue(PREF_VALUE_VOL_MUSIC, 150), "clampedValue == clientValue");
         EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC,
                                 L"Pref: Client value out of range (pref: 27, value: 150, clamped: 0)"),
                   1u);
     }},
    {"a value from a record is clamped to the minimum",
     [](preftest::Fake&) {
         // The stored path clamps without the strict check, so the 150 that asserts above ends
         // quietly as 0.
         PrefSetValueStored(PREF_VALUE_VOL_MUSIC, 150, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 0u);
     }},
    {"a loose value out of range becomes the minimum",
     [](preftest::Fake&) {
         PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 320);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 640u);
         // The range is 50 to 100 and 120 lies above it, yet the result is 50: clamping goes to
         // the minimum from either side, not to the nearer bound.
         PrefSetValue(PREF_VALUE_CAMERA_FOV, 120);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 50u);
     }},
    {"an enum value missing from the list selects index 0",
     [](preftest::Fake& fake) {
         // 5 is not among -1, 0, 1 and 2, so index 0 is taken, which holds -1. The broadcast
         // carries the index 0, not the value -1.
         PrefSetEnum(PREF_ENUM_UI_SCALE, 5);
         EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), -1);
         EXPECT_EQ(fake.broadcasts, (std::vector<Broadcast>{{PREF_MSG_ENUM, PREF_ENUM_UI_SCALE, 0}}));
     }},
    {"languages: 17 kept, 12 the user's, 7 none",
     [](preftest::Fake&) {
         preftest::SetUserLanguage(3);
         PrefSetValue(PREF_VALUE_LANGUAGE, 17);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 17u);
         EXPECT_ASSERTS(PrefSetValue(PREF_VALUE_LANGUAGE, 12), "clampedValue == clientValue");
         // The public setter asserts on 12 because the clamp answers 3 in a strict row; the
         // internal one skips that check and keeps the 3.
         PrefSetValueInternal(PREF_VALUE_LANGUAGE, 12, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
         // 7 lies within 0 to 10, so the user's language is not consulted; it is no text language
         // and ends as 0.
         PrefSetValueInternal(PREF_VALUE_LANGUAGE, 7, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 0u);
         // Audio: 7 is spoken; 8 falls back to the user's, then to 0.
         PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 7);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 7u);
         PrefSetValueInternal(PREF_VALUE_LANGUAGE_AUDIO, 8, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 3u);
     }},
    {"a mapped value is stored in its mapped form",
     [](preftest::Fake&) {
         PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
         // Client 3 pairs with stored 7 while stored 3 pairs with client 4, so mixing up the two
         // forms would fail here.
         EXPECT_EQ(PrefGetValueStored(PREF_VALUE_SKILL_LIST_SORT_METHOD), 7u);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 3u);
         PrefSetValueStored(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 4u);
         // A stored form no pair has gives the first pair.
         PrefSetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 9, false);
         EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);
         EXPECT_EQ(PrefGetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 0u);
     }},
    {"an unchanged value is broadcast all the same",
     [](preftest::Fake& fake) {
         PrefSetValue(PREF_VALUE_VOL_MUSIC, 75);
         EXPECT_EQ(fake.broadcasts, (std::vector<Broadcast>{{PREF_MSG_VALUE, PREF_VALUE_VOL_MUSIC, 75}}));
         EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
     }},
    {"setting a set flag to another non-zero value sends nothing",
     [](preftest::Fake& fake) {
         // The default is 1 and a flag is held as 0 or 1, so 2 becomes 1 and counts as no change.
         PrefSetFlag(PREF_FLAG_WINDOWED, 2);
         EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
         EXPECT_TRUE(fake.broadcasts.empty());
         EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
     }},
    {"a flag without a reset default keeps its value across accounts",
     [](preftest::Fake&) {
         // Row 17 keeps its value on a reset and row 18 has the default 1, so the first stays at
         // the 1 set here and the second returns from 0 to 1.
         PrefSetFlag(17, 1);
         PrefSetFlag(18, 0);
         PrefResetAccount();
         EXPECT_EQ(PrefGetFlag(17), 1u);
         EXPECT_EQ(PrefGetFlag(18), 1u);
         EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
     }},
};

TEST_F(PrefTest, EdgeCases) {
    for (const EdgeCase& c : EDGE_CASES) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the loop restores this itself; the language case
        // leaves 3 behind.
        preftest::SetUserLanguage(0);
        Load();
        c.check(m_fake);
        IPrefReset();
    }
}

TEST_F(PrefTest, DefaultsAfterLoad) {
    Load();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1024u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 1u);
    EXPECT_EQ(PrefGetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE), 2u);
    EXPECT_EQ(PrefGetValue(4), 7u);
    // Client value 0 is at index 1 of the UiScale list, so the default is not simply the first
    // entry.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_EQ(PrefGetFlag(49), 0u);
    EXPECT_EQ(PrefGetFlag(18), 1u);
    EXPECT_EQ(PrefGetWindowShown(0), 1u);
    // Rows 0 to 50 are shown by default, which makes 51 the first hidden one.
    EXPECT_EQ(PrefGetWindowShown(51), 0u);
    EXPECT_TRUE(PrefIsWindowDefault(51));
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L"");
    ASSERT_TRUE(PrefGetKeys());
    EXPECT_EQ(PrefGetKeys()[116], 116u);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
    EXPECT_TRUE(m_fake.timers.empty());
}

// The two calls before Load have to stay first: on an unloaded store the flag getter asserts,
// while PrefGetKeys answers null. After the load, each count constant serves as the first number
// past the end of its table.
TEST_F(PrefTest, ContractsAreFatal) {
    EXPECT_ASSERTS(PrefGetFlag(0), "s_initialized");
    EXPECT_EQ(PrefGetKeys(), nullptr);
    Load();
    EXPECT_ASSERTS(PrefGetEnum(PREF_ENUMS), "pref < PREF_ENUMS");
    EXPECT_ASSERTS(PrefGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    EXPECT_ASSERTS(PrefGetString(PREF_STRINGS), "pref < PREF_STRINGS");
    EXPECT_ASSERTS(PrefGetValue(PREF_VALUES), "pref < PREF_VALUES");
    EXPECT_ASSERTS(PrefGetWindowShown(PREF_WINDOWS), "pref < PREF_WINDOWS");
    EXPECT_ASSERTS(PrefSetString(PREF_STRING_EMAIL, nullptr), "string");
    EXPECT_ASSERTS(PrefSetKeys(KEYS - 1, PrefGetKeys()), "count == KEYS");
    // A client value that no pair has asserts, unlike a stored form that no pair has, which gives
    // the first pair.
    EXPECT_ASSERTS(PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 9), "mappingPtr != mappingTerm");
    EXPECT_ASSERTS(PrefWindowToPosition(PrefWindowRecord{}, nullptr), "position");
    EXPECT_ASSERTS(PrefSetAccountData(0, "x"), "bytes || !data");
}

// Strings, a window and the key table are changed in one store, so the dirty bits add up and the
// last check sees both the local and the account mark.
TEST_F(PrefTest, SettersMarkAndBroadcastOnlyChanges) {
    Load();
    PrefSetString(PREF_STRING_EMAIL, L"A@B.test");
    EXPECT_EQ(IPrefGetDirtyFlags(), 1u << PREF_LOCATION_LOCAL);
    PrefSetString(PREF_STRING_SLOT_ORDER, L"ab");
    PrefSetString(PREF_STRING_SLOT_ORDER, L"AB");  // case-sensitive: a change
    EXPECT_STREQ(PrefGetString(PREF_STRING_SLOT_ORDER), L"AB");
    PrefSetString(PREF_STRING_EMAIL, L"a@b.TEST");  // case-insensitive: none
    EXPECT_STREQ(PrefGetString(PREF_STRING_EMAIL), L"A@B.test");
    // 300 characters are cut to the first 255.
    PrefSetString(PREF_STRING_EMAIL, std::wstring(300, L'e').c_str());
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), std::wstring(255, L'e'));
    EXPECT_TRUE(m_fake.broadcasts.empty());

    PrefWindowRecord record = {0x5, 10.4f, 20, 30, 40};
    EXPECT_EQ(PrefSetWindow(3, record), 0u);
    // 10.4 and 9.6 both round to 10, so this call finds no change and returns 1, where the
    // changing call above returned 0.
    record.pos1 = 9.6f;  // the same once rounded
    EXPECT_EQ(PrefSetWindow(3, record), 1u);
    EXPECT_EQ(PrefSetWindowShown(3, 1), 1u);
    EXPECT_EQ(PrefSetWindowShown(3, 0), 1u);
    EXPECT_EQ(PrefGetWindowShown(3), 0u);
    PrefResetWindow(3);
    EXPECT_TRUE(PrefIsWindowDefault(3));
    // Five window calls give three broadcasts: the new record (0x5), the cleared shown bit (0x4)
    // and the reset (0x3). Repeating the record and showing a shown window send nothing.
    EXPECT_EQ(m_fake.broadcasts, (std::vector<Broadcast>{{PREF_MSG_WINDOW, 3, 0x5},
                                                         {PREF_MSG_WINDOW, 3, 0x4},
                                                         {PREF_MSG_WINDOW, 3, 0x3}}));

    m_fake.broadcasts.clear();
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    // An equal table is not handed on; one changed entry below hands over the whole table once.
    PrefSetKeys(KEYS, keys);
    EXPECT_TRUE(m_fake.remaps.empty());
    keys[5] = 40;
    PrefSetKeys(KEYS, keys);
    ASSERT_EQ(m_fake.remaps.size(), 1u);
    EXPECT_EQ(m_fake.remaps[0][5], 40u);
    EXPECT_EQ(IPrefGetDirtyFlags(), (1u << PREF_LOCATION_LOCAL) | (1u << PREF_LOCATION_ACCT));
}

TEST_F(PrefTest, ChatFilterLevels) {
    Load();
    struct Case {
        uint32_t territory;
        uint32_t set;
        uint32_t expected;
    };
    // In territory 0 the levels 0 to 2 read back as set and 3 reads back as 1. Under territories 5
    // and 6 the rows expect 3, although 0 and 2 were set.
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 1}, {5, 0, 3}, {6, 2, 3}, {4, 2, 2}};
    for (const Case& c : cases) {
        // The hook reads this field when it is called, so it has to change before the setter and
        // the getter run.
        m_fake.territory = c.territory;
        PrefSetChatFilterLevel(c.set);
        EXPECT_EQ(PrefGetChatFilterLevel(), c.expected) << c.territory << " " << c.set;
    }
}

TEST_F(PrefTest, WindowsAndFramePositions) {
    Load();
    // Window 60 is hidden by default. Showing it supplies the 0x1 bit expected below, which the
    // position itself does not carry.
    PrefSetWindowShown(60, 1);
    // Form, left, bottom, right, top.
    const FramePosition position = {FRAME_POS_FORM | FRAME_POS_BOTTOM | FRAME_POS_TOP, 1, 2, 3, 4};
    PrefWindowRecord record;
    PrefWindowFromPosition(60, position, &record);
    EXPECT_EQ(record.flags, 0x1u | 0x2u | 0x20u | 0x8u);
    EXPECT_EQ(record.pos1, 1.0f);
    // Top and bottom trade places: the position's 1, 2, 3, 4 arrive in the record as 1, 4, 3, 2.
    EXPECT_EQ(record.pos2, 4.0f);
    EXPECT_EQ(record.pos3, 3.0f);
    EXPECT_EQ(record.pos4, 2.0f);
    // Each of the 32 combinations of the five low flags has to survive the trip through a record,
    // and the swapped edges have to return to their own places.
    for (uint32_t flags = 0; flags < 32; ++flags) {
        FramePosition back;
        PrefWindowFromPosition(60, FramePosition{flags, 1, 2, 3, 4}, &record);
        PrefWindowToPosition(record, &back);
        EXPECT_EQ(back.flags, flags);
        EXPECT_EQ(back.c1, 2.0f);
        EXPECT_EQ(back.c3, 4.0f);
    }
    EXPECT_ASSERTS(PrefWindowFromPosition(60, position, nullptr), "window");
}

// Device descriptions and what they recommend.
TEST_F(PrefTest, RecommendedSettings) {
    struct Case {
        uint32_t caps, memoryMb, vs, ps;
        uint32_t expected[6];
    };
    // The last expected number follows the memory: 0 in the rows from 32 MB up, 1 at 16 MB, 2 at 8
    // MB and below.
    const Case cases[] = {
        {0x808100, 256, 3, 3, {1, 1, 3, 2, 3, 0}},
        {0x808100, 64, 1, 1, {0, 1, 2, 2, 3, 0}},
        {0x808100, 64, 1, 0, {0, 1, 1, 1, 3, 0}},
        {0x8100, 32, 2, 2, {0, 0, 3, 1, 2, 0}},
        {0x808000, 128, 2, 2, {1, 1, 0, 2, 1, 0}},
        {0x100, 16, 0, 0, {0, 0, 0, 1, 1, 1}},
        {0x100, 8, 1, 1, {0, 0, 0, 1, 1, 2}},
        {0, 0, 0, 0, {0, 0, 0, 1, 1, 2}},
    };
    const HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        SCOPED_TRACE(c.memoryMb);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, c.caps);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 25, c.memoryMb << 20);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 20, c.vs);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 21, c.ps);
        uint32_t settings[6];
        // With 1 the metrics just set on the device decide; with 0, as below, the adapter's
        // description from the fake does.
        PrefGetRecommendedSettings(1, settings);
        EXPECT_EQ(std::vector<uint32_t>(settings, settings + 6),
                  std::vector<uint32_t>(c.expected, c.expected + 6));
        // The adapter's description stands for the device with shaders 1.
        if (c.vs == 1 && c.ps == 1) {
            m_fake.adapterCaps = c.caps;
            m_fake.adapterMemory = c.memoryMb << 20;
            PrefGetRecommendedSettings(0, settings);
            EXPECT_EQ(std::vector<uint32_t>(settings, settings + 6),
                      std::vector<uint32_t>(c.expected, c.expected + 6));
        }
    }
    HandleClose(handle);
    // The local defaults take the adapter's recommendation.
    m_fake.adapterCaps = 0x8100;
    // Set before Load, because the recommended defaults are worked out while loading.
    m_fake.adapterMemory = 12u << 20;
    Load();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), 1);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), 1);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), 1u);
}

// --- Write timing -----------------------------------------------------------------

TEST_F(PrefTest, TwoFlagChangesWriteTheAccountOnce) {
    Load();
    const uint32_t start = m_fake.now;
    PrefSetFlag(0, 1);
    Advance(1000);
    // The delay counts from the first change, so this one does not restart it: nothing is out at
    // 2999 ms and one record goes at 3000.
    PrefSetFlag(1, 1);
    Advance(1999);
    EXPECT_TRUE(m_fake.accountSent.empty());
    Advance(1);
    ASSERT_EQ(m_fake.accountSent.size(), 1u);
    EXPECT_EQ(m_fake.accountSentAt[0] - start, 3000u);
    Advance(60000);
    EXPECT_EQ(m_fake.accountSent.size(), 1u);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
}

// Window 55 and flag 4 both belong to the account and share one write. The flag's 3 s count from
// the first unsaved change, which is the window's. A flag at 1000 therefore makes the write due at
// 3000, and one at 10000, already past that, writes at once.
TEST_F(PrefTest, AWindowWaitsThirtySecondsAndAFlagBringsTheWriteForward) {
    struct Case {
        uint32_t flagAt;  // ms after the window move; 0: none
        uint32_t writtenAt;
    };
    // A flag change never leaves the write more than 3 s after it.
    const Case cases[] = {{0, 30000}, {1000, 3000}, {10000, 10000}, {28500, 28500}, {29999, 29999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagAt);
        Load();
        // The fake and its clock carry on from round to round, so earlier sends are cleared and
        // times are taken relative to start.
        m_fake.accountSent.clear();
        m_fake.accountSentAt.clear();
        const uint32_t start = m_fake.now;
        PrefSetWindowShown(55, 1);
        if (c.flagAt) {
            Advance(c.flagAt);
            PrefSetFlag(4, 1);
        }
        Advance(40000);
        ASSERT_EQ(m_fake.accountSent.size(), 1u);
        EXPECT_EQ(m_fake.accountSentAt[0] - start, c.writtenAt);
        if (c.flagAt) {
            EXPECT_LE(m_fake.accountSentAt[0] - start - c.flagAt, 3000u);
        }
        IPrefReset();
        m_fake.timers.clear();
    }
}

// The moves fall at 2900, 2920, 2940, 2960 and 2980, and the last Advance ends exactly at 3000,
// when the flag's write is due. If a window change re-armed the timer with its own 30 s, the write
// would slip far past that.
TEST_F(PrefTest, LaterChangesNeverPushTheWriteLater) {
    Load();
    const uint32_t start = m_fake.now;
    PrefSetFlag(0, 1);
    Advance(2900);
    // Window moves while the account's write is 100 ms away.
    for (int i = 0; i < 5; ++i) {
        // The window starts hidden and is shown at even i, so each call is a real change.
        PrefSetWindowShown(55, i % 2 == 0);
        Advance(20);
    }
    Advance(1000);
    ASSERT_GE(m_fake.accountSent.size(), 1u);
    EXPECT_EQ(m_fake.accountSentAt[0] - start, 3000u);
}

TEST_F(PrefTest, LocationsAreWrittenApart) {
    Load();
    PrefSetFlag(11, 0);  // the character's
    Advance(3000);
    EXPECT_TRUE(m_fake.accountSent.empty());
    EXPECT_EQ(m_fake.characterSent.size(), 1u);
    // Nothing is marked while replaying.
    m_fake.playback = true;
    PrefSetFlag(0, 1);
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
    EXPECT_TRUE(m_fake.timers.empty());
}

// Leaves unsaved changes in all three locations. The reset drops the account's and the character's
// together with their pending writes, while the local flag keeps its value and its mark.
TEST_F(PrefTest, ResetAccountForgetsUnsavedChanges) {
    Load();
    PrefSetFlag(0, 1);
    PrefSetFlag(11, 0);
    PrefSetWindowShown(3, 0);
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    PrefResetAccount();
    EXPECT_EQ(IPrefGetDirtyFlags(), 1u << PREF_LOCATION_LOCAL);
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_TRUE(PrefIsWindowDefault(3));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 1u);
    // A minute outlasts both delays, so a timer left armed by the reset would show up as a sent
    // record.
    Advance(60000);
    EXPECT_TRUE(m_fake.accountSent.empty());
    EXPECT_TRUE(m_fake.characterSent.empty());
}

TEST_F(PrefTest, FlushLocalLeavesTheLocationClean) {
    Load();
    PrefFlushLocal();  // clean: nothing
    PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    ASSERT_EQ(m_fake.timers.size(), 1u);
    PrefFlushLocal();
    EXPECT_EQ(IPrefGetDirtyFlags(), 0u);
    EXPECT_TRUE(m_fake.timers.empty());
    Advance(60000);  // no timer trips over a clean store
}

TEST_F(PrefTest, CharacterDataHidesTheCharacterWindow) {
    Load();
    // Shown first, so that hiding it is a change and has to be broadcast.
    PrefSetWindowShown(PREF_WINDOW_CHARACTER, 1);
    m_fake.broadcasts.clear();
    const uint8_t empty[] = {5, 0};
    PrefSetCharacterData(sizeof(empty), empty);
    EXPECT_EQ(PrefGetWindowShown(PREF_WINDOW_CHARACTER), 0u);
    EXPECT_EQ(m_fake.broadcasts,
              (std::vector<Broadcast>{{PREF_MSG_WINDOW, PREF_WINDOW_CHARACTER, 0x2}}));
    // Account data hands the key table over even when nothing changed.
    PrefSetAccountData(0, nullptr);
    EXPECT_EQ(m_fake.remaps.size(), 1u);
}

}  // namespace
