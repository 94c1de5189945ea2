#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "base/rtl/file.h"
#include "game/const/const.h"
#include "game/const/constaccount.h"
#include "game/const/constdata.h"
#include "game/const/constmanifest.h"
#include "game/const/constskill.h"
#include "game/const/consttest.h"

namespace {

int s_codePageClass;
int s_language;

// The archive file id a table's path names (the archive's path form: id =
// first + second × 0xFF00 − 0xFF00FF, both characters from 0x100, then an
// optional stream character), 0 for an empty or other path. Read here rather
// than through the file layer, whose host build names files by path only.
uint32_t PathFileId(const wchar_t* path) {
    if (!path[0] || !path[1] || path[0] < 0x100 || path[1] < 0x100)
        return 0;
    if (path[2] && (path[2] < 0x100 || path[3]))
        return 0;
    return (uint32_t)path[0] + (uint32_t)path[1] * 0xFF00 - 0xFF00FF;
}
const ConstTestHooks LOCALE = {nullptr, []() { return s_codePageClass; },
                               []() { return s_language; }, nullptr, nullptr};

using ConstTextSetTest = ConstTextTest;

// The variant of each code page class and language: only a language that
// the code page can show gets its own.
TEST_F(ConstTextSetTest, EmbeddedTextVariants) {
    const struct {
        int codePageClass, language;
        uint32_t variant;
    } cases[] = {
        {1, 2, 2}, {6, 2, 0},  {1, 1, 0}, {1, 0, 0}, {1, 3, 3}, {1, 4, 4},  {1, 5, 5},
        {1, 9, 0}, {2, 1, 1},  {2, 2, 0}, {3, 6, 6}, {3, 7, 0}, {4, 7, 7},  {4, 6, 0},
        {5, 8, 8}, {5, 1, 0},  {6, 9, 9}, {6, 10, 0}, {7, 10, 10}, {7, 9, 0}, {0, 2, 0},
        {0, 1, 0}, {8, 10, 0}, {-1, 2, 0},
    };
    ConstSetTestHooks(&LOCALE);
    // Text 4 differs in every chosen variant, so each case shows its choice.
    std::set<std::string> distinct;
    for (uint32_t v = 0; v < 11; ++v)
        distinct.insert(s_textEmb[4][v]);
    ASSERT_EQ(distinct.size(), 11u);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.codePageClass << " language " << c.language);
        s_codePageClass = c.codePageClass;
        s_language = c.language;
        EXPECT_EQ(IConstTxtEmbVariant(c.codePageClass, c.language), c.variant);
        EXPECT_STREQ(ConstTxtEmbGetText(4), s_textEmb[4][c.variant]);
    }
    // Variant 11 is never chosen.
    for (int cls = -1; cls <= 8; ++cls) {
        for (int language = -1; language <= 12; ++language)
            EXPECT_NE(IConstTxtEmbVariant(cls, language), 11u);
    }
}

