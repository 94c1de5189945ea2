// The skill image on the frame system with the graphics and text fakes and a
// scripted game (its agent, target, equipped weapon, archive and device).
#include "game/ui/game/controls/gmctlskimage.h"

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/controls/gmctltexturecache.h"

namespace {

// The scripted game.
struct FakeSkillWorld {
    // With 0 no agent is controlled, so the fake links its inventory to no real agent until a test
    // sets this.
    uint32_t controlled = 0;
    uint32_t target = 0;
    // 7 is also what the fake answers for agents other than the target. The combo tests below
    // accept kinds 2 and 3 and reject 4.
    uint32_t targetKind = 7;
    // Read by the image through the world when a message arrives; changing it here alone sends
    // nothing.
    uint32_t targetCombo = 0;
    uint32_t targetFlags = 0;
    bool observer = false;
    uint32_t inventory = 0;  // the controlled agent's
    // An item type, not a weapon bit; ISkillImageWeaponBit turns it into the bit that is compared
    // with the skill's weapon bits.
    uint32_t mainHandType = SKILL_IMAGE_NO_WEAPON;
    bool alt = false;
    std::set<uint32_t> files;  // the archive holds these
    // With this value icons are used as they are, without conversion to DXT1, as the device test
    // below shows.
    uint32_t caps = 0x8000;
};
// Global because the world's entries are plain function pointers, so their lambdas cannot capture
// anything. SetUp resets it before each test.
FakeSkillWorld s_world;

// Positional, in the field order of SkillImageWorld. Only the current target validates, and agent
// 0 does not even when the target is 0. A weapon is reported only for a non-zero inventory that
// equals the scripted one.
const SkillImageWorld FAKE_SKILL_WORLD = {
    [] { return s_world.controlled; },
    [] { return s_world.target; },
    [](uint32_t agent) { return agent && agent == s_world.target; },
    [](uint32_t agent) { return agent == s_world.target ? s_world.targetKind : 7u; },
    [](uint32_t agent) { return agent == s_world.target ? s_world.targetCombo : 0u; },
    [](uint32_t agent) { return agent == s_world.target ? s_world.targetFlags : 0u; },
    [] { return s_world.observer; },
    [](uint32_t agent) { return agent == s_world.controlled ? s_world.inventory : 0u; },
    [](uint32_t inventory) { return inventory && inventory == s_world.inventory ? s_world.mainHandType : SKILL_IMAGE_NO_WEAPON; },
    [] { return s_world.alt; },
    [](uint32_t file) { return s_world.files.count(file) != 0; },
    [] { return s_world.caps; },
    [](uint32_t textId) {
        // A coded literal that names the text id.
        static std::wstring coded;
        // The static string keeps the returned pointer valid after the call. The next call
        // overwrites it, so one result must be used before another is asked for.
        coded = ctltest::Coded(L"text " + std::to_wstring(textId));
        return coded.c_str();
    },
    FrameDefProc,
};

// The first skill whose row passes the test (0 when none does).
uint32_t FindSkill(const std::function<bool(const SkillData&)>& test) {
    // Starts at 1 because id 0 is the empty skill, which also leaves 0 free to mean that nothing
    // was found.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (test(*ConstSkillGet(skill)))
            return skill;
    return 0;
}

// Several messages carry a number in the pointer parameter itself; this wraps it so that the
// receiver reads the value and does not follow it.
void* V(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

}  // namespace

// Takes the place of the program's binding, so it needs external linkage and sits outside the
// unnamed namespaces.
const SkillImageWorld* ISkillImageWorld() {
    return &FAKE_SKILL_WORLD;
}

namespace {

class SkillImageTest : public ctltest::CtlTest {
protected:
    // The script is reset before the base class starts, so that nothing created during setup can
    // see values left by the previous test.
    void SetUp() override {
        s_world = FakeSkillWorld();
        CtlTest::SetUp();
    }
    // Makes a 56 by 56 image under the fixture's parent. With skill 0 no SET_SKILL is sent at all,
    // so the image stays in the state its creation left it in.
    uint32_t Image(uint32_t styles = 0, uint32_t skill = 0) {
        const uint32_t image = Make(parent, styles, 5, GmCtlSkImageProc);
        FrameSetRect(image, {100, 100}, {56, 56});
        if (skill)
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, V(skill), nullptr);
        return image;
    }
    // A child already marked for destruction counts as gone and answers 0, so a test can check a
    // removal right after the message that caused it.
    static uint32_t Child(uint32_t image, uint32_t code) {
        const uint32_t child = FrameGetChild(image, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // Stricter than Child: an overlay that lost to a higher one may still exist while hidden.
    // Tests use Child for made or destroyed and Shown for visible.
    static bool Shown(uint32_t image, uint32_t code) {
        const uint32_t child = Child(image, code);
        return child && FrameIsShown(child);
    }
    // Sends the tick to the frames as the engine would, which lets time-driven overlays such as
    // the clock run without real time passing.
    static void Tick(float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The codes come out in ascending order, so two snapshots can be compared directly as vectors.
    static std::vector<uint32_t> Children(uint32_t image) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < GM_CTL_SKILL_IMAGE_CHILDREN; ++code)
            if (Child(image, code))
                codes.push_back(code);
        return codes;
    }
};

// ---------------------------------------------------------------------------
// Frame cells and bar colours.

TEST_F(SkillImageTest, FrameCellAndBarColourFollowTheSkill) {
    constexpr uint32_t TYPED = GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME;
    auto elite = [](const SkillData& r) { return (r.flags & SKILLFLAG_ELITE) != 0; };
    // Each row describes a kind of skill by a predicate instead of an id. In the pairs below,
    // elite adds one to the cell and leaves the colour alone: type 4 gives cells 4 and 5, both
    // with 0xFFE93DB5. Type 6 rows exclude profession 10, which has its own cell 10 and colour.
    const struct {
        const char* name;
        std::function<bool(const SkillData&)> row;
        uint32_t styles;
        uint32_t cell;
        uint32_t color;
    } cases[] = {
        {"plain, not elite", [&](const SkillData& r) { return !elite(r); }, 0, 8, 0xFFC3C1BB},
        {"plain, elite", elite, 0, 9, 0xFFC3C1BB},
        {"type 4", [&](const SkillData& r) { return r.type == 4 && !elite(r); }, TYPED, 4, 0xFFE93DB5},
        {"type 4 elite", [&](const SkillData& r) { return r.type == 4 && elite(r); }, TYPED, 5, 0xFFE93DB5},
        {"type 6", [&](const SkillData& r) { return r.type == 6 && r.profession != 10 && !elite(r); }, TYPED, 2,
         0xFFA8D438},
        {"type 6 elite", [&](const SkillData& r) { return r.type == 6 && r.profession != 10 && elite(r); }, TYPED, 3,
         0xFFA8D438},
        {"type 6 of profession 10", [&](const SkillData& r) { return r.type == 6 && r.profession == 10 && !elite(r); },
         TYPED, 10, 0xFFBE9F49},
        {"type 8", [&](const SkillData& r) { return r.type == 8 && !elite(r); }, TYPED, 0, 0xFFDFB13E},
        {"type 8 elite", [&](const SkillData& r) { return r.type == 8 && elite(r); }, TYPED, 1, 0xFFDFB13E},
        {"other type", [&](const SkillData& r) { return r.type == 14 && !elite(r); }, TYPED, 6, 0xFF4E9C49},
        {"other type elite", [&](const SkillData& r) { return r.type == 14 && elite(r); }, TYPED, 7, 0xFF4E9C49},
    };
    // Id 0 has no type to follow, so the typed style still yields the plain cell 8 and the bar
    // colour is white under either style.
    EXPECT_EQ(ISkillImageFrameCell(0, TYPED), 8u) << "empty";
    EXPECT_EQ(ISkillImageGetBarColor(0, TYPED), 0xFFFFFFFFu) << "empty";
    EXPECT_EQ(ISkillImageGetBarColor(0, 0), 0xFFFFFFFFu) << "empty";
    for (const auto& c : cases) {
        const uint32_t skill = FindSkill(c.row);
        // A missing row is reported as a failure, but the loop goes on so that the remaining cases
        // are still checked.
        if (!skill) {
            ADD_FAILURE() << c.name << ": the skill table has no such row";
            continue;
        }
        EXPECT_EQ(ISkillImageFrameCell(skill, c.styles), c.cell) << c.name << " (skill " << skill << ")";
        EXPECT_EQ(ISkillImageGetBarColor(skill, c.styles), c.color) << c.name << " (skill " << skill << ")";
    }
}

// An empty image draws the empty-skill icon in cell 8: the geoset of that
// cell (frame coordinates of origin (0, 0)) with the empty icon's material.
TEST_F(SkillImageTest, EmptyImageDrawsTheEmptyIconInCellEight) {
    // No skill is sent, so this is the image as created. The typed style is set to show that an
    // empty image keeps cell 8 regardless.
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    Paint();
    ASSERT_EQ(Layer(image, 5).Count(), 1u);
    const std::vector<float>& v = vhtest::FakeGrModelGeoset(Layer(image, 5)[0]).vertices;
    // 28 floats are 4 vertices of 7: x, y, z, then the icon's pair, then the frame's pair. Vertex
    // 2 therefore starts at 14, its icon pair at 17 and its frame pair at 19.
    ASSERT_EQ(v.size(), 28u) << "four vertices of x, y, z and two texture pairs";
    // Vertex 2 (0, 1, 0): icon (0.0625, 0.0625), frame (u0, v0) of (0, 0).
    EXPECT_FLOAT_EQ(v[14], 0);
    EXPECT_FLOAT_EQ(v[15], 1);
    // 0.0625 is 1/16, so the icon is sampled from slightly inside its edge; on a 64-texel icon
    // that is 4 texels.
    EXPECT_FLOAT_EQ(v[17], 0.0625f);
    EXPECT_FLOAT_EQ(v[19], 1.0f / 512);
    EXPECT_FLOAT_EQ(v[20], 1.0f / 512);
    // Two triangles that share the edge between vertices 1 and 2 and together cover the cell.
    EXPECT_EQ(vhtest::FakeGrModelGeoset(Layer(image, 5)[0]).indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(GmCtlTextureCacheReferences(SkillImageIconCache(), SKILL_IMAGE_EMPTY_ICON_FILE), 1u)
        << "the class holds the empty icon";
}

// ---------------------------------------------------------------------------
// The skill's icon in the cache.

TEST_F(SkillImageTest, TheSkillHoldsItsIconInTheSharedCache) {
    // The two icons must differ, or the later check on alternative content could not tell which
    // one was taken.
    const uint32_t skill = FindSkill([](const SkillData& r) { return r.icon && r.iconAlt && r.iconAlt != r.icon; });
    const uint32_t other = FindSkill([skill](const SkillData& r) { return r.icon && r.skillId != skill; });
    ASSERT_TRUE(skill && other);
    const uint32_t icon = ConstSkillGet(skill)->icon;
    const uint32_t a = Image(0, skill);
    const uint32_t b = Image(0, skill);
    // The cache exists only while it has a user, so this pointer is good only as long as one
    // remains; image a lives to the end of the test.
    GmCtlTextureCache* cache = SkillImageIconCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, icon), 2u);
    // The same skill again changes nothing.
    FrameSendMessage(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, V(skill), nullptr);
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, icon), 2u);
    // Moving image a to another skill gives back its reference to the old icon, so the count falls
    // from 2 to the 1 that image b holds.
    FrameSendMessage(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, V(other), nullptr);
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, icon), 1u);
    // Destroying b drops the last reference. The count reaches 0, yet the icon stays in the cache
    // until a trim or the cache's end.
    FrameDestroy(b);
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, icon), 0u);
    EXPECT_TRUE(GmCtlTextureCacheHolds(cache, icon)) << "kept for later";
    // The alternative content takes the second icon.
    s_world.alt = true;
    const uint32_t c = Image(0, skill);
    // The alternative icon is chosen when the skill is set, so image c, made after the switch,
    // holds it.
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, ConstSkillGet(skill)->iconAlt), 1u);
    FrameDestroy(c);
    // CONST_SKILLS is the first id past the table, the smallest value that must trip the
    // assertion.
    EXPECT_ASSERTS(FrameSendMessage(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, V(CONST_SKILLS), nullptr),
                   "skillId < SKILLS");
    // Prefetched icons come without a reference.
    const uint32_t ids[2] = {icon, 987654};
    // One id is already in the cache and one is new; the new one must be held with a count of 0,
    // since prefetching takes no reference.
    SkillImagePrefetchIcons(2, ids);
    EXPECT_TRUE(GmCtlTextureCacheHolds(cache, 987654));
    EXPECT_EQ(GmCtlTextureCacheReferences(cache, 987654), 0u);
}

