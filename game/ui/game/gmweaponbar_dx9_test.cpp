// The weapon bar drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py packed into the test's archive, and read from
// the screen after the present: the active set's slot at its full size under
// its white light, the inactive one at three quarters of its size showing
// the background art (cell 0 of file 108152 in its upper left quarter), and
// nothing where the inactive slot no longer reaches.
#include <memory>
#include <vector>

#include "base/rtl/file.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/gmweaponbar.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t WEAPON_BAR_DX9_CLEAR = 0xFF000000;
constexpr uint32_t WEAPON_BAR_DX9_WHITE = 0xFFFFFF;
constexpr uint32_t WEAPON_BAR_DX9_BACKGROUND = 108152;

struct WeaponBarDx9Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
};

TEST(WeaponBarDx9Test, TheActiveSlotIsLitAndTheOtherSmallerAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_weaponbar_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(false); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    PrefLoad();
    for (uint32_t set = 0; set < 4; ++set)
        PrefSetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + set, set % 2 == 0 ? 1 : 0);

    // Without an inventory set 0 is the active one. A square bar of 175:
    // slots of 100, set 0 at (20, 95), set 2 at (20, 20).
    uint32_t bar = 0;
    const auto failure = vhtest::CatchAssertion([&] {
        bar = FrameCreate(0, 0, 113, WeaponBarProc, nullptr, L"WeaponBar");
        FrameSetRect(bar, {20, 20}, {175, 175});
        FrameLayoutPass();
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const FrameRect active = FrameFromId(FrameGetChild(bar, WEAPON_BAR_CHILD_SLOT_FIRST + 0))->geometry.frameRect;
    const FrameRect inactive = FrameFromId(FrameGetChild(bar, WEAPON_BAR_CHILD_SLOT_FIRST + 2))->geometry.frameRect;
    ASSERT_FLOAT_EQ(active.x1 - active.x0, 100);
    ASSERT_FLOAT_EQ(inactive.y0, 20);
    // The inactive slot is drawn 75 wide, centred: 12.5 in from each edge.
    const float cx = (inactive.x0 + inactive.x1) / 2;
    const float top = inactive.y1 - 12.5f;
    const std::vector<WeaponBarDx9Probe> probes = {
        {"active slot, under its light", (int)((active.x0 + active.x1) / 2), (int)((active.y0 + active.y1) / 2),
         WEAPON_BAR_DX9_WHITE},
        {"inactive slot, upper left quarter of its art", (int)cx, (int)(top - 75 / 4.0f),
         vhtest::UiArtColour(WEAPON_BAR_DX9_BACKGROUND, 0)},
        {"inside the inactive slot's frame, outside its drawn square", (int)(inactive.x0 + 5), (int)(inactive.y0 + 5),
         WEAPON_BAR_DX9_CLEAR & 0xFFFFFF},
    };
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : probes) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), p.rgb, 9))
                return false;
        }
        return true;
    };
    screen.layoutEachFrame = false;
    std::vector<uint32_t> shown;
    const auto drawFailure =
        vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(WEAPON_BAR_DX9_CLEAR, shows); });
    ASSERT_FALSE(drawFailure) << drawFailure->expression << " at " << drawFailure->path << ":" << drawFailure->line;
    ASSERT_FALSE(shown.empty());
    vhtest::WritePpmShot("weaponbar.ppm", shown, vhtest::CtlScreen::W, vhtest::CtlScreen::H);
    for (const auto& p : probes) {
        const uint32_t got = vhtest::ScreenPixel(shown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, p.rgb, 9))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not " << p.rgb;
    }

    FrameDestroy(bar);
    screen.Stop();
    IPrefReset();
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    props.reset();
    archive.TearDown();
}

}  // namespace