TEST_F(ConstTextSetTest, EnglishEmbeddedTexts) {
    s_codePageClass = 1;
    s_language = 0;
    ConstSetTestHooks(&LOCALE);
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {
        {1, "Downloading %uKB (%uKB/sec)"},
        {27, "Varnholt"},
        {28, "Choose the folder to install Varnholt in."},
        {33, "OK"},
        {41, "Varnholt has been uninstalled."},
        {42, "&Send report to Brennick"},
        {50, "Cancel send:%u"},
        {51, "Sho&w details >>"},
        {52, "Varnholt"},
        {56, "Varnholt"},
        {57, "Your graphics adapter may not run Varnholt well. Do you want to go on?"},
        {59, "Varnholt could not start the graphics device in any display mode."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ConstTxtEmbGetText(c.id), c.text) << c.id;
    EXPECT_EQ(std::strncmp(ConstTxtEmbGetText(8), "Unable To Connect\n\n", 19), 0);
    EXPECT_ASSERTS(ConstTxtEmbGetText(CONST_EMBEDDED_TEXTS), "textEmb < TEXTEMBS");
    // Every text has all its variants.
    for (uint32_t i = 0; i < CONST_EMBEDDED_TEXTS; ++i) {
        for (uint32_t v = 0; v < CONST_TEXT_EMB_VARIANTS; ++v)
            EXPECT_TRUE(s_textEmb[i][v]) << i << " " << v;
    }
}

TEST(ConstTextSets, StringFilesAndEncipheredStrings) {
    std::set<std::wstring> paths;
    for (uint32_t set = 0; set < CONST_TEXT_SETS; ++set) {
        const wchar_t* const* files = ConstTextGetFileIds(set);
        for (uint32_t f = 0; f < CONST_TEXT_FILES; ++f) {
            ASSERT_EQ(std::wcslen(files[f]), 2u) << set << " " << f;
            EXPECT_GE(files[f][0], 0x100);
            EXPECT_GE(files[f][1], 0x100);
            paths.insert(files[f]);
        }
    }
    EXPECT_EQ(paths.size(), CONST_TEXT_SETS * CONST_TEXT_FILES);
    EXPECT_ASSERTS(ConstTextGetFileIds(CONST_TEXT_SETS), "index < arrsize(s_fileId)");

    const uint32_t* bits = ConstTextGetEncryptedBits();
    uint32_t set = 0;
    for (uint32_t id = 0; id < CONST_TEXT_STRING_COUNT; ++id) {
        const bool enciphered = (bits[id / 32] >> (id % 32)) & 1;
        set += enciphered;
        EXPECT_EQ(enciphered, id >= 98000 && id < 98256) << id;
    }
    EXPECT_EQ(set, 256u);
}

TEST(ConstTextStyles, TheStyleTable) {
    const struct {
        int32_t font;
        uint32_t flags;
        uint32_t color;
        const wchar_t* name;
    } styles[CONST_TEXT_STYLES] = {
        {0, 0, 0xFFF0F0F0, L"Body"},       {1, 0, 0xFFFFFFFF, L"Emphasis"},
        {0, 0, 0xFFB4B4B4, L"Deemphasis"}, {0, 66, 0xFFFFEAB8, nullptr},
        {0, 66, 0xFFA0A0A0, nullptr},      {0, 66, 0xFFFFF5DF, nullptr},
        {2, 64, 0xFFFFF1D7, nullptr},      {3, 64, 0xFFFFF5DF, L"Header1"},
        {4, 64, 0xFFFFEAB8, L"Header2"},   {6, 16, 0xFFEBD7A0, L"BannerSub"},
        {7, 16, 0xFFFFEBB4, nullptr},      {5, 64, 0xFFF0F0F0, nullptr},
        {0, 0, 0xFF0F0F0F, nullptr},       {3, 0, 0xFF000A20, nullptr},
        {4, 0, 0xFF001547, nullptr},
    };
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        SCOPED_TRACE(i);
        const ConstTxtStyleRow* row = ConstTxtStyleGet(i);
        EXPECT_EQ(s_textStyle[i].style, i);
        EXPECT_EQ(row->fontIndex, styles[i].font);
        EXPECT_EQ(row->renderFlags, styles[i].flags);
        EXPECT_EQ(row->color, styles[i].color);
        if (styles[i].name) {
            ASSERT_TRUE(row->tagName);
            EXPECT_STREQ(row->tagName, styles[i].name);
        } else {
            EXPECT_FALSE(row->tagName);
        }
    }
    EXPECT_ASSERTS(ConstTxtStyleGet(CONST_TEXT_STYLES), "index < arrsize(s_textStyle)");
}