// The same value again changes nothing: no new model, no repaint of the
// icon, no child made or dropped.
TEST_F(SkillImageTest, RepeatedValuesChangeNothing) {
    const uint32_t skill = FindSkill([](const SkillData& r) { return r.icon != 0; });
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME, skill);
    Paint();
    const struct {
        uint32_t msg;
        uintptr_t value;
    } steps[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, 7},
        {GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT, 1},
    };
    // Each message is sent twice. The first send may change the image and its result is recorded;
    // the second send of the same value must leave that result as it is.
    for (const auto& step : steps) {
        FrameSendMessage(image, step.msg, V(step.value), nullptr);
        Paint();
        const HGrModel model = Layer(image, 5).Count() ? Layer(image, 5)[0] : nullptr;
        const std::vector<uint32_t> children = Children(image);
        // Clearing the fake's record here means that a GrModelCreate found below can only come
        // from the repeated message or its paint.
        vhtest::FakeGrReset();
        FrameSendMessage(image, step.msg, V(step.value), nullptr);
        Paint();
        EXPECT_TRUE(CallsStarting("GrModelCreate").empty()) << step.msg;
        ASSERT_EQ(Layer(image, 5).Count(), 1u) << step.msg;
        // The same handle proves that the layer kept its model; a repaint with identical content
        // would have put a new one there.
        EXPECT_EQ(Layer(image, 5)[0], model) << step.msg << ": the icon was not drawn again";
        EXPECT_EQ(Children(image), children) << step.msg;
    }
    // The model an owner asks for is a copy over the unit rectangle.
    GmCtlSkillImageModel copy = {};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &copy);
    ASSERT_TRUE(copy.model);
    // The copy must be a separate model because the caller closes it, while the image goes on
    // drawing its own.
    EXPECT_NE(copy.model, Layer(image, 5)[0]);
    EXPECT_EQ(copy.x1, 1.0f);
    EXPECT_EQ(copy.y1, 1.0f);
    HandleClose(copy.model);
    // GET_MODEL has nowhere to put its answer without an out record, so a null one is a broken
    // contract and asserts.
    EXPECT_ASSERTS(FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, nullptr), "iconModel");
}

