// A skill list in the large-icon view drawn through Direct3D 9 with the
// placeholder art of tools/content/make_ui_art.py and flat skill icons:
// the entries' icons stand in the grid cells the layout computed (84-unit
// cells centred in the group's indented entry list, 2 units of margin), and
// the selected entry shows the skill image's drop-target highlight, read
// back from the screen after the present and from the device's target.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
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

constexpr uint32_t SKLIST_DX9_BLACK = 0xff000000;
constexpr uint32_t SKLIST_DX9_DROP_ART = 265562;  // the skill image's drop-target highlight
// Any two of these colours differ by at least 70 in at least two channels (3c8cd2 against 3cd28c:
// green 8c/d2, blue d2/8c), far beyond the tolerance of 9 used below, so two icons standing in
// each other's cells count as wrong.
const uint32_t SKLIST_DX9_ICONS[3] = {0xff3c8cd2, 0xffd28c3c, 0xff3cd28c};

// Reads the rectangle the last layout left in the frame. The id must belong to a live frame, as
// the result of the lookup is dereferenced at once.
FrameRect SkListDx9Rect(uint32_t frameId) {
    return FrameFromId(frameId)->geometry.frameRect;
}

// Counts the spots whose pixel is not near the wanted colour. With a string given, each mismatch
// is appended to it, so a caller that uses the string again clears it in between; null just
// counts.
uint32_t SkListDx9Wrong(const std::vector<uint32_t>& picture, const std::vector<vhtest::Spot>& spots,
                        std::string* first) {
    uint32_t wrong = 0;
    for (const vhtest::Spot& s : spots) {
        const uint32_t got = vhtest::ScreenPixel(picture, s.x, s.y);
        if (!vhtest::NearRgb(got, s.rgb, 9)) {
            ++wrong;
            if (first) {
                char text[128];
                std::snprintf(text, sizeof(text), "%s at %d,%d: %08x, want %08x; ", s.what, s.x, s.y, got, s.rgb);
                *first += text;
            }
        }
    }
    return wrong;
}

