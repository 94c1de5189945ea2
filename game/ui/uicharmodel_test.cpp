/*
 * Checks the preview lights, the slot dressing and the stance choice through their public calls.
 * In most tests a scripted sequence table and a recorder stand in for the model calls, so the
 * stance result is read from s_sequenceCalls and the dressing from the composite's slots. The
 * fixture gives each test a new property context, a new composite and empty scripts; a test adds
 * its items and sequences before it dresses a slot or sets a stance. The last test takes the
 * stance hooks away and plays a real model file instead.
 */
#include "game/ui/uicharmodel.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"
#include "engine/model/modelstandin.h"
#include "game/composite/composite.h"
#include "game/composite/cpsbase.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/ui/uicharmodel_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The animation ids the scripted model has, with their first sequence.
std::map<uint32_t, uint32_t> s_sequences;

// Answers one sequence for a listed id and none for the others; a count of 0 is what makes the
// stance code go on to the next letter.
void ScriptedSequences(HModel, uint32_t id, uint32_t* count, uint32_t* start) {
    const auto it = s_sequences.find(id);
    *count = it == s_sequences.end() ? 0 : 1;
    *start = it == s_sequences.end() ? 0 : it->second;
}

// The sequences the scripted model was given, oldest first.
struct SequenceCall {
    HModel model;
    uint32_t seqIndex;
    uint32_t flags;
};
std::vector<SequenceCall> s_sequenceCalls;

void RecordSequence(HModel model, uint32_t seqIndex, uint32_t flags) {
    s_sequenceCalls.push_back(SequenceCall{model, seqIndex, flags});
}

void NoBroadcast(uint32_t, const uint32_t*, uint32_t) {}

// A clock that stands still, so real time passing between two calls cannot shift the sequence
// times that the last test compares exactly.
uint32_t UiCharModelFakeNow() {
    return 5000;
}
const ModelTestHooks UICHARMODEL_MODEL_HOOKS = {UiCharModelFakeNow};

const UiCharModelTestHooks UICHARMODEL_HOOKS = {ScriptedSequences, RecordSequence};
const ItemCliTestHooks ITEM_HOOKS = {NoBroadcast};

// A model handle the stand-ins only record.
HModel const MODEL = reinterpret_cast<HModel>(uintptr_t{0x1000});
// The composite dressed: a monster composite of a model file the archive
// lacks (its model is the placeholder).
HComposite s_uiCharModelComposite = nullptr;
#define COMPOSITE s_uiCharModelComposite