// Devices that need it get every icon converted into 64 x 64 DXT1.
// (The class starts with the first image of a frame system: each case
// starts the frame system anew.)
TEST_F(SkillImageTest, DevicesWithoutNativeIconsConvertThem) {
    for (const uint32_t caps : {0x8000u, 0x8200u, 0x0u, 0x8100u}) {
        SCOPED_TRACE(caps);
        // The fixture is restarted by hand for each value. SetUp also resets the script, so the
        // caps must be written after it and before the first image is made.
        TearDown();
        SetUp();
        s_world.caps = caps;
        Image(0, FindSkill([](const SkillData& r) { return r.icon != 0; }));
        // Icons stay unconverted only when bit 0x8000 is set and bit 0x200 is clear. 0x8000 and
        // 0x8100 pass that test and create no 64x64 texture, while 0x8200 and 0 convert.
        EXPECT_EQ(CallsStarting("GrTextureCreateEmpty(15, 64x64").empty(), (caps & 0x8200u) == 0x8000u);
    }
}

// ---------------------------------------------------------------------------
// Overlays.

TEST_F(SkillImageTest, OverlayPriorityAndIdleHighlight) {
    // The order is veil, clock, glow, recharge. With clock, glow and recharge all wanted, the
    // clock and the recharge show and the glow is dropped. The second row shows that a failed
    // requirement alone is enough to suppress the idle highlight.
    const struct {
        bool veil, clock, glow, recharge, failed, idle;
        SkillImageOverlayPlan plan;
    } cases[] = {
        {false, false, false, false, false, true, {false, false, false, false, true}},
        {false, false, false, false, true, true, {false, false, false, false, false}},
        {true, true, true, true, false, true, {true, false, false, false, false}},
        {false, true, true, true, false, false, {false, true, false, true, false}},
        {false, false, true, true, false, false, {false, false, true, false, false}},
        {false, false, false, true, false, true, {false, false, false, true, false}},
        {true, false, false, true, false, false, {true, false, false, false, false}},
        {false, true, false, false, false, true, {false, true, false, false, false}},
        {false, false, true, false, false, false, {false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        const SkillImageOverlayPlan p = ISkillImagePlanOverlays(c.veil, c.clock, c.glow, c.recharge, c.failed, c.idle);
        // Labels a failing case with its six inputs as digits, so 011100 means clock, glow and
        // recharge were on.
        const std::string name = std::to_string(c.veil) + std::to_string(c.clock) + std::to_string(c.glow) +
                                 std::to_string(c.recharge) + std::to_string(c.failed) + std::to_string(c.idle);
        EXPECT_EQ(p.veil, c.plan.veil) << name;
        EXPECT_EQ(p.clock, c.plan.clock) << name;
        EXPECT_EQ(p.glow, c.plan.glow) << name;
        EXPECT_EQ(p.recharge, c.plan.recharge) << name;
        EXPECT_EQ(p.idle, c.plan.idle) << name;
    }
}

// The children of the image follow its messages: one child per overlay with
// its depth layer, no mouse, and the shared picture by priority.
TEST_F(SkillImageTest, ChildrenFollowTheMessages) {
    const uint32_t image = Image(0, 0);
    EXPECT_TRUE(Children(image).empty()) << "no overlay, no child";
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT, V(1), nullptr);
    EXPECT_TRUE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE));
    // 3 is below the total of 10, so a sweep exists; current at or past the total would remove it.
    const GmCtlSkillImageRecharge recharge = {3, 10};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmCtlSkillImageRecharge*>(&recharge),
                     nullptr);
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    // The idle highlight is destroyed when something else shows, so this asks Child. The sweep
    // below is only hidden, so that asks Shown.
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE)) << "the sweep shows";
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, V(1), nullptr);
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) << "the glow wins";
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE));
    // Two of four seconds are left, which the ticks further down use up.
    const GmCtlSkillImageTimes clock = {2, 4};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, const_cast<GmCtlSkillImageTimes*>(&clock), nullptr);
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE));
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE)) << "the sweep shows with the clock";
    // The veil hides clock, glow and sweep alike, but they keep their state: once it is lifted
    // they follow the priority again without being sent anew.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, V(1), nullptr);
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE));
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, nullptr, nullptr);

    // The clock runs out: the image drops it and the glow shows again.
    Tick(1.5f);
    // After 1.5 of its 2 seconds the clock still has 0.5 left and must be there; the next full
    // second takes it past the end.
    EXPECT_TRUE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
    Tick(1.0f);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK));
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE));
    // The sweep showed only as the clock's companion. With the clock gone the glow is alone in
    // front again and hides it, until the glow itself is switched off.
    EXPECT_FALSE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, nullptr, nullptr);
    EXPECT_TRUE(Shown(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));

    // A recharge at its total, or none, removes the sweep; the idle
    // highlight comes back.
    const GmCtlSkillImageRecharge done = {10, 10};
    // Current equal to total already counts as finished.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmCtlSkillImageRecharge*>(&done), nullptr);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));
    // The highlight returns without a new message, because the image remembers that its owner
    // asked for it.
    EXPECT_TRUE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE));
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, const_cast<GmCtlSkillImageRecharge*>(&recharge),
                     nullptr);
    // Null is the other way to end a recharge. The sweep was set again just before so that there
    // is something to remove.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, nullptr, nullptr);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE));

    // The show messages and their layers.
    const struct {
        // Message, child code and expected depth layer. The codes are written as plain numbers, so
        // they must follow the GM_CTL_SKILL_IMAGE_CHILD values if those are renumbered.
        uint32_t msg, code;
        int32_t layer;
    } shows[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, 0, 8},      {GM_CTL_SKILL_IMAGE_MSG_SHOW_OUTLINE, 5, 12},
        {GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, 8, 13},     {GM_CTL_SKILL_IMAGE_MSG_SHOW_ALT_MARK, 10, 9},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 14, 5},
    };
    for (const auto& s : shows) {
        FrameSendMessage(image, s.msg, V(1), nullptr);
        const uint32_t child = Child(image, s.code);
        ASSERT_TRUE(child) << s.code;
        EXPECT_EQ(FrameGetLayer(child), s.layer) << s.code;
        // No mouse flags means an overlay cannot take the mouse from the image beneath it.
        EXPECT_EQ(FrameFromId(child)->mouseState.flags, 0u) << s.code;
        FrameSendMessage(image, s.msg, nullptr, nullptr);
        EXPECT_FALSE(Child(image, s.code)) << s.code;
    }
    Paint();
}

