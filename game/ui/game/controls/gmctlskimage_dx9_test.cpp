// The skill image drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py and a flat skill icon packed into the test's
// archive, read back from the device's target and from the screen after
// the present: a typed elite icon shows the icon inside the ring of frame
// cell 7, and its desaturated form the dimmed icon inside the same ring.
// The colours are worked out from the same art by
// tools/refs/gen_skimage_pixels.py.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;
using vhtest::ScreenPixel;

// Both draw calls take this value, and the probe outside the image expects it back, so changing it
// moves both sides of that check together.
constexpr uint32_t SKIMAGEDX9_BLACK = 0xff000000;

// The entries are positional and must keep the field order of SkillImageWorld. They script a game
// with no controlled agent, no target and no weapon, in which the archive has whatever file is
// asked for, so no download placeholder covers the icon.
const SkillImageWorld SKIMAGEDX9_WORLD = {
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return 7u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return SKILL_IMAGE_NO_WEAPON; },
    [] { return false; },
    [](uint32_t) { return true; },
    [] { return 0x8000u; },
    [](uint32_t) { return static_cast<const wchar_t*>(nullptr); },
    FrameDefProc,
};

// tools/content/make_ui_art.py's ui_art_color of a cell.
uint32_t SkImageDx9ArtColour(uint32_t art, uint32_t cell) {
    // The sum is formed in 64 bits and cut to its low 32. For art 0, cell 0 the key is 40503
    // (0x9E37), which gives red 0xD7, green 0xBE and blue 0x20.
    const uint32_t key = (uint32_t)((uint64_t)art * 2654435761u + (uint64_t)(cell + 1) * 40503u);
    // Each channel lands between 0x20 and 0xDF, so an art colour stays at least 32 away from black
    // in every channel and the bare background cannot pass for it.
    const uint32_t r = 0x20 + key % 0xC0;
    const uint32_t g = 0x20 + (key >> 8) % 0xC0;
    const uint32_t b = 0x20 + (key >> 16) % 0xC0;
    return 0xff000000u | r << 16 | g << 8 | b;
}

// A 64 x 64 32-bit TGA of one colour, as the art folder holds them.
void SkImageDx9WriteIcon(const std::wstring& folder, uint32_t fileId, uint32_t argb) {
    // The 18-byte TGA header: type 2 (uncompressed true colour), 64 by 64 in little-endian words,
    // 32 bits a pixel with 8 of alpha. Row order does not matter, as the picture has one colour.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 8};
    for (int i = 0; i < 64 * 64; ++i) {
        // TGA stores a pixel as blue, green, red, alpha, which is the ARGB word from its low byte
        // up.
        tga.push_back((uint8_t)argb);
        tga.push_back((uint8_t)(argb >> 8));
        tga.push_back((uint8_t)(argb >> 16));
        tga.push_back((uint8_t)(argb >> 24));
    }
    const std::string name = std::to_string(fileId) + ".tga";
    FILE* f = _wfopen((folder + L"\\" + std::wstring(name.begin(), name.end())).c_str(), L"wb");
    ASSERT_TRUE(f);
    fwrite(tga.data(), 1, tga.size(), f);
    fclose(f);
    // The folder's index pairs a file id with a file name. This single line is why the test
    // expects ArtPackFolder to report exactly 1 for the folder.
    f = _wfopen((folder + L"\\art.txt").c_str(), L"w");
    ASSERT_TRUE(f);
    fprintf(f, "%u %s\n", fileId, name.c_str());
    fclose(f);
}

// One pixel to probe and the colour wanted there. It has to be declared before the include below,
// whose spots are copied into a vector of this type.
struct SkImageDx9Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
};

#include "game/ui/game/controls/gmctlskimage_dx9_spots.inc"

// Counts the spots whose colour is off by more than the tolerance of 10. With a string given it
// appends an entry for each wrong spot, not just the first; null makes it a silent count.
uint32_t SkImageDx9Wrong(const std::vector<uint32_t>& picture, const std::vector<SkImageDx9Spot>& spots,
                         std::string* first) {
    uint32_t wrong = 0;
    for (const SkImageDx9Spot& s : spots) {
        if (!vhtest::NearRgb(ScreenPixel(picture, s.x, s.y), s.rgb, 10)) {
            ++wrong;
            if (first) {
                char text[128];
                std::snprintf(text, sizeof(text), "%s: %08x, want %08x; ", s.what, ScreenPixel(picture, s.x, s.y),
                              s.rgb);
                *first += text;
            }
        }
    }
    return wrong;
}

}  // namespace