class UiCharModelTest : public ::testing::Test {
protected:
    // Installs the hooks before the composite is made and leaves both scripts empty, so a test
    // starts with a model that has no animations until it fills s_sequences.
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        ItemCliSetTestHooks(&ITEM_HOOKS);
        UiCharModelSetTestHooks(&UICHARMODEL_HOOKS);
        ModelStandInReset();
        s_sequenceCalls.clear();
        TimeSetReal(TimeSecondsToFileTime(800000000), 0);  // the models read the clock
        const float origin[3] = {0, 0, 0};
        COMPOSITE = CompositeCreateMonster(0x75000, 0, origin, nullptr, nullptr);
        s_sequences.clear();
    }
    // Closes the composite while its property context and the item client's data are still in
    // place. The context that was current before the test comes back last, so nothing after the
    // test runs in the destroyed one.
    void TearDown() override {
        HandleClose(COMPOSITE);
        COMPOSITE = nullptr;
        ItemCliReset();
        UiCharModelSetTestHooks(nullptr);
        ItemCliSetTestHooks(nullptr);
        ModelStandInReset();
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    // Item 10 is added with 5010 as its second value, so items with different ids differ there
    // too. The ASSERT leaves this helper only: a failed add marks the test as failed, but the test
    // body runs on.
    static void AddItem(uint32_t itemId, uint32_t type, uint32_t flags) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 5000 + itemId, type, 0, 0, 0, 0, flags, 0, &existed));
    }
    // The stance animation of a letter, as the model files name them.
    static uint32_t Anim(char letter) { return IUiCharModelStanceAnimation(letter); }
    // Drops the model and the flags and keeps the call order, for tests that care which stance
    // came last.
    static std::vector<uint32_t> PlayedSequences() {
        std::vector<uint32_t> played;
        for (const SequenceCall& call : s_sequenceCalls)
            played.push_back(call.seqIndex);
        return played;
    }
    struct Slot {
        uint32_t slot, itemId, dye;
        bool operator==(const Slot&) const = default;
    };
    // What the composite's slots hold: the item and its colour word (an
    // empty slot has none), for the slots of the expected list.
    static std::vector<Slot> DressedSlots(const std::vector<Slot>& expected) {
        // The item is asked for by handle, the dye word from the composite object behind it. Slots
        // come back in the order of the expected list, so the two vectors compare directly; a slot
        // missing from that list is not checked.
        const CCompositeBase* composite = static_cast<const CCompositeBase*>(
            HandleGetObject(COMPOSITE, COMPOSITE_HANDLE_KEY));
        std::vector<Slot> slots;
        for (const Slot& want : expected)
            slots.push_back(Slot{want.slot, CompositeGetSlotItem(COMPOSITE, want.slot),
                                 CompositeBaseGetSlotData(composite, want.slot).dyeWord});
        return slots;
    }
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(UiCharModelTest, LightsLiveWhileReferenced) {
    UiCharModelAddLights();
    UiCharModelAddLights();
    HGrLightZone zone = IUiCharModelLightZone();
    ASSERT_NE(zone, nullptr);
    // Room for four, so that a third light in the zone would show up as a wrong count.
    HGrLight lights[4] = {};
    ASSERT_EQ(IGrLightZoneGetLights(zone, 4, lights), 2u);
    // The lookup hands out handles, which the test closes itself, apart from the references it
    // releases below.
    for (uint32_t i = 0; i < 2; ++i)
        HandleClose(lights[i]);
    UiCharModelReleaseLights();
    // Two adds and one release leave one reference, so the zone must be the very same one, not a
    // new one.
    EXPECT_EQ(IUiCharModelLightZone(), zone);
    EXPECT_EQ(IUiCharModelLightRefCount(), 1u);
    UiCharModelReleaseLights();
    EXPECT_EQ(IUiCharModelLightZone(), nullptr);
    EXPECT_EQ(IUiCharModelLight(0), nullptr);
    EXPECT_EQ(IUiCharModelLightRefCount(), 0u);
    // One release more than there were adds: the count is already 0, and the assertion must stop
    // it from going below.
    const auto failure = vhtest::CatchAssertion([] { UiCharModelReleaseLights(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "s_charLightRefCount");
}

// Diffuse = colour byte x intensity x scale / 255; ambient = second colour x scale / 255.
TEST_F(UiCharModelTest, ReducedTextureDetailHalvesTheIntensities) {
    struct Case {
        uint32_t detail;
        float scale;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{1, 0.5f}, Case{2, 0.5f}}) {
        // Set before the lights are made, since the scale is chosen at that moment. Each round
        // also releases down to 0 references; with one left over, the next round would still read
        // the scale of the round before.
        ModelSetTextureDetail(c.detail);
        UiCharModelAddLights();
        EXPECT_FLOAT_EQ(IUiCharModelLightScale(), c.scale);
        GrLightInfo info0{}, info1{};
        IGrLightGetInfo(IUiCharModelLight(0), &info0);
        IGrLightGetInfo(IUiCharModelLight(1), &info1);
        EXPECT_EQ(info0.type, GR_LIGHT_DIRECTIONAL);
        // For example red at full scale is 134 x 0.347 / 255 = 0.1823, and 0.0912 with the scale
        // of 0.5.
        EXPECT_NEAR(info0.diffuse[0], 134 * 0.347f * c.scale / 255, 1e-5) << c.detail;
        EXPECT_NEAR(info0.diffuse[2], 209 * 0.347f * c.scale / 255, 1e-5) << c.detail;
        EXPECT_NEAR(info0.ambient[0], 112 * c.scale / 255, 1e-5) << c.detail;
        EXPECT_NEAR(info1.diffuse[1], 205 * 0.3232f * c.scale / 255, 1e-5) << c.detail;
        // The second light adds no red ambient at any scale, so only the first one's ambient shows
        // the halving.
        EXPECT_NEAR(info1.ambient[0], 0.0f, 1e-6) << c.detail;
        UiCharModelReleaseLights();
    }
}

TEST_F(UiCharModelTest, ApplyingLightsNeedsAReferenceAndModels) {
    HGrModel models[1] = {};
    // The arguments pass the list check here, so only the absent reference can fail. Below it is
    // the other way round: a reference is held, and a count of 0 fails although the pointer is
    // valid.
    auto failure = vhtest::CatchAssertion([&] { UiCharModelApplyLights(1, models); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "s_charLightRefCount");
    UiCharModelAddLights();
    failure = vhtest::CatchAssertion([&] { UiCharModelApplyLights(0, models); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "count && models");
    UiCharModelReleaseLights();
}

TEST_F(UiCharModelTest, StanceLettersMapToAnimations) {
    struct Case {
        char letter;
        uint32_t id;
    };
    // The ids climb with the alphabet from 'a' (..25) to 'j' (..2E), but 'k' shares the id of 'j',
    // so 'l' is one lower than its place in the alphabet (..2F). 'v' shares that of 'q', which
    // puts 'w' two lower (..39), and 'z' shares that of 'x'. The zero character has an id outside
    // this run.
    const Case cases[] = {
        {'a', 0x8985FC25}, {'j', 0x8985FC2E}, {'k', 0x8985FC2E}, {'l', 0x8985FC2F}, {'q', 0x8985FC34},
        {'u', 0x8985FC38}, {'v', 0x8985FC34}, {'w', 0x8985FC39}, {'x', 0x8985FC3A}, {'y', 0x8985FC3B},
        {'z', 0x8985FC3A}, {'\0', 0x33E46F23},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IUiCharModelStanceAnimation(c.letter), c.id) << c.letter;
}

// The first letter of the type's string that the model has wins; no item
// or a type without its own row takes "usthbcr".
TEST_F(UiCharModelTest, StanceComesFromTheItemType) {
    AddItem(10, 5, 0);   // "bswuhcr"
    AddItem(11, 40, 0);  // no row: "usthbcr"
    AddItem(12, 27, 0);  // "wstuhcr"
    // 'h' is there as a decoy: each string used here has 's' or 'u' before it, so 32 must never be
    // played.
    s_sequences = {{Anim('s'), 30}, {Anim('u'), 31}, {Anim('h'), 32}};
    struct Case {
        uint32_t itemId;
        bool restart;
        uint32_t sequence, flags;
    };
    // Item 10 misses on 'b' and takes 's' (30); item 12 misses on 'w' and takes 's' too. Item 11,
    // item 0 and the never added 99 all read "usthbcr" and take 'u' (31). The flags are 16, and 18
    // when a restart is asked.
    const Case cases[] = {{10, false, 30, 16}, {11, true, 31, 18}, {0, false, 31, 16}, {12, false, 30, 16},
                          {99, false, 31, 16}};
    for (const Case& c : cases) {
        s_sequenceCalls.clear();
        UiCharModelSetStance(MODEL, c.itemId, c.restart);
        ASSERT_EQ(s_sequenceCalls.size(), 1u) << c.itemId;
        EXPECT_EQ(s_sequenceCalls[0].model, MODEL);
        EXPECT_EQ(s_sequenceCalls[0].seqIndex, c.sequence) << c.itemId;
        EXPECT_EQ(s_sequenceCalls[0].flags, c.flags) << c.itemId;
    }
    EXPECT_STREQ(IUiCharModelStance(40), "usthbcr");
}

TEST_F(UiCharModelTest, ModelWithoutStanceAnimationsPlaysSequenceZero) {
    AddItem(10, 5, 0);
    // No character of the string leads to this id, so the whole string is tried in vain and
    // sequence 0 is played, not the 7 the model does have.
    s_sequences = {{0x12345678, 7}};
    UiCharModelSetStance(MODEL, 10, false);
    EXPECT_EQ(PlayedSequences(), std::vector<uint32_t>{0});
    // The padding characters are tried too: their animation counts.
    s_sequences = {{0x33E46F23, 9}};
    s_sequenceCalls.clear();
    UiCharModelSetStance(MODEL, 10, false);
    EXPECT_EQ(PlayedSequences(), std::vector<uint32_t>{9});
}

TEST_F(UiCharModelTest, HandsAreDressedTogether) {
    AddItem(20, 27, ITEM_FLAG_TWO_HANDED);  // "wstuhcr"
    AddItem(21, 27, 0);                      // "wstuhcr"
    AddItem(22, 24, 0);                      // "stuhbcr"
    // The two sequences tell the hands apart: items 20 and 21 find 'w' first (40), item 22 finds
    // 's' first (41).
    s_sequences = {{Anim('w'), 40}, {Anim('s'), 41}};
    const uint32_t dyes[9] = {0x11, 0x22, 0, 0, 0x44, 0, 0, 0x77, 0x88};
    struct Case {
        const char* name;
        uint32_t items[9];
        uint32_t slot;
        std::vector<Slot> dressed;
        std::vector<uint32_t> played;
    };
    // The played lists are in call order. When both hands set a stance, the main hand's comes last
    // and is the one that stays: 41, then 40. An empty main hand plays nothing over the off hand's
    // 41. The unknown item 77 falls back to "usthbcr", where 'u' is missing and 's' gives 41. An
    // emptied slot has dye 0 even though dyes has a word for it.
    const Case cases[] = {
        {"two-handed main hand empties the off hand", {20, 22}, 1, {{1, 0, 0}, {0, 20, 0x11}}, {40}},
        {"off hand then main hand", {21, 22}, 0, {{1, 22, 0x22}, {0, 21, 0x11}}, {40}},
        {"off hand asked: its stance, then the main hand's", {21, 22}, 1, {{1, 22, 0x22}, {0, 21, 0x11}}, {41, 40}},
        {"off hand alone", {0, 22}, 1, {{1, 22, 0x22}, {0, 0, 0}}, {41}},
        {"unknown items are not shown", {77, 78}, 0, {{1, 0, 0}, {0, 0, 0}}, {41}},
    };
    for (const Case& c : cases) {
        s_sequenceCalls.clear();
        UiCharModelSetSlot(COMPOSITE, MODEL, c.items, dyes, c.slot, 0);
        EXPECT_EQ(DressedSlots(c.dressed), c.dressed) << c.name;
        EXPECT_EQ(PlayedSequences(), c.played) << c.name;
    }
}

TEST_F(UiCharModelTest, FlagsEmptySlotsAndPickTheRestart) {
    AddItem(30, 12, 0);
    AddItem(31, 12, 0);
    s_sequences = {{Anim('w'), 5}};
    const uint32_t items[9] = {30, 0, 0, 0, 31, 0, 0, 31, 31};
    struct Case {
        uint32_t slot, flags;
        std::vector<Slot> dressed;
    };
    // Each flag acts on its own slot only: slot 4 keeps item 31 under the flag of slot 7, and slot
    // 8 under that of slot 4. The rows share one composite, so slots 4 and 8 are first emptied and
    // then dressed again.
    const Case cases[] = {
        {4, UI_CHAR_MODEL_SLOT_EMPTY_4, {{4, 0, 0}}},
        {4, UI_CHAR_MODEL_SLOT_EMPTY_7, {{4, 31, 0}}},
        {7, UI_CHAR_MODEL_SLOT_EMPTY_7, {{7, 0, 0}}},
        {8, UI_CHAR_MODEL_SLOT_EMPTY_8, {{8, 0, 0}}},
        {8, UI_CHAR_MODEL_SLOT_EMPTY_4, {{8, 31, 0}}},
    };
    for (const Case& c : cases) {
        UiCharModelSetSlot(COMPOSITE, MODEL, items, nullptr, c.slot, c.flags);
        EXPECT_EQ(DressedSlots(c.dressed), c.dressed) << c.slot << " " << c.flags;
    }
    // None of the slots above is a hand, so no stance may have been played up to here.
    EXPECT_TRUE(s_sequenceCalls.empty());
    // The off hand is empty, so dressing the pair sets one stance only; its flags are the usual 16
    // plus 2 for the restart.
    UiCharModelSetSlot(COMPOSITE, MODEL, items, nullptr, 0, UI_CHAR_MODEL_SLOT_RESTART);
    ASSERT_EQ(s_sequenceCalls.size(), 1u);
    EXPECT_EQ(s_sequenceCalls[0].flags, 18u);
}

// The stance plays in a real model (tools/content/gen_model.py's stance.mdl:
// sequence 0 idle, 1 the 'u' stance, 2 the 'w' stance): the chosen
// sequence becomes the current one; without restart the one that plays
// keeps its time, with restart it starts again.
TEST_F(UiCharModelTest, TheStancePlaysInTheModel) {
    // Puts the real sequence calls back; with the recorder still in place the model's state would
    // not change.
    UiCharModelSetTestHooks(nullptr);
    ModelSetTestHooks(&UICHARMODEL_MODEL_HOOKS);
    vhtest::TempDir dir{L"vh_uicharmodel_test"};
    const std::wstring path = dir.At(L"stance.mdl");
    {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/stance.mdl", std::ios::binary);
        ASSERT_TRUE(in.good()) << "stance.mdl (made by tools/content/gen_model.py)";
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        // Waits until the bytes are written, so the model created from this path finds the
        // complete file.
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
    }
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(path.c_str(), origin,
                               MODEL_CREATE_NO_TEXTURE_WAIT | MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(model);
    // The checks below read the instance's sequence state directly, so the model has to be loaded
    // by now.
    ASSERT_EQ(ModelIsLoaded(model), 1);
    ModelInstance* inst = ModelInstanceFromHandle(model);
    ASSERT_EQ(inst->m_seqState.seq, 0);

    AddItem(10, 5, 0);  // "bswuhcr": the model has 'w' first
    UiCharModelSetStance(model, 10, false);
    EXPECT_EQ(inst->m_seqState.seq, 2);
    // Moves the stance away from its start, which the restart check below shows to be 200000;
    // without this step, keeping the time and starting again would look the same.
    ModelAdvanceSequences(inst, 30000);
    const int32_t time = inst->m_seqState.time;
    EXPECT_GT(time, 200000);
    UiCharModelSetStance(model, 10, false);
    EXPECT_EQ(inst->m_seqState.seq, 2);
    EXPECT_EQ(inst->m_seqState.time, time) << "kept running";
    UiCharModelSetStance(model, 10, true);
    EXPECT_EQ(inst->m_seqState.seq, 2);
    EXPECT_EQ(inst->m_seqState.time, 200000) << "started again";
    // Even without restart a different sequence replaces the one that plays; the time is kept only
    // when the choice is the same.
    UiCharModelSetStance(model, 0, false);  // no item: "usthbcr"
    EXPECT_EQ(inst->m_seqState.seq, 1);

    HandleClose(model);
    // Runs after the model's handle is closed and before dir goes out of scope at the end of the
    // test.
    ModelFileFlushAll();
    ModelSetTestHooks(nullptr);
}

}  // namespace

#undef COMPOSITE