// ---------------------------------------------------------------------------
// Requirements.

TEST(SkillImageRulesTest, WeaponTable) {
    // Weapon groups win over single bits. 0xB9 gives 4 and 0x46 gives 5, even with further bits
    // set; 0xFF contains both groups and gives 4. Without a whole group the lowest listed bit
    // decides, so 0x3 gives 0. Bit 0x4 alone has no indicator and gives 9.
    const struct {
        uint32_t compat, type;
    } types[] = {{0xB9, 4}, {0xFF, 4}, {0x46, 5}, {0x47, 5}, {0x1, 0}, {0x3, 0}, {0x2, 1}, {0x8, 2},
                 {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}, {0x4, 9}, {0x0, 9}, {0x100, 9}};
    for (const auto& t : types)
        EXPECT_EQ(ISkillImageWeaponTypeOf(t.compat), t.type) << std::hex << t.compat;
    // Item types to weapon bits. Types 22 and 26 share bit 0x4; a type outside the table, or no
    // weapon, gives 0 and so can match no skill's bits.
    const struct {
        uint32_t itemType, bit;
    } bits[] = {{2, 0x1}, {5, 0x2}, {15, 0x10}, {22, 0x4}, {26, 0x4}, {27, 0x80}, {32, 0x8},
                {35, 0x20}, {36, 0x40}, {0, 0}, {24, 0}, {SKILL_IMAGE_NO_WEAPON, 0}};
    for (const auto& b : bits)
        EXPECT_EQ(ISkillImageWeaponBit(b.itemType), b.bit) << b.itemType;
    EXPECT_EQ(ISkillImageKeyImage(48), 9);
}

