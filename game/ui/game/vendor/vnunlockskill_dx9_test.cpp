// The skill unlock page drawn through Direct3D 9 with the placeholder art
// of tools/content/make_ui_art.py and flat skill icons, read back from the
// screen after the present: the unlocked skill's icon dimmed in the cell the
// list gave its entry and the selected locked skill under the selection
// highlight, with the cost control shown above the Unlock button, and the
// profession buttons' icon and check art.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charsrv.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uiaccountfeaturehelpers_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/fakesklistworld.h"
#include "testsupport/flaticons.h"
#include "testsupport/tempdir.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t VNS_DX9_BLACK = 0xff000000;
constexpr uint32_t VNS_DX9_DROP_ART = 265562;  // the skill image's highlight over the selected entry
constexpr uint32_t VNS_DX9_PROFESSION_ART = 152638;  // the profession buttons' icon sheet
constexpr uint32_t VNS_DX9_CHECK_ART = 152641;       // over a checked filter button
const uint32_t VNS_DX9_ICONS[2] = {0xff3c8cd2, 0xffd28c3c};

FrameRect VnsDx9Rect(uint32_t frameId) {
    return FrameFromId(frameId)->geometry.frameRect;
}

// The unlocked skill's icon drawn dimmed: every channel of its flat colour
// at most half as bright, none gone black.
bool VnsDx9Dimmed(uint32_t rgb, uint32_t icon) {
    for (int shift : {16, 8, 0}) {
        const int got = (rgb >> shift) & 0xFF, own = (icon >> shift) & 0xFF;
        if (got * 2 > own || got == 0)
            return false;
    }
    return true;
}

