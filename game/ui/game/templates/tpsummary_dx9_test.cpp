// The summary of a skill build drawn through Direct3D 9 with the
// placeholder art of tools/content/make_ui_art.py and one flat icon colour a
// skill packed into the test's archive, read from the screen after the
// present: the profession line, the attribute lines and the eight skill
// icons stand at the rectangles the summary's layout computes.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "engine/text/text_int.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"
#include "game/ui/game/gmtipitem_int.h"
#include "game/ui/game/templates/templates.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/faketemplatesworld.h"
#include "testsupport/flaticons.h"
#include "testsupport/ppmshot.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_TEMPLATES_SHOT_DIR
#error "VH_TEMPLATES_SHOT_DIR names the folder the picture goes to"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t TP_DX9_BLACK = 0xff000000;

// The texts of the skill body as string files of language 1 in memory (the
// screen's own language 0 has literals only): the warrior's name, the
// separator of the attribute lines (9, as the realm's strings give it), the
// attribute line (47348) and the names of the warrior's attributes; every
// other id is empty. The screen's files hold 1024 strings each.
constexpr uint32_t TP_DX9_STRINGS_PER_FILE = 1024;
std::vector<std::vector<uint8_t>> s_tpDx9Files;
std::vector<std::wstring> s_tpDx9Paths;
void TpDx9Strings() {
    std::vector<std::wstring> texts(47349);
    texts[ConstCharGetProfessionName(1)] = L"Warrior";
    texts[9] = L", ";
    texts[47348] = L"%str1% %num1%";
    texts[ConstAttribGetNameText(17)] = L"Strength";
    texts[ConstAttribGetNameText(18)] = L"Axes";
    texts[ConstAttribGetNameText(19)] = L"Hammers";
    const size_t files = (texts.size() + TP_DX9_STRINGS_PER_FILE - 1) / TP_DX9_STRINGS_PER_FILE;
    s_tpDx9Files.assign(files, {});
    s_tpDx9Paths.clear();
    for (size_t id = 0; id < texts.size(); ++id) {
        std::vector<uint8_t>& file = s_tpDx9Files[id / TP_DX9_STRINGS_PER_FILE];
        const std::wstring& text = texts[id];
        const uint16_t bytes = (uint16_t)(6 + 2 * text.size());
        const uint8_t header[6] = {(uint8_t)bytes, (uint8_t)(bytes >> 8), 0, 0, 16, 0};
        file.insert(file.end(), header, header + 6);
        for (wchar_t c : text) {
            file.push_back((uint8_t)c);
            file.push_back((uint8_t)(c >> 8));
        }
    }
    for (size_t i = 0; i < files; ++i)
        s_tpDx9Paths.push_back(L"tp" + std::to_wstring(i));
}
std::vector<uint8_t>* TpDx9File(const wchar_t* path) {
    for (size_t i = 0; i < s_tpDx9Paths.size(); ++i) {
        if (s_tpDx9Paths[i] == path)
            return &s_tpDx9Files[i];
    }
    return nullptr;
}
const TextTestHooks TP_DX9_STRING_HOOKS = {
    [](const wchar_t* path) -> void* { return TpDx9File(path); },
    [](void*) { return true; },
    [](void* file, unsigned* bytes) -> const void* {
        auto* data = static_cast<std::vector<uint8_t>*>(file);
        *bytes = (unsigned)data->size();
        return data->data();
    },
    [](void*, const void*) {},
    [](void*) {},
    [](const wchar_t*) { return 0u; },
};

FrameRect TpDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