// The link is the position of the required bit: 0x1 gives 0, 0x2 gives 1, up to 0x10 giving 4. The
// first three compare the target's combo state, the last two its flags 0x80 and 0x800.
TEST_F(SkillImageTest, ComboLinkAgainstTheTarget) {
    constexpr uint32_t AGENT = 7, TARGET = 9;
    s_world.controlled = AGENT;
    // The link is reported whether or not it is met; only failed changes. For bit 0x2 with combo
    // state 1, kinds 2 and 3 pass and kind 4 fails although the state is right.
    const struct {
        uint32_t required;  // the row's target bits
        uint32_t kind, combo, flags;
        uint32_t link, failed;
    } cases[] = {
        {0x2, 2, 1, 0, 1, 0},     {0x2, 2, 2, 0, 1, 1},      {0x2, 3, 1, 0, 1, 0},     {0x2, 4, 1, 0, 1, 1},
        {0x4, 2, 2, 0, 2, 0},     {0x1, 2, 3, 0, 0, 0},      {0x1, 2, 0, 0, 0, 1},     {0x8, 2, 0, 0x80, 3, 0},
        {0x8, 2, 0, 0x800, 3, 1}, {0x10, 3, 0, 0x800, 4, 0}, {0x10, 2, 0, 0x80, 4, 1},
    };
    for (const auto& c : cases) {
        // Compares all five target bits, so the row requires exactly this one and no second
        // requirement can change the result.
        const uint32_t skill = FindSkill([&](const SkillData& r) { return (r.targetRequirement & 0x1F) == c.required; });
        if (!skill) {
            ADD_FAILURE() << "no skill requires exactly " << c.required;
            continue;
        }
        s_world.target = TARGET;
        s_world.targetKind = c.kind;
        s_world.targetCombo = c.combo;
        s_world.targetFlags = c.flags;
        // 99 is outside the range of either answer, so a function that left an output unwritten
        // would be caught.
        uint32_t link = 99, failed = 99;
        ISkillImageComputeComboLink(skill, AGENT, &link, &failed);
        EXPECT_EQ(link, c.link) << "bits " << c.required << " kind " << c.kind << " combo " << c.combo;
        EXPECT_EQ(failed, c.failed) << "bits " << c.required << " kind " << c.kind << " combo " << c.combo;
        // Another agent than the controlled one, or no target, requires nothing / meets nothing.
        ISkillImageComputeComboLink(skill, AGENT + 1, &link, &failed);
        EXPECT_EQ(link, SKILL_IMAGE_NO_COMBO);
        EXPECT_EQ(failed, 0u);
        // The skill still requires its link without a target, but nothing is there to meet it.
        s_world.target = 0;
        ISkillImageComputeComboLink(skill, AGENT, &link, &failed);
        EXPECT_EQ(failed, 1u) << "no target meets nothing";
    }
}

// Without the WARN style the required link shows even when met, the weapon
// and the failed veil never; with it only failed requirements show.
TEST_F(SkillImageTest, WarnStyleShowsOnlyFailedRequirements) {
    constexpr uint32_t AGENT = 7, TARGET = 9;
    s_world.controlled = AGENT;
    s_world.inventory = 40;
    s_world.target = TARGET;
    s_world.targetKind = 2;
    s_world.targetCombo = 1;
    // Needs combo state 1 and weapon type 1, which stands for bit 0x2 alone. Item type 5 carries
    // that bit; types 2 and 36, used below, do not.
    const uint32_t skill = FindSkill([](const SkillData& r) {
        return (r.targetRequirement & 0x1F) == 0x2 && ISkillImageWeaponTypeOf(r.weaponCompat) == 1;
    });
    ASSERT_TRUE(skill) << "a skill that needs combo state 1 and a weapon of bit 0x2";
    constexpr uint32_t WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    // 6 means no link shown and 9 no weapon shown. Without the style the link is 1 in both rows
    // and nothing fails, even with the wrong state and weapon. With it, state 1 and item type 5
    // show nothing, while state 1 and item type 2 show only the weapon and set failed.
    const struct {
        uint32_t styles, combo, weapon;
        uint32_t link, weaponType, failed;
    } cases[] = {
        {0, 1, 5, 1, 9, 0},         {0, 2, 2, 1, 9, 0},
        {WARN, 1, 5, 6, 9, 0},      {WARN, 2, 5, 1, 9, 1},
        {WARN, 1, 2, 6, 1, 1},      {WARN, 2, 36, 1, 1, 1},
    };
    for (const auto& c : cases) {
        s_world.targetCombo = c.combo;
        s_world.mainHandType = c.weapon;
        const SkillImageRequirements r = ISkillImageComputeRequirements(skill, AGENT, c.styles);
        EXPECT_EQ(r.comboLink, c.link) << c.styles << "/" << c.combo << "/" << c.weapon;
        EXPECT_EQ(r.weaponType, c.weaponType) << c.styles << "/" << c.combo << "/" << c.weapon;
        EXPECT_EQ(r.failed, c.failed) << c.styles << "/" << c.combo << "/" << c.weapon;
    }
    // Observing: the weapon is not tested.
    s_world.observer = true;
    // Item type 2 would fail the weapon test and the combo state is met, so a failed value of 0
    // can only come from the skipped weapon test.
    s_world.mainHandType = 2;
    s_world.targetCombo = 1;
    EXPECT_EQ(ISkillImageComputeRequirements(skill, AGENT, WARN).failed, 0u);
    // A skill whose weapon bits are 0x4 alone shows no weapon.
    EXPECT_EQ(ISkillImageWeaponTypeOf(0x4), SKILL_STIPULATIONS_WEAPON_TYPES);
}