TEST(VnUnlockSkillDx9Test, DimmedUnlockedSkillAndTheSelectionAtTheirRectangles) {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < 2; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        if (row->nameText && row->icon && !(row->flags & SKILLFLAG_ELITE) && row->altSkill >= CONST_SKILLS)
            skills.push_back(skill);
    }
    ASSERT_EQ(2u, skills.size());

    vhtest::DefaultArchiveEnvironment archive(L"vh_vnunlockskill_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir iconFolder(L"vh_vnunlockskill_dx9_icons");
    ASSERT_TRUE(vhtest::WriteFlatIcons(iconFolder.Path(), {{ConstSkillGet(skills[0])->icon, VNS_DX9_ICONS[0]},
                                                           {ConstSkillGet(skills[1])->icon, VNS_DX9_ICONS[1]}}));
    ASSERT_EQ(ArtPackFolder(nullptr, iconFolder.Path().c_str(), &failed), 2u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));

    vhtest::FakeSkillWorldReset();
    vhtest::FakeSkillWorld().mapKind = 1;
    vhtest::FakeSkillWorld().iconFilesExist = true;
    vhtest::FakeSkillWorld().pvmMask = 0xFFFFFFFF;
    vhtest::FakeSkillListWorldReset();
    vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_SORT_METHOD] = SKILL_LIST_SORT_BY_ELITE;
    vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_VIEW_MODE] = SKILL_LIST_VIEW_SMALL_ICONS;

    // No prepaid unlocks: the cost is paid in points, of which there are none.
    static const UiAccountFeatureTestHooks features = {[](uint32_t) { return 0u; }};
    UiAccountFeatureSetTestHooks(&features);

    // The clients' contexts of a bare event context.
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    IPrefReset();
    PrefLoad();

    CtlScreen screen;
    screen.layoutEachFrame = false;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression;
    ASSERT_TRUE(started);
    FrameLoadForms(forms);
    const uint32_t dialog = screen.CreateDialog();
    uint32_t page = 0;
    const auto pageFailure = vhtest::CatchAssertion([&] {
        page = FrameCreate(dialog, 0, 1, VnUnlockSkillPageProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {(float)CtlScreen::W, (float)CtlScreen::H});
        // The first profession checked, as the player's own would be.
        FrameSendMessage(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON), CTL_BTN_MSG_SET_CHECKED,
                         reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        // The first skill is unlocked, the second may be unlocked.
        const CharMsgTwoLists lists = {CHAR_TRANSACTION_UNLOCK_SKILL, 1, &skills[0], 1, &skills[1]};
        FrameBroadcastMessage(CHAR_MSG_LIST_BOTH, const_cast<CharMsgTwoLists*>(&lists), nullptr);
        FrameSendMessage(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SELECT_SKILL,
                         reinterpret_cast<void*>((uintptr_t)skills[1]), nullptr);
    });
    ASSERT_FALSE(pageFailure) << pageFailure->expression << " at " << pageFailure->path << ":" << pageFailure->line;
    for (int pass = 0; pass < 3; ++pass)
        FrameLayoutPass();

    const uint32_t list = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_LIST);
    const uint32_t cost = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_COST);
    ASSERT_TRUE(FrameIsShown(cost)) << "the locked skill's cost is shown";
    const uint32_t group = CtlFrameListGetItemFrameId(GmCtlSkListGetGroupList(list), 1);
    ASSERT_TRUE(group);
    TArray<uint32_t> items;
    CtlFrameListGetItems(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES), &items, true);
    ASSERT_EQ(2u, items.Count());
    int greyX = -1, greyY = -1, selX = -1, selY = -1;
    for (unsigned i = 0; i < items.Count(); ++i) {
        SkillListEntry entry = {0, 0};
        FrameSendMessage(items[i], GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        const FrameRect r = VnsDx9Rect(items[i]);
        const int cx = (int)((r.x0 + r.x1) / 2), cy = (int)((r.y0 + r.y1) / 2);
        ASSERT_TRUE(cx > 0 && cx < (int)CtlScreen::W && cy > 0 && cy < (int)CtlScreen::H) << "entry " << i << " on screen";
        if (entry.skillId == skills[0]) {
            EXPECT_EQ(entry.flags, 5u);
            greyX = cx;
            greyY = cy;
        } else {
            selX = cx;
            selY = cy;
        }
    }
    ASSERT_GE(greyX, 0);
    ASSERT_GE(selX, 0);
    // The cost control stands above the Unlock button at the right edge
    // (its text needs the game's string files, which this archive lacks).
    const FrameRect costRect = VnsDx9Rect(cost);
    const FrameRect unlockRect = VnsDx9Rect(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    EXPECT_GE(costRect.y0 + 0.5f, unlockRect.y1);
    EXPECT_NEAR(costRect.x1, (float)CtlScreen::W, 0.5f);
    // The profession buttons: the checked one under the check art, an
    // unchecked one showing its profession's cell of the icon sheet.
    int checkedX = -1, checkedY = -1, plainX = -1, plainY = -1;
    uint32_t plainProfession = 0;
    for (uint32_t i = 0; i < VN_UNLOCK_SKILL_BUTTONS; ++i) {
        const uint32_t button = FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + i);
        uint32_t checked = 0, profession = 0;
        FrameSendMessage(button, CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
        FrameSendMessage(button, VN_FILTER_MSG_GET_VALUE, nullptr, &profession);
        const FrameRect r = VnsDx9Rect(button);
        const int cx = (int)((r.x0 + r.x1) / 2), cy = (int)((r.y0 + r.y1) / 2);
        if (cx <= 0 || cx >= (int)CtlScreen::W || cy <= 0 || cy >= (int)CtlScreen::H)
            continue;  // a row wider than the screen
        if (checked && checkedX < 0) {
            checkedX = cx;
            checkedY = cy;
        } else if (!checked && plainX < 0) {
            plainX = cx;
            plainY = cy;
            plainProfession = profession;
        }
    }
    ASSERT_GE(checkedX, 0) << "a profession button on screen is checked";
    ASSERT_GE(plainX, 0);
    const uint32_t checkArt = vhtest::UiArtColour(VNS_DX9_CHECK_ART, 0);
    const uint32_t professionArt = vhtest::UiArtColour(VNS_DX9_PROFESSION_ART, VnProfessionImageIndex(plainProfession));
    const uint32_t highlight = vhtest::UiArtColour(VNS_DX9_DROP_ART, 0);
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        return VnsDx9Dimmed(vhtest::ScreenPixel(picture, greyX, greyY), VNS_DX9_ICONS[0]) &&
               vhtest::NearRgb(vhtest::ScreenPixel(picture, selX, selY), highlight, 9) &&
               vhtest::NearRgb(vhtest::ScreenPixel(picture, checkedX, checkedY), checkArt, 9) &&
               vhtest::NearRgb(vhtest::ScreenPixel(picture, plainX, plainY), professionArt, 9);
    };
    const std::vector<uint32_t> shown = screen.DrawUntilShown(VNS_DX9_BLACK, shows);
    ASSERT_FALSE(shown.empty());
    const uint32_t grey = vhtest::ScreenPixel(shown, greyX, greyY);
    EXPECT_TRUE(VnsDx9Dimmed(grey, VNS_DX9_ICONS[0])) << std::hex << "the unlocked skill at " << std::dec << greyX << "," << greyY
                                  << ": " << std::hex << grey;
    EXPECT_TRUE(vhtest::NearRgb(vhtest::ScreenPixel(shown, selX, selY), highlight, 9)) << "the selected locked skill";
    EXPECT_TRUE(vhtest::NearRgb(vhtest::ScreenPixel(shown, checkedX, checkedY), checkArt, 9)) << "the checked profession";
    EXPECT_TRUE(vhtest::NearRgb(vhtest::ScreenPixel(shown, plainX, plainY), professionArt, 9))
        << "profession " << plainProfession << "'s icon cell: " << std::hex << vhtest::ScreenPixel(shown, plainX, plainY);

    screen.Stop();
    UiAccountFeatureSetTestHooks(nullptr);
    IPrefReset();
    props.reset();
    vhtest::FakeSkillListWorldReset();
    vhtest::FakeSkillWorldReset();
    archive.TearDown();
}

}  // namespace
