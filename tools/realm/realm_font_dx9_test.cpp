// The login button's text in the realm's font, through the client's own font
// set-up and the real Direct3D 9 back end: the realm's font file stored in an
// archive under its id, the frame system's fonts and text styles defined
// from the client's font rows and styles as the UI defines them at start-up,
// "Log In" laid out in a frame of the login button's text style, and the
// screen under the window read after the present. The ink must be where
// FreeType (Pillow, font_reference.py) draws the same text in the same face
// and size, glyph by glyph; the built-in glyphs in its place fail the check.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "game/const/const.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

#include "font_reference.inc"

#ifndef VH_REALM_CONTENT
#error "VH_REALM_CONTENT names the folder make_content.py wrote"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t W = CtlScreen::W, H = CtlScreen::H;
constexpr uint32_t CLEAR = 0xff203048;
// The login button's text style.
constexpr uint32_t LOGIN_STYLE = 1;
// The text's frame, in frame units (one a pixel, y up).
constexpr float FRAME_X = 100, FRAME_Y = 80, FRAME_W = 120, FRAME_H = 40;
constexpr uint32_t TEXT_LAYER = 6;

int TextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & (1u << TEXT_LAYER))
            FrameAddText(hdr->frameId, LOGIN_TEXT, -1, {0, 0, paint->clientWidth, paint->clientHeight}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, {0}, nullptr, nullptr, TEXT_LAYER);
    }
    return FrameDefProc(hdr, param, out);
}

// The client's font rows and text styles defined in the frame system as the
// UI does when it starts; withFiles false defines every row without its
// files (the built-in glyphs at the row's height).
void DefineFontsAndStyles(bool withFiles) {
    const ConstFontRange* charRanges = ConstFontGetCharRanges();
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        FrameFontRange ranges[CONST_FONT_FILES] = {};
        const uint32_t files = withFiles ? row->fileCount : 0;
        for (uint32_t f = 0; f < files; ++f)
            ranges[f] = {charRanges[row->ranges[f]].first, charRanges[row->ranges[f]].end};
        FrameDefineFont(row->fontSet, row->scale, row->fontIndex, row->flags, FrameDims{row->width, row->height},
                        files, row->files, ranges);
    }
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyleRow* row = ConstTxtStyleGet(i);
        FrameDefineTextStyle(i, row->fontIndex, row->renderFlags, GrColor{row->color}, row->tagName);
    }
}

// The row of the font the login style draws with (font set 0, step 0).
const ConstFontRow* LoginFontRow() {
    const uint32_t font = (uint32_t)ConstTxtStyleGet(LOGIN_STYLE)->fontIndex;
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        if (row->fontSet == 0 && row->scale == 0 && row->fontIndex == font)
            return row;
    }
    return nullptr;
}