// A WARN image follows the fight: its indicators change as the target's
// combo state and the equipped weapon change, in the order the messages come.
TEST_F(SkillImageTest, WarnImageFollowsTheUiMessages) {
    constexpr uint32_t AGENT = 7, TARGET = 9;
    s_world.controlled = AGENT;
    s_world.inventory = 40;
    // Needs combo state 2 and weapon type 5, the group 0x46. Item type 5 has bit 0x2, which lies
    // in that group, while item type 2 has bit 0x1, which does not.
    const uint32_t skill = FindSkill([](const SkillData& r) {
        return (r.targetRequirement & 0x1F) == 0x4 && ISkillImageWeaponTypeOf(r.weaponCompat) == 5;
    });
    ASSERT_TRUE(skill);
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS, skill);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, V(AGENT), nullptr);
    // Asks the requirements child for its verdict. An image without that child reports 0, the same
    // as one whose requirements are met.
    auto failed = [&] {
        uint32_t f = 0;
        if (const uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS))
            FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_GET_FAILED, nullptr, &f);
        return f;
    };
    EXPECT_EQ(failed(), 1u) << "no target, no weapon";
    s_world.target = TARGET;
    s_world.targetKind = 2;
    s_world.targetCombo = 2;
    uint32_t targetWords[4] = {TARGET, 1, 0, 0};
    // The script is changed before the message goes out, because the image looks the facts up in
    // the world when it hears the message.
    FrameBroadcastMessage(UI_MSG_TARGET_CHANGED, targetWords, nullptr);
    EXPECT_EQ(failed(), 1u) << "still no weapon";
    s_world.mainHandType = 5;
    // The first word is the inventory, which must be the agent's 40, and the third is the slot,
    // where 0 is the main hand.
    uint32_t equip[4] = {40, 1234, 0, 1};
    FrameBroadcastMessage(ITEM_UI_EQUIP_SHOWN, equip, nullptr);
    EXPECT_EQ(failed(), 0u) << "combo state 2 and a weapon of type 5";
    s_world.targetCombo = 1;
    uint32_t comboWords[2] = {TARGET, 1};
    FrameBroadcastMessage(UI_MSG_AGENT_COMBO_STATE, comboWords, nullptr);
    EXPECT_EQ(failed(), 1u);
    s_world.targetCombo = 2;
    // The same words are sent again, still saying state 1, while the world now says 2. The result
    // of 0 shows that the image takes the state from the world and not from the message.
    FrameBroadcastMessage(UI_MSG_AGENT_COMBO_STATE, comboWords, nullptr);
    EXPECT_EQ(failed(), 0u);
    // Another inventory or another slot is not the agent's weapon.
    s_world.mainHandType = 2;
    uint32_t otherSlot[3] = {40, 1234, 1};
    FrameBroadcastMessage(ITEM_UI_EQUIP_REMOVED, otherSlot, nullptr);
    // The script already holds an unfit weapon, so a result still at 0 proves that the message for
    // slot 1 caused no new test.
    EXPECT_EQ(failed(), 0u);
    uint32_t removed[3] = {40, 1234, 0};
    FrameBroadcastMessage(ITEM_UI_EQUIP_REMOVED, removed, nullptr);
    EXPECT_EQ(failed(), 1u);
    // Flags of an agent that is not the target change nothing.
    uint32_t flagWords[3] = {TARGET + 1, 0x80, 0x80};
    FrameBroadcastMessage(UI_MSG_AGENT_CHAR_FLAGS, flagWords, nullptr);
    EXPECT_EQ(failed(), 1u);
    // An image without the style hears none of it.
    const uint32_t plain = Image(0, skill);
    // The message is sent straight to the image here. Without the style its handler does not
    // expect it, and the style assertion fires.
    EXPECT_ASSERTS(FrameSendMessage(plain, UI_MSG_TARGET_CHANGED, targetWords, nullptr),
                   "FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
}

// ---------------------------------------------------------------------------
// Effects.

