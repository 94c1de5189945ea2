// Equipment props of character agents through the receive rows, with the
// agent view's calls as its stand-in records them.
#include <string>
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "testsupport/avfakeenv.h"
#include "game/char/charcli_test.h"
#include "game/char/charequip.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/snddev.h"
#include "engine/sound/sndsound_int.h"
#include "game/char/charcli.h"
#include "testsupport/recsnddev.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using Calls = std::vector<std::string>;

constexpr uint32_t CHAREQUIP_AGENT = 7;

class CharEquipTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        AvInit();
        m_char = new CharCliChar(CHAREQUIP_AGENT, CHAR_CLASS_PLAYER_BASE + 2);
        if (!AvCharFind(CHAREQUIP_AGENT))
            AvCreateCharViewEx(CHAREQUIP_AGENT, CHAR_CLASS_PLAYER_BASE + 2, 2);
        AvCharRecordCalls(true);
    }
    void TearDown() override {
        ItemCliReset();
        AvCharRecordCalls(false);
        AvShutdown();
        CharCliTest::TearDown();
    }
    static void Item(uint32_t item, uint32_t fileId, uint32_t type) {
        bool existed;
        ASSERT_TRUE(ItemCliItemSetBasic(item, fileId, type, 0, 0, 0, 0, 0, 0, &existed));
    }
    static Calls TakeCalls() {
        Calls calls = AvCharRecordedCalls();
        AvCharRecordCalls(true);
        if (CAgentChar* view = AvCharFind(CHAREQUIP_AGENT))
            view->FreeEverything();
        return calls;
    }
    vhtest::AvFakeEnv m_avEnv;
    CharCliChar* m_char = nullptr;
};