TEST(SkillListDx9Test, LargeIconsInTheirGridCellsAndTheSelectedHighlight) {
    // Three normal skills with icons of their own, one group under the
    // elite sort.
    std::vector<uint32_t> skills;
    // Ids start at 1 because 0 is never a skill. Leaving elites out puts all three skills in the
    // same group, so a single entry list holds the whole grid.
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < 3; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        if (row->nameText && row->icon && !(row->flags & SKILLFLAG_ELITE))
            skills.push_back(skill);
    }
    // Indices 0 to 2 are used without further checks from here on.
    ASSERT_EQ(3u, skills.size());

    vhtest::DefaultArchiveEnvironment archive(L"vh_sklist_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir iconFolder(L"vh_sklist_dx9_icons");
    ASSERT_TRUE(vhtest::WriteFlatIcons(iconFolder.Path(), {{ConstSkillGet(skills[0])->icon, SKLIST_DX9_ICONS[0]},
                                                           {ConstSkillGet(skills[1])->icon, SKLIST_DX9_ICONS[1]},
                                                           {ConstSkillGet(skills[2])->icon, SKLIST_DX9_ICONS[2]}}));
    // The flat icons are packed under the icon ids of the chosen skills' own rows, so the list
    // finds them by its normal lookup.
    ASSERT_EQ(ArtPackFolder(nullptr, iconFolder.Path().c_str(), &failed), 3u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));

    // The fake worlds are shared state, so they are reset before use and again at the end to keep
    // other tests unaffected.
    vhtest::FakeSkillWorldReset();
    vhtest::FakeSkillWorld().mapKind = 1;
    vhtest::FakeSkillWorld().iconFilesExist = true;
    vhtest::FakeSkillWorld().pvmMask = 0xFFFFFFFF;
    vhtest::FakeSkillListWorldReset();
    // No message sets the sort method or view mode; the list takes both from the preferences, so
    // they must be in place before it is created.
    vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_SORT_METHOD] = SKILL_LIST_SORT_BY_ELITE;
    vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_VIEW_MODE] = SKILL_LIST_VIEW_LARGE_ICONS;

    CtlScreen screen;
    screen.layoutEachFrame = false;
    bool started = false;
    // An assertion raised by the program is caught here and reported as a test failure with its
    // expression.
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression;
    ASSERT_TRUE(started);
    FrameLoadForms(forms);
    const uint32_t dialog = screen.CreateDialog();
    uint32_t list = 0;
    const auto listFailure = vhtest::CatchAssertion([&] {
        list = FrameCreate(dialog, 0, 1, GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, {5, 5}, {310, 190});
        for (uint32_t skill : skills) {
            // Flags of 0 leave the desaturated bit clear; a greyed icon would not match its flat
            // colour.
            SkillListEntry entry = {skill, 0};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
    });
    ASSERT_FALSE(listFailure) << listFailure->expression << " at " << listFailure->path << ":" << listFailure->line;
    // The scroll view shows its page once a pass has measured it.
    for (int pass = 0; pass < 3; ++pass)
        FrameLayoutPass();

    // The grid the layout computed: the entry list's rectangle split into
    // 84-unit cells, as many columns as fit, centred, rows from the top.
    SkillListEntry selected = {0, 0};
    // The test selects nothing itself and asks the list which entry it has selected. Zeros would
    // mean none, and then no cell could be expected to show the highlight.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selected);
    ASSERT_NE(0u, selected.skillId);
    const uint32_t group = CtlFrameListGetItemFrameId(GmCtlSkListGetGroupList(list), 1);
    ASSERT_TRUE(group);
    const uint32_t entries = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
    const FrameRect area = SkListDx9Rect(entries);
    const float width = area.x1 - area.x0;
    // With a width of 268, 268 / 84 truncates to 3 columns and the left edge moves in by (268 -
    // 252) / 2 = 8. A width below 84 would give 0, so one column is the least, which also keeps
    // the divisions by columns below valid.
    const int columns = (int)(width / GM_CTL_SKILL_LIST_ENTRY_LARGE) > 0 ? (int)(width / GM_CTL_SKILL_LIST_ENTRY_LARGE)
                                                                         : 1;
    const float left = area.x0 + (width - (float)columns * GM_CTL_SKILL_LIST_ENTRY_LARGE) / 2;
    TArray<uint32_t> items;
    CtlFrameListGetItems(entries, &items, true);
    ASSERT_EQ(3u, items.Count());
    std::vector<vhtest::Spot> spots;
    std::vector<std::string> names;
    // The spots keep pointers into these strings. Growing the vector would move the strings and
    // leave those pointers dangling, so room is reserved before the first push; three names fit in
    // 8.
    names.reserve(8);
    for (unsigned i = 0; i < items.Count(); ++i) {
        // Y grows upwards, so rows are counted down from y1. With 3 columns, item 3 would be
        // column 0 of row 1: x from left to left + 84, y from y1 - 168 to y1 - 84.
        const FrameRect cell = {left + (float)(i % columns) * GM_CTL_SKILL_LIST_ENTRY_LARGE,
                                area.y1 - (float)(i / columns + 1) * GM_CTL_SKILL_LIST_ENTRY_LARGE,
                                left + (float)(i % columns + 1) * GM_CTL_SKILL_LIST_ENTRY_LARGE,
                                area.y1 - (float)(i / columns) * GM_CTL_SKILL_LIST_ENTRY_LARGE};
        const FrameRect placed = SkListDx9Rect(items[i]);
        EXPECT_NEAR(cell.x0, placed.x0, 0.5f) << i;
        EXPECT_NEAR(cell.y0, placed.y0, 0.5f) << i;
        EXPECT_NEAR(cell.x1, placed.x1, 0.5f) << i;
        SkillListEntry entry = {0, 0};
        // Entries are sorted by decoded name, not by the order they were added, so each frame is
        // asked for its skill before a colour is chosen.
        FrameSendMessage(items[i], GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        // The position in skills is also the index of the icon colour. An unknown skill gives
        // skills.size(), which the next check rejects.
        const size_t which = (size_t)(std::find(skills.begin(), skills.end(), entry.skillId) - skills.begin());
        ASSERT_LT(which, skills.size());
        // The centre of the cell lies well clear of the margin around the icon.
        const int cx = (int)((cell.x0 + cell.x1) / 2);
        const int cy = (int)((cell.y0 + cell.y1) / 2);
        names.push_back("entry " + std::to_string(i) + (entry.skillId == selected.skillId ? " (selected)" : ""));
        if (entry.skillId == selected.skillId) {
            // The drop-target highlight covers the selected entry's icon.
            spots.push_back({names.back().c_str(), cx, cy, vhtest::UiArtColour(SKLIST_DX9_DROP_ART, 0)});
        } else {
            spots.push_back({names.back().c_str(), cx, cy, SKLIST_DX9_ICONS[which]});
        }
    }

    // Drawing goes on until a picture has no wrong spot. The null keeps mismatches of earlier
    // attempts out of the failure text.
    const std::vector<uint32_t> shown = screen.DrawUntilShown(
        SKLIST_DX9_BLACK, [&](const std::vector<uint32_t>& picture) { return !SkListDx9Wrong(picture, spots, nullptr); });
    ASSERT_FALSE(shown.empty());
    std::string first;
    // The count runs before the message is streamed, so the text is already filled when a failure
    // prints it.
    EXPECT_EQ(SkListDx9Wrong(shown, spots, &first), 0u) << "the screen: " << first;
    // The same spots are checked in a fresh draw read from the device's target, which tells a
    // drawing error from one in presenting or reading the screen.
    const std::vector<uint32_t> back = screen.Draw(SKLIST_DX9_BLACK, true);
    first.clear();
    EXPECT_EQ(SkListDx9Wrong(back, spots, &first), 0u) << "the device's target: " << first;

    // The screen stops first, while the fake worlds and the archive its frames draw on still
    // exist.
    screen.Stop();
    vhtest::FakeSkillListWorldReset();
    vhtest::FakeSkillWorldReset();
    archive.TearDown();
}

}  // namespace