TEST(TemplatesSummaryDx9Test, ASkillBuildShowsItsIconsAndAttributeLines) {
    // Eight warrior skills with icons of their own.
    std::vector<uint32_t> skills;
    std::vector<std::pair<uint32_t, uint32_t>> icons;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < 8; ++skill) {
        const SkillData* data = ConstSkillGet(skill);
        if (!data->icon || data->type == 0 || data->useClass != 1 || data->altSkill != CONST_SKILLS || data->weaponCompat || data->combo ||
            data->targetRequirement || (data->flags & SKILLFLAG_ELITE) || (data->profession != 1 && data->profession != 0))
            continue;
        bool shared = false;
        for (const auto& icon : icons)
            shared = shared || icon.first == data->icon;
        if (shared)
            continue;
        skills.push_back(skill);
        const uint32_t n = static_cast<uint32_t>(icons.size());
        icons.push_back({data->icon, 0xff000000u | ((40 + 27 * n) << 16) | ((200 - 19 * n) << 8) | (90 + 13 * n)});
    }
    ASSERT_EQ(skills.size(), 8u);

    vhtest::DefaultArchiveEnvironment archive(L"vh_tpsummary_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir iconFolder(L"vh_tpsummary_dx9_icons");
    ASSERT_TRUE(vhtest::WriteFlatIcons(iconFolder.Path(), icons));
    ASSERT_EQ(ArtPackFolder(nullptr, iconFolder.Path().c_str(), &failed), 8u);
    ASSERT_EQ(failed, 0u);

    vhtest::FakeSkillWorldReset();
    vhtest::FakeSkillWorld().iconFilesExist = true;
    vhtest::FakeSkillWorld().pvmMask = 0xFFFFFFFF;
    vhtest::FakeTemplatesWorldReset();

    CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] {
        started = screen.Start(true);
        TpDx9Strings();
        TextSetTestHooks(&TP_DX9_STRING_HOOKS);
        std::vector<const wchar_t*> paths;
        for (const std::wstring& path : s_tpDx9Paths)
            paths.push_back(path.c_str());
        TextSetLanguageFiles(1, (unsigned)paths.size(), paths.data());
        TextSetLanguage(1);
    });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    const uint32_t dialog = screen.CreateDialog();

    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.attribCount = 3;
    const uint32_t attribs[3] = {17, 18, 19};
    const uint32_t ranks[3] = {9, 12, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        data.attrib[i] = attribs[i];
        data.attribValue[i] = ranks[i];
    }
    for (uint32_t slot = 0; slot < 8; ++slot)
        data.skill[slot] = skills[slot];
    uint32_t summary = 0;
    const auto failure = vhtest::CatchAssertion([&] {
        summary = FrameCreate(dialog, 0, 101, TemplatesSummaryProc, nullptr, nullptr);
        FrameSetRect(summary, {16, 12}, {288, 176});
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &data, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_NAME, const_cast<wchar_t*>(L"Build"), nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, nullptr, nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t body = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_TRUE(body);
    const uint32_t lines = FrameGetChild(body, TEMPLATES_SKILLS_CHILD_ATTRIBS);
    ASSERT_TRUE(lines && FrameIsShown(lines));
    const uint32_t profession = FrameGetChild(body, TEMPLATES_SKILLS_CHILD_PROFESSION);
    ASSERT_TRUE(profession);

    // Each cell's centre lit by its own icon: no two alike.
    const auto centres = [&] {
        std::vector<vhtest::Spot> at;
        for (uint32_t slot = 0; slot < 8; ++slot) {
            const FrameRect r = TpDx9Rect(FrameGetChild(body, slot));
            // Low in the cell: the screen's cursor may rest over a cell's top.
            at.push_back({"slot", (int)(r.x0 + (r.x1 - r.x0) * 0.3f), (int)(r.y0 + (r.y1 - r.y0) * 0.3f), 0});
        }
        return at;
    };
    const auto distinct = [&](const std::vector<uint32_t>& picture) {
        const std::vector<vhtest::Spot> at = centres();
        for (size_t a = 0; a < at.size(); ++a) {
            const uint32_t pa = vhtest::ScreenPixel(picture, at[a].x, at[a].y);
            if (vhtest::NearRgb(pa, TP_DX9_BLACK, 8))
                return false;
            for (size_t b = a + 1; b < at.size(); ++b) {
                if (vhtest::NearRgb(pa, vhtest::ScreenPixel(picture, at[b].x, at[b].y), 2))
                    return false;
            }
        }
        return true;
    };
    // Drawn (and laid out each frame) until the texts are decoded and the
    // picture holds still.
    std::vector<uint32_t> previous;
    const std::vector<uint32_t> shown = screen.DrawUntilShown(TP_DX9_BLACK, [&](const std::vector<uint32_t>& picture) {
        // The screen does not run the text system's update: decodes whose
        // strings came in complete here, as the UI root's tick would.
        TextUpdate(16);
        const bool steady = picture == previous;
        previous = picture;
        const FrameRect r = TpDx9Rect(lines);
        return steady && r.y1 > r.y0 && distinct(picture);
    });
    ASSERT_FALSE(shown.empty());
    // The computed rectangles: the profession line on top, the attribute
    // lines below it, then eight square cells, an eighth of the body's width
    // each, side by side.
    const FrameRect bodyRect = TpDx9Rect(body);
    const float cell = (bodyRect.x1 - bodyRect.x0) / 8;
    const FrameRect professionRect = TpDx9Rect(profession);
    const FrameRect linesRect = TpDx9Rect(lines);
    EXPECT_FLOAT_EQ(professionRect.y1, bodyRect.y1);
    EXPECT_FLOAT_EQ(linesRect.y1, professionRect.y0);
    EXPECT_GT(linesRect.y1 - linesRect.y0, 0.0f);
    std::vector<vhtest::Spot> spots;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const FrameRect r = TpDx9Rect(FrameGetChild(body, slot));
        EXPECT_FLOAT_EQ(r.x1 - r.x0, cell) << slot;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, cell) << slot;
        EXPECT_FLOAT_EQ(r.x0, bodyRect.x0 + cell * slot) << slot;
        EXPECT_FLOAT_EQ(r.y1, linesRect.y0) << slot;
        spots.push_back({"slot", (int)(r.x0 + (r.x1 - r.x0) * 0.3f), (int)(r.y0 + (r.y1 - r.y0) * 0.3f), 0});
    }
    // Lit pixels inside a rectangle.
    const auto lit = [](const std::vector<uint32_t>& picture, const FrameRect& r) {
        unsigned count = 0;
        for (int y = (int)r.y0 + 1; y < (int)r.y1; ++y) {
            for (int x = (int)r.x0 + 1; x < (int)r.x1; ++x) {
                if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, x, y), TP_DX9_BLACK, 24))
                    ++count;
            }
        }
        return count;
    };
    EXPECT_TRUE(distinct(shown)) << "eight lit cells, each its own icon";
    // Each icon's own colour in its cell.
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint32_t pixel = vhtest::ScreenPixel(shown, spots[slot].x, spots[slot].y);
        EXPECT_TRUE(vhtest::NearRgb(pixel, icons[slot].second, 24))
            << slot << ": " << std::hex << pixel << " for " << icons[slot].second;
    }
    EXPECT_GT(lit(shown, professionRect), 20u) << "the profession line is drawn in its rectangle";
    EXPECT_GT(lit(shown, linesRect), 60u) << "the attribute lines are drawn in their rectangle";
    // Nothing is drawn between the text lines and the cells.
    const FrameRect gap = {bodyRect.x0, bodyRect.y0 + cell + 1, bodyRect.x1, linesRect.y0};
    if (gap.y1 > gap.y0 + 2) {
        EXPECT_EQ(lit(shown, gap), 0u);
    }
    vhtest::WritePpmShot(std::string(VH_TEMPLATES_SHOT_DIR) + "/tpsummary.ppm", shown, CtlScreen::W, CtlScreen::H);

    screen.Stop();
    vhtest::FakeSkillWorldReset();
    vhtest::FakeTemplatesWorldReset();
    archive.TearDown();
}

}  // namespace

// A skill build shows no item: the item image and its tip are asked nothing.
const ItemImageWorld* IItemImageWorld() {
    static const ItemImageWorld quiet = {
        [](uint32_t, uint32_t) { return 0u; },         [](uint32_t, uint32_t) { return 0u; },
        [](uint32_t) { return 0u; },                   [](uint32_t) { return false; },
        [](uint32_t) { return false; },                [](uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; },
    };
    return &quiet;
}
const GmTipItemWorld* IGmTipItemWorld() {
    static const GmTipItemWorld quiet = {
        [](uint32_t, uint32_t, uint32_t, uint32_t, const wchar_t** name, const wchar_t** description) {
            *name = nullptr;
            *description = nullptr;
        },
        [](uint32_t, uint32_t, const wchar_t** name, const wchar_t** description) {
            *name = nullptr;
            *description = nullptr;
        },
        [](uint32_t, uint32_t, const wchar_t** name, const wchar_t** description) {
            *name = nullptr;
            *description = nullptr;
        },
        [](uint32_t, uint32_t) -> const wchar_t* { return nullptr; },
        [](uint32_t) { return 0u; },
        [](uint32_t) { return 0u; },
    };
    return &quiet;
}