// Defined outside the unnamed namespace because the controls link against this symbol. The
// program's own binding, gmctlskimageworld.cpp, must therefore stay out of this test program.
const SkillImageWorld* ISkillImageWorld() {
    return &SKIMAGEDX9_WORLD;
}

namespace {

TEST(SkillImageDx9Test, TypedEliteIconAndItsDesaturatedForm) {
    // Looks for the first elite skill of type 14 that has an icon. The bound is tested before the
    // row is read, so a table without such a skill ends at CONST_SKILLS and fails the assertion
    // below.
    uint32_t skill = 1;
    while (skill < CONST_SKILLS &&
           !(ConstSkillGet(skill)->type == 14 && (ConstSkillGet(skill)->flags & SKILLFLAG_ELITE) &&
             ConstSkillGet(skill)->icon))
        ++skill;
    ASSERT_LT(skill, CONST_SKILLS);
    ASSERT_EQ(ISkillImageFrameCell(skill, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME), 7u);

    vhtest::DefaultArchiveEnvironment archive(L"vh_skimage_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir icons(L"vh_skimage_dx9_icon");
    // The flat icon is packed under the skill's own icon file id, so the image finds it through
    // its ordinary loading path.
    SkImageDx9WriteIcon(icons.Path(), ConstSkillGet(skill)->icon, SKIMAGEDX9_ICON_ARGB);
    ASSERT_EQ(ArtPackFolder(nullptr, icons.Path().c_str(), &failed), 1u);
    ASSERT_EQ(failed, 0u);

    CtlScreen screen;
    // Layout is run by hand with FrameLayoutPass once both images are placed and fed.
    screen.layoutEachFrame = false;
    ASSERT_TRUE(screen.Start(false));
    const uint32_t dialog = screen.CreateDialog();
    const uint32_t plain = FrameCreate(dialog, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME, 1, GmCtlSkImageProc, nullptr,
                                       nullptr);
    FrameSetRect(plain, {40, 40}, {112, 112});
    FrameSendMessage(plain, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>((uintptr_t)skill), nullptr);
    const uint32_t dim = FrameCreate(dialog, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME, 2, GmCtlSkImageProc, nullptr,
                                     nullptr);
    // The two images differ only in place and in the desaturated message, so a colour difference
    // between them comes from that message. This one spans x 180 to 292, the plain one 40 to 152.
    FrameSetRect(dim, {180, 40}, {112, 112});
    FrameSendMessage(dim, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>((uintptr_t)skill), nullptr);
    FrameSendMessage(dim, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, reinterpret_cast<void*>(1), nullptr);
    FrameLayoutPass();

    // The skill's provided combo shows in the upper-right corner (4/7 of the
    // image); the icon and the ring are probed away from it.
    const uint32_t provided = ISkillImageComputeRequirements(skill, 0, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME).provided;
    // Maps the provided combo to its art cell: 0 takes cell 3, 1 takes cell 0, and 4 and 5 keep
    // their number.
    const uint32_t providedImages[6] = {3, 0, 1, 2, 4, 5};
    std::vector<SkImageDx9Spot> spots(std::begin(SKIMAGEDX9_SPOTS), std::end(SKIMAGEDX9_SPOTS));
    spots.push_back({"outside the image", 30, 96, SKIMAGEDX9_BLACK});
    // A value of 6 means no provided combo and adds no probe. Otherwise the corner is 112 * 4 / 7
    // = 64 pixels wide and covers 88 to 152 on both axes, which holds (140, 140).
    if (provided < 6)
        spots.push_back({"provided combo corner", 140, 140, SkImageDx9ArtColour(164476, providedImages[provided])});
    // Mismatches are expected until the picture is complete, so the predicate passes null for the
    // text. The check after it names the spots that are still wrong.
    const std::vector<uint32_t> shown = screen.DrawUntilShown(
        SKIMAGEDX9_BLACK, [&](const std::vector<uint32_t>& picture) { return !SkImageDx9Wrong(picture, spots, nullptr); });
    ASSERT_FALSE(shown.empty());
    std::string first;
    EXPECT_EQ(SkImageDx9Wrong(shown, spots, &first), 0u) << first;
    // The second picture comes from the device's target instead of the screen. The text is cleared
    // first so that its report holds no entries of the first check.
    const std::vector<uint32_t> back = screen.Draw(SKIMAGEDX9_BLACK, true);
    first.clear();
    EXPECT_EQ(SkImageDx9Wrong(back, spots, &first), 0u) << "the device's target: " << first;
    screen.Stop();
    archive.TearDown();
}

}  // namespace