TEST_F(SkillImageTest, RequirementRecordTwiceAnswersZero) {
    const uint32_t image = Image();
    // The effect is created directly and given its records by hand, so that the image's own
    // computation plays no part.
    const uint32_t child = Make(image, FRAME_STYLE_FILL_PARENT, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS,
                                GmCtlSkEffectRequirementsProc);
    const SkillImageRequirements record = {2, 1, 9, 1};
    // Neither valid answer is 7, so the effect must write the value itself.
    uint32_t changed = 7;
    FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_SET, const_cast<SkillImageRequirements*>(&record), &changed);
    EXPECT_EQ(changed, 1u);
    Paint();
    FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_SET, const_cast<SkillImageRequirements*>(&record), &changed);
    // An identical record reports no change, which lets its owner skip the work that would follow
    // one.
    EXPECT_EQ(changed, 0u);
    uint32_t failed = 0;
    FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_GET_FAILED, nullptr, &failed);
    EXPECT_EQ(failed, 1u);
    // 9 is the legal value for no weapon, so 10 is the first one that breaks the contract.
    const SkillImageRequirements bad = {2, 1, 10, 1};
    EXPECT_ASSERTS(FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_SET, const_cast<SkillImageRequirements*>(&bad),
                                    nullptr),
                   "weaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
}

TEST(SkillImageRulesTest, RechargeQuads) {
    const FrameRect rect = {0, 0, 56, 56};
    const FramePoint uvPos = {0.25f, 0.5f}, uvSize = {0.25f, 0.25f};
    // At fraction 1 the split lies at the top, so B takes the full height of 56 and the whole cell
    // of 0.25.
    SkillImageRechargeQuads q = ISkillImageRechargeQuads(rect, 1.0f, 0, uvPos, uvSize);
    EXPECT_FLOAT_EQ(q.rectB.y1, 56) << "B covers everything";
    EXPECT_FLOAT_EQ(q.uvSizeB.y, 0.25f) << "with the whole cell";
    EXPECT_FLOAT_EQ(q.rectA.y0, q.rectA.y1) << "A is empty";
    // At fraction 0 the split lies at the bottom and A fills the picture. Its texture height is 0,
    // so the cell's first row is stretched over all of it.
    q = ISkillImageRechargeQuads(rect, 0.0f, 0, uvPos, uvSize);
    EXPECT_FLOAT_EQ(q.rectA.y0, 0);
    EXPECT_FLOAT_EQ(q.rectA.y1, 56) << "A covers everything";
    EXPECT_FLOAT_EQ(q.uvSizeA.y, 0) << "the first row stretched";
    EXPECT_FLOAT_EQ(q.uvSizeA.x, 0.25f);
    EXPECT_FLOAT_EQ(q.rectB.y1, 0) << "B is empty";
    // Blink state 1 overrides the fraction: at 0.5 A still starts at 0, as it does for an empty
    // recharge.
    q = ISkillImageRechargeQuads(rect, 0.5f, 1, uvPos, uvSize);
    EXPECT_FLOAT_EQ(q.rectA.y0, 0) << "blinking collapses to the stretched row";
}

// Drives the state by hand in steps of 0.01 s through 10 seconds and a little beyond, noting when
// the blink flips.
TEST(SkillImageRulesTest, AdrenalineBlinkQuickensAndEndsInStateOne) {
    SkillImageRechargeState s = {0.5f, 0, 0, 0, 0, 0};
    const float seconds = 10;
    s.adrenalineRemaining = seconds;
    // The blink starts once the time left falls to this threshold, and a timer shorter than 4 s
    // would blink from its start.
    s.blinkThreshold = std::min(seconds, 4.0f);
    float t = 0;
    std::vector<float> flips;
    uint32_t last = 0;
    while (t < 11) {
        ISkillImageRechargeTick(&s, 0.01f);
        t += 0.01f;
        // Flips count only while time is left, so the final change to state 1 at the end does not
        // distort the intervals.
        if (s.blinkState != last && s.adrenalineRemaining > 0)
            flips.push_back(t);
        last = s.blinkState;
    }
    ASSERT_GE(flips.size(), 4u);
    // 10 seconds less the threshold of 4 puts the first flip at 6; the tolerance allows two steps
    // of 0.01.
    EXPECT_NEAR(flips[0], 6.0f, 0.02f) << "the blink starts 4 s before the end";
    EXPECT_GT(flips[1] - flips[0], flips.back() - flips[flips.size() - 2]) << "and quickens";
    EXPECT_EQ(s.blinkState, 1u) << "and stays blinked once run out";
    EXPECT_LE(s.adrenalineRemaining, 0.0f);
    // The animation steps at 16 frames a second.
    SkillImageRechargeState a = {1, 15, 0, 0, 0, 0};
    // One animation frame lasts 1/16 = 0.0625 s. 0.03 s is too short for a step, 0.07 s in all is
    // enough, and frame 15 wraps to 0.
    EXPECT_FALSE(ISkillImageRechargeTick(&a, 0.03f));
    EXPECT_TRUE(ISkillImageRechargeTick(&a, 0.04f));
    EXPECT_EQ(a.frame, 0u);
}

TEST(SkillImageRulesTest, DurationBarValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 5 of 10 seconds on a bar of 10000 is 5000, draining by 10000 / 10 = 1000 a second. 20 of 10
    // is clamped to full. Infinite time left is full and still even with a total of 0, while a
    // zero, negative, infinite or NaN total gives an empty still bar. The last row's quotient is
    // too large for a float and must still clamp to 10000.
    const struct {
        float remaining, total;
        uint32_t value;
        float rate;
    } cases[] = {
        {inf, 10, 10000, 0},   {inf, 0, 10000, 0},   {5, 0, 0, 0},          {5, 10, 5000, -1000},
        {10, 10, 10000, -1000}, {20, 10, 10000, -1000}, {5, -3, 0, 0},      {5, nan, 0, 0},
        {nan, 10, 0, 0},        {5, inf, 0, 0},         {1e30f, 1e-30f, 10000, -1e34f},
    };
    for (const auto& c : cases) {
        // Both outputs start at 1, which no case expects, so an output left unwritten fails.
        uint32_t value = 1;
        float rate = 1;
        ISkillImageDurationBar(c.remaining, c.total, 10000, &value, &rate);
        EXPECT_EQ(value, c.value) << c.remaining << "/" << c.total;
        if (c.rate == 0)
            EXPECT_EQ(rate, 0.0f) << c.remaining << "/" << c.total;
        else
            EXPECT_FLOAT_EQ(rate, c.rate) << c.remaining << "/" << c.total;
    }
}

