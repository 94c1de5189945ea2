// The feat board drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py packed into the test's archive, and read from
// the screen after the present at the rectangles the frames were given: the
// three medals of the first places and the band behind every second row.
// Each placeholder cell has a colour of its own (vhtest::UiArtColour
// repeats the generator's rule).
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/feat/feat_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t FEAT_DX9_CLEAR = 0xFF000000;
// Id of the medal art; the place picks the cell within it, so UiArtColour(FEAT_DX9_MEDALS, 1) is
// the colour expected for the second medal.
constexpr uint32_t FEAT_DX9_MEDALS = 193161;
constexpr uint32_t FEAT_DX9_BOARD = 4;

// Gives the rectangle of the last layout, so a layout pass has to come first. The frame must
// exist, since the lookup's result is dereferenced directly.
FrameRect FeatDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

// Message 401 of an entry without names, then nothing more.
void FeatDx9Entry(uint32_t place) {
    // The words are the message number, the board, the detail flag (0), the category (0), the
    // place and the score. Place 2 sends {401, 4, 0, 0, 2, 98}.
    std::vector<uint32_t> message = {401, FEAT_DX9_BOARD, 0, 0, place, 100 - place};
    message.resize(message.size() + 32, 0);  // the 64-character name, empty
    // The count of member names, zero here, closes the message at 6 + 32 + 1 = 39 words.
    message.push_back(0);
    ASSERT_EQ(IMissionOnFeature401(message.data()), 1);
}

TEST(FeatDx9Test, MedalsAndTheBandAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_feat_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    // The count guards against an empty or wrong folder, which could otherwise report no failed
    // files and still leave nothing to draw.
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    IPrefReset();
    PrefLoad();
    vhtest::CtlScreen screen;
    bool started = false;
    // A failed engine assertion comes back as a value here, so the test can report its expression
    // and place itself.
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":"
                               << startFailure->line;
    ASSERT_TRUE(started);

    uint32_t window = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        window = FrameCreate(0, 0x100, 30, FeatBoardProc, nullptr, L"FeatBoard");
        FrameSetRect(window, {0, 0}, {vhtest::CtlScreen::W, vhtest::CtlScreen::H});
        // Agent 0 leaves the window's title alone; only the board matters to this test.
        uint32_t show[2] = {0, FEAT_DX9_BOARD};
        FrameSendMessage(window, FEAT_MSG_BOARD_SHOW, show, nullptr);
        for (uint32_t place = 0; place < 4; ++place)
            FeatDx9Entry(place);
        // The entries alone add no rows. The board fills its page when this message announces the
        // complete list.
        const uint32_t complete[3] = {402, FEAT_DX9_BOARD, 0};
        IMissionOnFeature402(complete);
        // The rectangles read below exist only after this pass.
        FrameLayoutPass();
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;
    const uint32_t view = CtlPageGetPageFrame(FrameGetChild(window, FEAT_BOARD_CHILD_PAGES), 0);
    const uint32_t list = FrameGetChild(CtlViewGetPage(view), FEAT_PAGE_CHILD_LIST);
    std::vector<vhtest::Spot> spots;
    std::vector<uint32_t> rows;
    for (uint32_t place = 0; place < 4; ++place) {
        rows.push_back(CtlFrameListGetItemFrameId(list, place));
        ASSERT_TRUE(rows.back()) << place;
    }
    static const char* const names[3] = {"first medal", "second medal", "third medal"};
    for (uint32_t place = 0; place < 3; ++place) {
        const FrameRect medal = FeatDx9Rect(FrameGetChild(rows[place], FEAT_ENTRY_CHILD_MEDAL));
        // Ties the rectangle to the size for the place, 32 for the first and 24 for the next two,
        // before its centre is trusted as a sampling point.
        ASSERT_FLOAT_EQ(medal.x1 - medal.x0, FeatEntryMedalSize(place)) << place;
        spots.push_back({names[place], (int)((medal.x0 + medal.x1) / 2), (int)((medal.y0 + medal.y1) / 2),
                         vhtest::UiArtColour(FEAT_DX9_MEDALS, place)});
    }
    // Just inside each row's right edge, in its inset: what lies behind the
    // rows (rows 1 and 3), under the band of 0x20FFFFFF on rows 0 and 2.
    std::vector<std::pair<int, int>> bandPoints;
    for (uint32_t row : rows) {
        const FrameRect r = FeatDx9Rect(row);
        bandPoints.push_back({(int)r.x1 - 4, (int)((r.y0 + r.y1) / 2)});
    }
    // Blends white at alpha 0x20 over each colour channel, rounding to the nearest step, and keeps
    // the result opaque. A channel of 0 becomes (255 * 32 + 127) / 255 = 32, and one of 100
    // becomes 100 + 19 = 119.
    const auto banded = [](uint32_t behind) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (behind >> shift) & 0xFF;
            out |= (c + ((255 - c) * 0x20 + 127) / 255) << shift;
        }
        return out;
    };
    const auto pixel = [&](const std::vector<uint32_t>& picture, size_t k) {
        return vhtest::ScreenPixel(picture, bandPoints[k].first, bandPoints[k].second);
    };
    // Compares each banded row with the plain row after it, so the points must come in pairs. The
    // second condition demands a visible difference: on a background near white the blend adds
    // almost nothing (240 becomes 242), and the first condition would then pass without any band.
    const auto bands = [&](const std::vector<uint32_t>& picture) {
        for (size_t k = 0; k < bandPoints.size(); k += 2)
            if (!vhtest::NearRgb(pixel(picture, k), banded(pixel(picture, k + 1)), 3) ||
                vhtest::NearRgb(pixel(picture, k), pixel(picture, k + 1), 3))
                return false;
        return true;
    };
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        return vhtest::SpotsShown(picture, spots, 9) && bands(picture);
    };
    std::vector<uint32_t> shown;
    // The spots and band points were taken from the layout above, so the frames have to stay where
    // they are while drawing.
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(FEAT_DX9_CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    // The same conditions are checked again one at a time, so that a failure names the medal or
    // row and prints its colours.
    vhtest::ExpectSpots(shown, spots, 9);
    for (size_t k = 0; k < bandPoints.size(); k += 2) {
        EXPECT_TRUE(vhtest::NearRgb(pixel(shown, k), banded(pixel(shown, k + 1)), 3))
            << "row " << k << ": " << std::hex << pixel(shown, k) << " over " << pixel(shown, k + 1);
        EXPECT_FALSE(vhtest::NearRgb(pixel(shown, k), pixel(shown, k + 1), 3)) << "row " << k << " has no band";
    }

    // Teardown runs against the order of setup: the screen first, then the preferences, the
    // context they were loaded under, and last the archive.
    const auto stopFailure = vhtest::CatchAssertion([&] { screen.Stop(); });
    ASSERT_FALSE(stopFailure) << stopFailure->expression << " at " << stopFailure->path << ":" << stopFailure->line;
    IFrameFormReset();
    IPrefReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