TEST_F(CharEquipTest, PropsReachTheirViewSlots) {
    Dispatch({109, CHAREQUIP_AGENT, 10, 11, 12, 13, 14, 15, 16, 0, 18});
    EXPECT_EQ((Calls{"AvCharSetWeaponSlot 7 0 10", "AvCharSetWeaponSlot 7 1 11", "AvCharSetWeaponSlot 7 2 12", "AvCharSetWeaponSlot 7 5 13",
                     "AvCharSetWeaponSlot 7 3 14", "AvCharSetWeaponSlot 7 6 15", "AvCharSetWeaponSlot 7 4 16", "AvCharPostAction27 7 7",
                     "AvCharSetWeaponSlot 7 8 18"}),
              TakeCalls());
    for (uint32_t prop = 0; prop < 9; ++prop)
        EXPECT_EQ(prop == 7 ? 0u : 10 + prop, m_char->m_equip[prop]);
    Dispatch({108, CHAREQUIP_AGENT, 0, 21});
    Dispatch({110, CHAREQUIP_AGENT, 6, 22});
    EXPECT_EQ((Calls{"AvCharPostAction27 7 0", "AvCharSetWeaponSlot 7 1 21", "AvCharSetWeaponSlot 7 4 22"}), TakeCalls());
    {
        vhtest::LogCapture log;
        Dispatch({110, CHAREQUIP_AGENT, 9, 23});
        EXPECT_EQ(1u, log.Count(2, L"CharCliOnEquipOne (agent 7, prop 9): No such prop"));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(22u, m_char->m_equip[6]);
}

TEST_F(CharEquipTest, ABundleInTheWeaponPropIsAnnouncedTakenAndDropped) {
    Item(30, 1000, 6);  // a bundle
    Item(31, 1001, 2);  // a weapon
    Dispatch({109, CHAREQUIP_AGENT, 30, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_sim.Of(CHAR_MSG_BUNDLE_TAKEN),
              (std::vector<Broadcast>{{CHAR_MSG_BUNDLE_TAKEN, {CHAREQUIP_AGENT, 30}, 0}}));
    Dispatch({109, CHAREQUIP_AGENT, 31, 0, 0, 0, 0, 0, 0, 0, 0});
    Dispatch({109, CHAREQUIP_AGENT, 31, 0, 0, 0, 0, 0, 0, 0, 0});
    Dispatch({108, CHAREQUIP_AGENT, 0, 0});
    EXPECT_EQ(m_sim.Of(CHAR_MSG_BUNDLE_DROPPED),
              (std::vector<Broadcast>{{CHAR_MSG_BUNDLE_DROPPED, {CHAREQUIP_AGENT}, 0}}));
}

TEST_F(CharEquipTest, CostumesOfTheTablesCarryNoAura) {
    // Every costume set of the tables names aura 44, none: a costume change
    // shows the item and switches no aura.
    const uint32_t bodyFile = ConstCostumeGetBodyPart(2, 1, 4);
    const uint32_t otherBodyFile = ConstCostumeGetBodyPart(3, 1, 4);
    Item(40, bodyFile, 0);
    Item(41, otherBodyFile, 0);
    ASSERT_EQ(CHAR_AURA_NONE, ConstCostumeGetBody(2)->value);
    Dispatch({110, CHAREQUIP_AGENT, 7, 40});
    Dispatch({110, CHAREQUIP_AGENT, 7, 41});
    EXPECT_EQ((Calls{"AvCharSetWeaponSlot 7 7 40", "AvCharSetWeaponSlot 7 7 41"}), TakeCalls());
}

// The controlled character's weapon type is the type of the item in prop 0,
// 46 for no item and for an item the item client does not hold.
TEST_F(CharEquipTest, TheWeaponTypeIsTheTypeOfTheWeaponItem) {
    Item(70, 500, 2);
    Item(71, 501, 24);
    struct Case {
        std::vector<uint32_t> message;
        uint32_t type;
    } cases[] = {
        {{110, CHAREQUIP_AGENT, 0, 70}, 2},
        {{110, CHAREQUIP_AGENT, 0, 0}, CHAR_WEAPON_NONE},
        {{108, CHAREQUIP_AGENT, 71, 0}, 24},
        {{110, CHAREQUIP_AGENT, 0, 72}, CHAR_WEAPON_NONE},  // not an item of the client
        {{109, CHAREQUIP_AGENT, 70, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        {{110, CHAREQUIP_AGENT, 1, 71}, 2},  // the off-hand prop leaves the type
    };
    for (const Case& c : cases) {
        Dispatch(c.message);
        EXPECT_EQ(m_char->m_weaponType, c.type) << c.message[0] << " " << c.message[2];
    }
}

}  // namespace

namespace {

using CharMapSoundTest = chartest::CharCliTest;

TEST_F(CharMapSoundTest, FileIdZeroIsDroppedWithALogLine) {
    vhtest::LogCapture log;
    Dispatch({167, chartest::Bits(10.0f), chartest::Bits(20.0f), 0, 0});
    EXPECT_EQ(1u, log.Count(2, L"CharCliOnMapSound (file 0): No archive path"));
    EXPECT_EQ(0u, Context()->mapSounds.Count());
}

// A map sound plays on the sound device at the map's altitude under its
// point; the context reset stops it with a 500 ms fade. File 65281 is archive
// path {0x100, 0x101}.
class CharMapSoundPlayTest : public chartest::CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        s_lines.clear();
        m_hooks.fmodDevice = &m_device;
        m_hooks.timeGetMs = [] { return 5000u; };
        m_hooks.decodeThreadStart = [] { return true; };
        m_hooks.call = [](const wchar_t* text) { s_lines.push_back(text); };
        SndSetTestHooks(&m_hooks);
        ISndReset();
        // Without a category profile every category takes the fallback
        // limits.
        EXPECT_FALSE(SndLoadCategories(L"no categories.ini"));
        SndInit(1);
        ASSERT_EQ(&m_device, SndGetDevice());
        SndSetRolloff(1.0f, 0.3f, 1.0f, 1000.0f);
        const float listener[3] = {0, 0, 0}, front[3] = {1, 0, 0};
        SndSetListener(listener, front);
        static const int16_t pcm[2205] = {};
        const wchar_t path[3] = {0x100, 0x101, 0};
        ISndCacheSetPcm(path, SndMakePcmFormat(1, 22050), pcm, sizeof(pcm));
        MapStandInReset();
        m_device.ClearCalls();
        s_lines.clear();
    }
    void TearDown() override {
        CharCliTest::TearDown();
        ISndReset();
        ISndCacheClearSources();
        SndSetTestHooks(nullptr);
        MapDestroy();
        MapStandInReset();
    }
    // The device's buffers that were played, with the position each was
    // given.
    std::vector<std::vector<float>> Played() const {
        std::vector<std::vector<float>> played;
        for (uint32_t id = 1; id <= m_device.BufferCount(); ++id) {
            const vhtest::CRecordingSndDevice::Buffer buffer = m_device.GetById(id);
            if (buffer.played)
                played.push_back({buffer.params.position[0], buffer.params.position[1],
                                  buffer.params.position[2]});
        }
        return played;
    }
    static unsigned Count(const std::wstring& line) {
        unsigned count = 0;
        for (const std::wstring& l : s_lines)
            count += l == line;
        return count;
    }
    static inline std::vector<std::wstring> s_lines;
    vhtest::CRecordingSndDevice m_device;
    SndTestHooks m_hooks{};
};

// Before the first map and after leaving one, a map sound from the server
// has no ground: it is dropped with one line, and nothing asserts.
TEST_F(CharMapSoundPlayTest, WithoutAMapTheSoundIsDroppedWithALogLine) {
    MapDestroy();
    vhtest::LogCapture log;
    const auto failure = vhtest::CatchAssertion([&] {
        Dispatch({167, chartest::Bits(10.0f), chartest::Bits(20.0f), 0, 65281});
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                          << failure->line;
    EXPECT_EQ(1u, log.Lines().size());
    EXPECT_EQ(1u, log.Count(LOG_DIAGNOSTIC, L"CharCliOnMapSound (file 65281): dropped: no map"));
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(0u, Context()->mapSounds.Count());
}

TEST_F(CharMapSoundPlayTest, MapSoundsStartAtTheMapAltitudeAndStopWithTheReset) {
    // The default map's ground is flat at -100; plane 3 is none of its (no)
    // path maps and counts as the ground.
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    Dispatch({167, chartest::Bits(10.0f), chartest::Bits(20.0f), 3, 65281});
    Dispatch({167, chartest::Bits(-30.0f), chartest::Bits(40.0f), 0, 65281});
    EXPECT_EQ((std::vector<std::vector<float>>{{10.0f, 20.0f, -100.0f}, {-30.0f, 40.0f, -100.0f}}), Played());
    ASSERT_EQ(2u, Context()->mapSounds.Count());
    for (unsigned k = 0; k < 2; ++k)
        EXPECT_TRUE(SndIsPlaying(Context()->mapSounds[k])) << k;

    CharCliContextReset();
    EXPECT_EQ(2u, Count(L"SndStop(500)"));
    EXPECT_EQ(0u, Context()->mapSounds.Count());
}

}  // namespace