TEST(ConstTextStyles, FontRowsAndRanges) {
    const ConstFontRange ranges[CONST_FONT_FILES] = {
        {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266B},
        {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
        {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
    };
    const ConstFontRange* got = ConstFontGetCharRanges();
    for (uint32_t r = 0; r < CONST_FONT_FILES; ++r) {
        EXPECT_EQ(got[r].first, ranges[r].first) << r;
        EXPECT_EQ(got[r].end, ranges[r].end) << r;
    }
    std::set<uint32_t> groups;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> places;
    uint32_t low = 1000, high = 0;
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        SCOPED_TRACE(i);
        const ConstFontRow* row = ConstFontGet(i);
        const ConstFontData& data = s_font[i];
        groups.insert(row->fontSet);
        places.insert({row->fontSet, row->scale, row->fontIndex});
        EXPECT_LE(row->scale, 2u);
        EXPECT_LE(row->fontIndex, 7u);
        EXPECT_EQ(row->height, data.height);
        low = std::min(low, row->height);
        high = std::max(high, row->height);
        // The present files, in range order, each with its range.
        uint32_t present = 0;
        for (uint32_t f = 0; f < CONST_FONT_FILES; ++f) {
            if (!data.files[f][0])
                continue;
            ASSERT_LT(present, row->fileCount);
            EXPECT_EQ(row->files[present], data.files[f]);
            EXPECT_EQ(row->ranges[present], f);
            ++present;
        }
        EXPECT_EQ(row->fileCount, present);
    }
    EXPECT_EQ(groups.size(), 5u);
    EXPECT_EQ(places.size(), CONST_FONTS);
    EXPECT_EQ(low, 12u);
    EXPECT_EQ(high, 60u);
    EXPECT_ASSERTS(ConstFontGet(CONST_FONTS), "index < arrsize(s_font)");
}

// The font files of the UI: every row of the Western set (English's, and
// the set of every language without one of its own) names a file for each
// Latin range and for Greek and Cyrillic, the other sets the same files or
// none, the ranges without glyphs of the project's faces (symbols, Hangul,
// the CJK ones) none; rows of the same face and height share their files,
// and no font file id is an id of other content the tables name.
TEST(ConstTextStyles, FontRowsNameTheirFilesAndNoOtherContentsIds) {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, uint32_t> fileOf;  // face, range -> id
    std::set<uint32_t> fontIds;
    std::set<uint32_t> westernRows;
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        SCOPED_TRACE(i);
        const ConstFontData& data = s_font[i];
        const ConstFontRow* row = ConstFontGet(i);
        if (row->fontSet == 0)
            westernRows.insert(row->scale * 8 + row->fontIndex);
        for (uint32_t f = 0; f < CONST_FONT_FILES; ++f) {
            const uint32_t id = PathFileId(data.files[f]);
            if (f < 4) {
                ASSERT_NE(id, 0u) << "range " << f;
            } else {
                EXPECT_EQ(id, 0u) << "range " << f;
            }
            if (!id)
                continue;
            const auto key = std::make_tuple(data.height, data.size, data.flags, f);
            const auto known = fileOf.emplace(key, id);
            EXPECT_EQ(known.first->second, id) << "one face and height, one file";
            fontIds.insert(id);
        }
    }
    EXPECT_EQ(westernRows.size(), 24u);
    // One file per distinct face and range; no id serves two of them.
    EXPECT_EQ(fontIds.size(), fileOf.size());

    std::set<uint32_t> others;
    for (uint32_t set = 0; set < CONST_TEXT_SETS; ++set) {
        const wchar_t* const* files = ConstTextGetFileIds(set);
        for (uint32_t f = 0; f < CONST_TEXT_FILES; ++f)
            others.insert(PathFileId(files[f]));
    }
    for (uint32_t m = 0; m < CONST_MANIFESTS; ++m) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        others.insert(ids, ids + count);
    }
    others.insert(ConstBuildGetNumber());
    for (uint32_t r = 0; r < CONST_STORE_ROWS; ++r) {
        const StoreData* store = ConstStoreGet(r);
        others.insert({store->imageFile, store->frameFile, store->iconFile});
    }
    for (uint32_t t = 0; t < CONST_EULA_TERRITORIES; ++t) {
        const EulaData* eula = ConstEulaGet(t);
        for (uint32_t l = 0; l < eula->count && l < CONST_EULA_LANGUAGES; ++l)
            others.insert(PathFileId(eula->files[l]));
    }
    for (uint32_t s = 0; s < CONST_SKILLS; ++s) {
        const SkillData* skill = ConstSkillGet(s);
        others.insert({skill->icon, skill->iconAlt});
    }
    for (uint32_t id : fontIds)
        EXPECT_EQ(others.count(id), 0u) << id << " is also the id of other content";
}

}  // namespace