TEST(SkillImageRulesTest, KeyLabels) {
    // Keys 49 to 57 and 96 to 104 both give images 0 to 8, and 48 and 95 share image 9. Keys 32
    // and 43 give 10 and 21. 31, 58 and 105 lie just outside those ranges and, like 44 and KEYS,
    // give none.
    const struct {
        uint32_t key;
        int image;
    } cases[] = {{48, 9}, {95, 9}, {44, -1}, {49, 0}, {57, 8}, {96, 0}, {104, 8},
                 {32, 10}, {43, 21}, {31, -1}, {58, -1}, {105, -1}, {KEYS, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ISkillImageKeyImage(c.key), c.image) << c.key;
}

TEST_F(SkillImageTest, KeyLabelChildAndItsContract) {
    const uint32_t image = Image();
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, V(48), nullptr);
    const uint32_t key = Child(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
    ASSERT_TRUE(key);
    EXPECT_EQ(FrameGetLayer(key), 10);
    Paint();
    EXPECT_EQ(Layer(key, 0).Count(), 1u);
    // Key 44 is a legal code without an image, so the label child stays and its layer is empty.
    // KEYS, in contrast, removes the child.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, V(44), nullptr);
    Paint();
    EXPECT_EQ(Layer(key, 0).Count(), 0u) << "key 44 draws nothing";
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, V(KEYS), nullptr);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_KEY));
    // KEYS itself is allowed as the value for no key, which makes KEYS + 1 the first illegal one.
    EXPECT_ASSERTS(FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, V(KEYS + 1), nullptr), "key <= KEYS");
    EXPECT_ASSERTS(FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, nullptr, nullptr),
                   "Clearing the adrenaline timer on a skill image is currently not supported.");
}

TEST(SkillImageRulesTest, CaptureOpacity) {
    // Opacity rises over the first 0.3 s, holds until 2.7 s and falls to 0 at 3 s. At 2.85 s, 0.15
    // of the last 0.3 s remain, which gives 0.5. Later times stay at 0.
    const struct {
        float at, opacity;
    } cases[] = {{0, 0}, {0.15f, 0.5f}, {0.3f, 1}, {1.5f, 1}, {2.7f, 1}, {2.85f, 0.5f}, {3, 0}, {5, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(ISkillImageCaptureOpacity(c.at), c.opacity, 1e-4) << c.at;
}

TEST_F(SkillImageTest, CaptureEndsByItselfAfterThreeSeconds) {
    const uint32_t image = Image();
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, nullptr, nullptr);
    ASSERT_TRUE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE));
    EXPECT_EQ(FrameGetLayer(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE)), 14);
    // The animation advances on the pre-render message, so Tick would not move it. The checks sit
    // at 2.9 and 3.1 s, clear of the 3 s end, where summed float steps could fall on either side.
    for (int i = 0; i < 29; ++i) {
        FrameMsgPreRender step = {0.1f};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    }
    EXPECT_TRUE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE)) << "2.9 s";
    FrameMsgPreRender step = {0.2f};
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &step, nullptr);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE)) << "3.1 s";
}

// The server's times reach the bar and the clock without breaking either:
// zero and non-finite totals draw an empty still bar and a clock that runs
// out at once.
TEST_F(SkillImageTest, BadServerTimesDrawNothingWrong) {
    const uint32_t image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero, NaN, infinite or negative total, and infinity for both values. One image takes them
    // in turn, so each pair must also replace the one before it.
    const GmCtlSkillImageTimes bad[] = {{5, 0}, {5, nan}, {5, inf}, {5, -1}, {inf, inf}};
    for (const GmCtlSkillImageTimes& t : bad) {
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, const_cast<GmCtlSkillImageTimes*>(&t), nullptr);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, const_cast<GmCtlSkillImageTimes*>(&t), nullptr);
        Paint();
        // A single short frame must be enough to end the clock, whatever time left was claimed.
        Tick(0.016f);
        EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK)) << t.remaining << "/" << t.total;
    }
    // Here the total is good and the time left is not a number, in which case no bar is kept at
    // all.
    const GmCtlSkillImageTimes nanLeft = {nan, 5};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, const_cast<GmCtlSkillImageTimes*>(&nanLeft), nullptr);
    EXPECT_FALSE(Child(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION));
}

// The download placeholder shows while the archive lacks the icon and
// fades once the file is in.
TEST_F(SkillImageTest, DownloadPlaceholderUntilTheIconArrives) {
    const uint32_t skill = FindSkill([](const SkillData& r) { return r.icon != 0; });
    // The scripted archive starts out empty, so the skill's icon counts as missing and the
    // placeholder must appear.
    const uint32_t image = Image(0, skill);
    Paint();
    const uint32_t placeholder = Child(image, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(FrameGetLayer(placeholder), 0);
    s_world.files.insert(ConstSkillGet(skill)->icon);
    // A second image is made after the file was added; it finds the icon present from the start
    // and must not have a placeholder.
    const uint32_t other = Image(0, skill);
    Paint();
    EXPECT_FALSE(Child(other, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD)) << "the file is there";
}

}  // namespace
