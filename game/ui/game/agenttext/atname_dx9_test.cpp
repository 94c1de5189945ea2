// Name plates drawn through the real Direct3D 9 back end over a known clear
// colour, read from the screen under the window after Present: the plain
// backgrounds are black at alpha 0x40 (layer -3) and 0x80 (layer -2)
// blended over the clear colour, a plate with a description has the
// placeholder nine-slice art of tools/content/make_ui_art.py around it, grown by 7
// and 9, and a marked plate its marker quad. The agents stand at chosen
// points that the identity view and projection put on the screen.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/math.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t CLEAR = 0xff3060a0;

// Agents: a world point each, no height, no flags but the marker's.
std::map<uint32_t, MathVec3> s_dx9Agents;
std::map<uint32_t, uint32_t> s_dx9CharFlags;

// The game view's root frame: it draws nothing of its own.
int Dx9ViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// A coded literal text.
std::wstring Dx9Coded(const wchar_t* literal) {
    return std::wstring{(wchar_t)WORD_VALUE_BASE, (wchar_t)CONCAT_LITERAL} + literal + (wchar_t)TERM_INTERMEDIATE;
}

// Black at `alpha` over the clear colour.
uint32_t Dx9Blend(uint32_t alpha) {
    uint32_t out = 0xff000000u;
    for (int shift : {0, 8, 16})
        out |= (((CLEAR >> shift) & 0xff) * (255 - alpha) / 255) << shift;
    return out;
}

}  // namespace

bool AvValidate(uint32_t agentId) {
    return s_dx9Agents.count(agentId) != 0;
}

void AvGetPosition(MathVec3* position, uint32_t agentId) {
    const auto found = s_dx9Agents.find(agentId);
    *position = found == s_dx9Agents.end() ? MathVec3{0, 0, 0} : found->second;
}

uint32_t AvGetCharFlags(uint32_t agentId) {
    return s_dx9CharFlags.count(agentId) ? s_dx9CharFlags[agentId] : 0;
}

// What the other kinds of agent text ask for: none is made here.
uint32_t PrefGetValue(uint32_t) {
    return 0;
}

uint8_t AvGetCharKind(uint32_t) {
    return 7;
}

namespace {

TEST(AtNameDx9Test, PlatesBlendTheirBackgroundsAndDrawTheirArt) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_atname_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));
    FrameSetMouseFlags(1, 0, 0xFF);
    const uint32_t view = FrameCreate(0, 0, 6, Dx9ViewProc, nullptr, L"GmView");
    FrameSetRect(view, {0, 0}, {(float)CtlScreen::W, (float)CtlScreen::H});
    FrameLayoutPass();
    AtInit();

    // Normalized points (x, y) at depth 10: the anchor below the feet is
    // z + 2, so the world point is (10 x, 10 y, 8).
    const struct {
        uint32_t agent;
        float x, y;
        int32_t layer;
        const wchar_t* desc;
        uint32_t charFlags;
    } plates[] = {
        {1, -0.6f, 0.5f, -3, nullptr, 0},
        {2, 0.4f, 0.5f, -2, nullptr, 0},
        {3, -0.4f, -0.4f, -3, L"Desc", 0},
        {4, 0.5f, -0.5f, -3, nullptr, 0x80000000u},
    };
    std::wstring names[4], descs[4];
    uint32_t frames[4] = {};
    for (int i = 0; i < 4; ++i) {
        s_dx9Agents[plates[i].agent] = {plates[i].x * 10, plates[i].y * 10, 8};
        s_dx9CharFlags[plates[i].agent] = plates[i].charFlags;
        names[i] = Dx9Coded(L"Name");
        descs[i] = plates[i].desc ? Dx9Coded(plates[i].desc) : L"";
        AtNameMsg record = {};
        record.agentId = plates[i].agent;
        record.background = 1;
        record.clickable = 1;
        record.name = names[i].c_str();
        record.layer = plates[i].layer;
        record.desc = plates[i].desc ? descs[i].c_str() : nullptr;
        frames[i] = AtNameCreate(view, record);
        ASSERT_TRUE(frames[i]);
    }
    // As the game view does: the camera's transforms, then the pass.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    AtAvoidUpdate(0);
    FrameLayoutPass();
    for (uint32_t frame : frames)
        ASSERT_TRUE(FrameIsShown(frame));

    struct Spot {
        std::string what;
        int x, y;
        uint32_t rgb;
    };
    std::vector<Spot> spots;
    for (int i = 0; i < 4; ++i) {
        const FrameRect r = FrameFromId(frames[i])->geometry.frameRect;
        const int midY = (int)((r.y0 + r.y1) / 2);
        const std::string n = std::to_string(i + 1);
        if (!plates[i].desc) {
            // Left of the name's first letter: the background alone (the
            // quad is snapped to whole pixels).
            spots.push_back({"plate " + n + " background", (int)r.x0 + 2, midY,
                             Dx9Blend(plates[i].layer >= -2 ? 0x80 : 0x40)});
            spots.push_back({"plate " + n + " outside", (int)r.x0 - 3, midY, CLEAR});
        } else {
            // The art covers (l - 7, b - 9, r + 7, t + 9) in thirds of
            // (w + 14) x (h + 18): probe each corner cell and the left edge.
            spots.push_back({"plate " + n + " art top-left", (int)r.x0 - 5, (int)r.y1 + 7,
                             vhtest::UiArtColour(143005, 0)});
            spots.push_back({"plate " + n + " art bottom-right", (int)r.x1 + 5, (int)r.y0 - 7,
                             vhtest::UiArtColour(143005, 8)});
            spots.push_back({"plate " + n + " art left", (int)r.x0 - 5, midY, vhtest::UiArtColour(143005, 3)});
            spots.push_back({"plate " + n + " beyond the art", (int)r.x0 - 9, midY, CLEAR});
        }
        if (plates[i].charFlags) {
            // The marker: from (r - 2, b - 3), as high as the plate + 10.
            spots.push_back({"plate " + n + " marker", (int)r.x1 + 3, midY, vhtest::UiArtColour(379423, 0)});
        }
    }
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        for (const Spot& s : spots) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, s.x, s.y), s.rgb, 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> shown;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    for (const Spot& s : spots) {
        const uint32_t got = vhtest::ScreenPixel(shown, s.x, s.y);
        EXPECT_TRUE(vhtest::NearRgb(got, s.rgb, 9))
            << s.what << " at " << s.x << "," << s.y << ": " << std::hex << got << " not " << s.rgb;
    }

    FrameDestroy(view);
    AtShutdown();
    screen.Stop();
    archive.TearDown();
}

}  // namespace