// The bytes of a realm file, found by its id in content.json.
std::vector<uint8_t> RealmFile(uint32_t fileId) {
    std::ifstream json(std::string(VH_REALM_CONTENT) + "/content.json");
    const std::string key = "{\"id\": " + std::to_string(fileId) + ",";
    std::string line;
    while (std::getline(json, line)) {
        if (line.find(key) == std::string::npos)
            continue;
        const size_t at = line.find("\"path\": \"") + 9;
        std::ifstream in(std::string(VH_REALM_CONTENT) + "/" + line.substr(at, line.find('"', at) - at),
                         std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

// Columns [first, end) of one glyph's ink.
struct Run {
    int first, end;
};
std::vector<Run> InkRuns(const std::vector<bool>& columns) {
    std::vector<Run> runs;
    for (int x = 0; x < (int)columns.size(); ++x) {
        if (!columns[(size_t)x])
            continue;
        if (runs.empty() || runs.back().end != x)
            runs.push_back({x, x});
        runs.back().end = x + 1;
    }
    return runs;
}

// The picture's text against FreeType's: the number of faults, the first
// ones described in text. A pixel is ink when it is at least half way from
// the clear colour to the style's white. Checks: no ink outside the text's
// frame; the ink's top row where the font's cell puts the tallest glyph;
// one run of ink columns per glyph; and glyph by glyph, aligned at its
// first column, every pixel FreeType covers three quarters or more has ink
// within a pixel, and every ink pixel lies within a pixel of FreeType's
// coverage.
size_t TextFaults(const std::vector<uint32_t>& picture, std::string* text) {
    std::ostringstream out;
    size_t faults = 0;
    auto fault = [&](const std::string& what) {
        if (faults++ < 6)
            out << what << "\n";
    };
    if (picture.size() != (size_t)W * H) {
        *text = "no picture";
        return 1;
    }
    const int clearLevel = (int)(CLEAR >> 8 & 0xff);
    auto level = [&](int x, int y) { return (int)(picture[(size_t)y * W + (size_t)x] >> 8 & 0xff); };
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < (int)W && y < (int)H && level(x, y) >= clearLevel + (255 - clearLevel) / 2;
    };
    // The frame's rectangle in picture rows (top row first).
    const int fx0 = (int)FRAME_X, fx1 = (int)(FRAME_X + FRAME_W);
    const int fy0 = (int)H - (int)(FRAME_Y + FRAME_H), fy1 = (int)H - (int)FRAME_Y;
    int top = (int)H;
    std::vector<bool> columns(W, false);
    for (int y = 0; y < (int)H; ++y) {
        for (int x = 0; x < (int)W; ++x) {
            const bool inside = x >= fx0 && x < fx1 && y >= fy0 && y < fy1;
            if (!inside && std::abs(level(x, y) - clearLevel) > 24) {
                fault("a pixel outside the text's frame at " + std::to_string(x) + ", " + std::to_string(y));
                continue;
            }
            if (inside && ink(x, y)) {
                columns[(size_t)x] = true;
                top = std::min(top, y);
            }
        }
    }
    // FreeType's runs and top row; the font's cell holds the baseline at
    // the font's ascent, centred (font_reference.py).
    std::vector<bool> refColumns(LOGIN_TEXT_W, false);
    int refTop = (int)LOGIN_TEXT_H;
    for (int y = 0; y < (int)LOGIN_TEXT_H; ++y) {
        for (int x = 0; x < (int)LOGIN_TEXT_W; ++x) {
            if (LOGIN_TEXT_COVERAGE[y][x] >= 128) {
                refColumns[(size_t)x] = true;
                refTop = std::min(refTop, y);
            }
        }
    }
    const std::vector<Run> runs = InkRuns(columns), refRuns = InkRuns(refColumns);
    if (runs.empty()) {
        *text = "no ink";
        return faults + 1;
    }
    const int wantTop = fy0 + (int)LOGIN_CELL_BASELINE - ((int)LOGIN_TEXT_BASELINE - refTop);
    if (std::abs(top - wantTop) > 1)
        fault("the text's top row is " + std::to_string(top) + ", FreeType's " + std::to_string(wantTop));
    if (runs.front().first < fx0 || runs.front().first > fx0 + 3)
        fault("the text starts at column " + std::to_string(runs.front().first));
    if (runs.size() != refRuns.size()) {
        fault(std::to_string(runs.size()) + " glyphs, FreeType " + std::to_string(refRuns.size()));
        *text = out.str();
        return faults;
    }
    auto refAt = [](int x, int y) {
        return x >= 0 && y >= 0 && x < (int)LOGIN_TEXT_W && y < (int)LOGIN_TEXT_H ? LOGIN_TEXT_COVERAGE[y][x] : 0;
    };
    for (size_t g = 0; g < runs.size(); ++g) {
        const std::string glyph = "glyph " + std::to_string(g) + ": ";
        const int dx = runs[g].first - refRuns[g].first, dy = top - refTop;
        if (std::abs((runs[g].end - runs[g].first) - (refRuns[g].end - refRuns[g].first)) > 1)
            fault(glyph + std::to_string(runs[g].end - runs[g].first) + " columns, FreeType " +
                  std::to_string(refRuns[g].end - refRuns[g].first));
        for (int y = 0; y < (int)LOGIN_TEXT_H; ++y) {
            for (int x = refRuns[g].first; x < refRuns[g].end; ++x) {
                if (LOGIN_TEXT_COVERAGE[y][x] < 192)
                    continue;
                bool near = false;
                for (int ny = -1; ny <= 1 && !near; ++ny)
                    for (int nx = -1; nx <= 1 && !near; ++nx)
                        near = ink(x + dx + nx, y + dy + ny);
                if (!near)
                    fault(glyph + "no ink at " + std::to_string(x + dx) + ", " + std::to_string(y + dy));
            }
        }
        for (int y = fy0; y < fy1; ++y) {
            for (int x = runs[g].first; x < runs[g].end; ++x) {
                if (!ink(x, y))
                    continue;
                int cover = 0;
                for (int ny = -1; ny <= 1; ++ny)
                    for (int nx = -1; nx <= 1; ++nx)
                        cover = std::max(cover, (int)refAt(x - dx + nx, y - dy + ny));
                if (cover < 64)
                    fault(glyph + "ink at " + std::to_string(x) + ", " + std::to_string(y) +
                          " where FreeType has none");
            }
        }
    }
    *text = out.str();
    return faults;
}

class RealmFontDx9Test : public testing::Test {
protected:
    void SetUp() override {
        m_archive.SetUp();
        const ConstFontRow* row = LoginFontRow();
        ASSERT_TRUE(row);
        ASSERT_GT(row->fileCount, 0u) << "the login font names no file";
        // The files of the login font: the realm's bytes under their ids.
        for (uint32_t f = 0; f < row->fileCount; ++f) {
            const uint32_t fileId = ExtractArchiveFileId(row->files[f], nullptr);
            const std::vector<uint8_t> bytes = RealmFile(fileId);
            ASSERT_FALSE(bytes.empty()) << "font file " << fileId << " is not in the realm";
            HFile file = ArchiveOpenFile(nullptr, fileId, 0, FILE_OPEN_WRITE);
            ASSERT_TRUE(file) << fileId;
            EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
            HandleClose(file);
        }
        EXPECT_EQ(row->height, LOGIN_CELL_HEIGHT);
        EXPECT_EQ(row->width, LOGIN_TEXT_SIZE) << "the row's size is FreeType's pixel size";
    }
    void TearDown() override { m_archive.TearDown(); }

    // The text's frame on a started screen.
    static void ShowText() {
        const uint32_t frame = FrameCreate(0, 0, 1, TextProc, nullptr, nullptr);
        FrameSetRect(frame, {FRAME_X, FRAME_Y}, {FRAME_W, FRAME_H});
        FrameSetTextStyle(frame, (int32_t)LOGIN_STYLE);
    }

    vhtest::DefaultArchiveEnvironment m_archive{L"vh_realm_font"};
};

TEST_F(RealmFontDx9Test, LoginTextShowsInTheRealmsFont) {
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(false));
    DefineFontsAndStyles(true);
    ShowText();
    vhtest::ExpectInTargetAndOnScreen(
        GrDeviceGetWindow(screen.device), W, H, [&] { return screen.Draw(CLEAR, true); }, TextFaults);
    screen.Stop();
}

// The same text in the built-in glyphs at the row's height is not FreeType's.
TEST_F(RealmFontDx9Test, TheBuiltInGlyphsFailTheCheck) {
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(false));
    DefineFontsAndStyles(false);
    ShowText();
    std::string text;
    const std::vector<uint32_t> target = screen.Draw(CLEAR, true);
    EXPECT_GT(TextFaults(target, &text), 0u);
    size_t ink = 0;
    for (uint32_t p : target)
        ink += (p >> 8 & 0xff) > 0xc0 ? 1 : 0;
    EXPECT_GT(ink, 20u) << "the built-in glyphs drew the text";
    screen.Stop();
}

}  // namespace
