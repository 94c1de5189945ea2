// The effects file reader against files written by tools/content/gen_amet.py (a
// writer of its own): the accepted files and their lookups, and a table of
// corrupt files, each refused without a read outside its bytes; the tables'
// loading through files on disk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/amet/ametread.h"
#include "engine/model/model.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

#include "engine/model/amet/ametread_test_table.inc"

// The bytes of a case in a buffer that ends right before a guard page.
struct Guarded {
    // An empty case still gets a one-byte buffer, while bytes keeps the true size of 0, so the
    // reader is told that the file is empty.
    explicit Guarded(const uint8_t* data, size_t size) : buf(size ? size : 1), bytes(size) {
        memcpy(buf.Data(), data, size);
    }
    vhtest::GuardedBuffer buf;
    size_t bytes;
};

// Names in these files are raw UTF-16 bytes, so they go through the reader's own copy function
// before being compared; a copy that fails within the 260 characters is reported here.
std::wstring FileString(const uint8_t* utf16) {
    wchar_t out[260];
    EXPECT_TRUE(ModelEffectsCopyString(utf16, out, 260));
    return out;
}

TEST(ModelEffectsRead, WrittenFilesAreAccepted) {
    for (const auto& [data, size] : {std::pair{AMET_GOOD_NAME, sizeof AMET_GOOD_NAME},
                                     std::pair{AMET_GOOD_ID, sizeof AMET_GOOD_ID}}) {
        Guarded g(data, size);
        // Starts non-null, so the null expected below proves that an accepted file clears the
        // reason instead of leaving it as it was.
        const char* why = "unset";
        EXPECT_TRUE(ModelEffectsCheck(g.buf.Data(), g.bytes, &why)) << why;
        EXPECT_EQ(why, nullptr);
    }
}

// Every corrupt file is refused; the guard page stops a read past its end.
TEST(ModelEffectsRead, CorruptFilesAreRefused) {
    for (const AmetCorruptCase& c : AMET_CORRUPT) {
        // The table's bytes are constants, so the patches go into a copy.
        std::vector<uint8_t> bytes(c.data, c.data + c.size);
        // Each patch overwrites four bytes at a byte offset, and the offset 0xFFFFFFFF marks an
        // unused slot. Nothing here checks the offset, so a new case must keep it at or below the
        // size minus 4.
        for (const auto& w : c.words)
            if (w.pos != 0xFFFFFFFFu)
                memcpy(&bytes[w.pos], &w.value, 4);
        // Guarded only after patching, so the reader gets the corrupt words and the exact size
        // together.
        Guarded g(bytes.data(), bytes.size());
        const char* why = nullptr;
        EXPECT_FALSE(ModelEffectsCheck(g.buf.Data(), g.bytes, &why)) << c.label;
        EXPECT_NE(why, nullptr) << c.label;
    }
}

TEST(ModelEffectsRead, CodesAreFoundBySearch) {
    const CModelEffects fx(AMET_GOOD_NAME);
    // The misses lie below the lowest code (0), in the gaps between codes (4 and 6), just past a
    // stored one (0x11) and at the top of the range.
    struct {
        uint32_t code;
        bool found;
    } const cases[] = {{1, true},  {2, true},  {3, true},           {5, true},  {7, true},
                       {0x10, true}, {0x00030509, true}, {0, false}, {4, false}, {6, false},
                       {0x11, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        uint32_t index = 99;
        EXPECT_EQ(fx.FindCode(c.code, &index), c.found) << c.code;
        if (c.found) {
            // The index is checked by reading the code back through it, so the test does not
            // depend on which position a code has in the file.
            EXPECT_EQ(fx.Code(index), c.code);
        }
    }
}

// Stored ops and texture flags read as graphics values: 12 -> 6, 13 -> 0;
// 0x1 | 0x4 -> 0x1 | 0x8; 0x1 | 0x2 | 0x4 -> 0.
TEST(ModelEffectsRead, LayersReadConverted) {
    const CModelEffects fx(AMET_GOOD_NAME);
    uint32_t i3 = 0, i5 = 0, i7 = 0;
    // The three lookups must succeed before anything else runs, since their indices are passed
    // straight to GetLayers.
    ASSERT_TRUE(fx.FindCode(3, &i3));
    ASSERT_TRUE(fx.FindCode(5, &i5));
    ASSERT_TRUE(fx.FindCode(7, &i7));
    // One object is reused for all the reads, so a field that GetLayers failed to rewrite would
    // show the previous effect's value.
    ModelEffectLayers l;
    fx.GetLayers(i3, &l);
    EXPECT_EQ(l.flags, 1u);
    ASSERT_EQ(l.layerCount, 1u);
    EXPECT_EQ(l.Op(0), 6u);
    EXPECT_EQ(l.TexFlags(0), 0x1u | 0x8u);
    EXPECT_EQ(l.TexType(0), (uint32_t)MODEL_EFFECT_TEX_COLOR);
    EXPECT_EQ(l.TexArray(0), -1);
    fx.GetLayers(i5, &l);
    EXPECT_EQ(l.Op(0), 0u);
    EXPECT_EQ(l.TexFlags(0), 0u);
    EXPECT_EQ(l.TexIndex(0), 1u);
    EXPECT_EQ(l.TexArray(0), -2);
    fx.GetLayers(i7, &l);
    EXPECT_EQ(l.flags, 3u);
    // Asserted rather than expected, as the checks below read layer 1.
    ASSERT_EQ(l.layerCount, 2u);
    EXPECT_EQ(l.Op(0), 3u);
    EXPECT_EQ(l.Op(1), 7u);
    EXPECT_EQ(l.TexArray(1), -3);
    // Reading twice gives the same: nothing is rewritten in place.
    fx.GetLayers(i3, &l);
    EXPECT_EQ(l.Op(0), 6u);
}

TEST(ModelEffectsRead, NameKeysAndBinaryEntries) {
    const CModelEffects fx(AMET_GOOD_NAME);
    EXPECT_FALSE(fx.IdMode());
    ASSERT_EQ(fx.KeyCount(), 2u);
    // 9 is no valid index in a file with two keys, so a lookup that reported a hit without writing
    // the index would fail the checks below.
    uint32_t barrel = 9, crate = 9, code = 0;
    EXPECT_TRUE(fx.FindKeyName(L"models\\barrel.amat", &barrel));
    EXPECT_TRUE(fx.FindKeyName(L"models\\crate.amat", &crate));
    EXPECT_EQ(barrel, 0u);
    EXPECT_EQ(crate, 1u);
    // The search folds case, the final comparison does not: callers pass
    // lower-cased keys.
    EXPECT_FALSE(fx.FindKeyName(L"Models\\Crate.amat", &crate));
    EXPECT_FALSE(fx.FindKeyName(L"models\\box.amat", &crate));
    // A key that begins with a stored name but runs on by one character must not match.
    EXPECT_FALSE(fx.FindKeyName(L"models\\crate.amat2", &crate));
    // Despite its name, code receives the position of effect code 3; GetBinary takes that position
    // together with a key's index.
    ASSERT_TRUE(fx.FindCode(3, &code));
    ModelEffectBinary b;
    fx.GetBinary(code, barrel, &b);
    EXPECT_TRUE(b.HasReplacement());
    EXPECT_EQ(FileString(b.replacementName), L"fx\\glow_barrel.amat");
    ASSERT_EQ(b.texCount, 2u);
    EXPECT_EQ(b.TexType(0), (uint32_t)MODEL_EFFECT_TEX_EFFECT);
    EXPECT_EQ(b.TexType(1), (uint32_t)MODEL_EFFECT_TEX_REPLACED);
    ASSERT_EQ(b.bindCount, 3u);
    EXPECT_STREQ(fx.ConstName(b.BindName(0)), "mdlGlowColor");
    EXPECT_EQ(b.BindType(0), (uint32_t)MODEL_EFFECT_BIND_VALUE);
    float v[4];
    fx.ConstValue(b.BindIndex(0), v);
    EXPECT_EQ(v[3], 0.5f);
    EXPECT_STREQ(fx.ConstName(b.BindName(1)), "mdlGlowAnim");
    // The three misses above were also given crate, so this is the crate's entry only if they left
    // the index at 1.
    fx.GetBinary(code, crate, &b);
    EXPECT_FALSE(b.HasReplacement());
    EXPECT_EQ(fx.TexCount(), 2u);
    EXPECT_EQ(FileString(fx.TexName(0)), L"fx\\glow.dds");
    EXPECT_EQ(fx.ColorCount(), 2u);
    EXPECT_EQ(fx.Color(0), 0xFFFF8000u);
}

TEST(ModelEffectsRead, IdKeys) {
    const CModelEffects fx(AMET_GOOD_ID);
    EXPECT_TRUE(fx.IdMode());
    uint32_t key = 9, code = 9;
    EXPECT_TRUE(fx.FindKeyId(0x2000, &key));
    EXPECT_EQ(key, 1u);
    // 0x2001 lies one above a stored id and 0xFF is another absent value, so neither may fall back
    // to a neighbouring key.
    EXPECT_FALSE(fx.FindKeyId(0x2001, &key));
    EXPECT_FALSE(fx.FindKeyId(0xFF, &key));
    ASSERT_TRUE(fx.FindCode(4, &code));
    ModelEffectBinary b;
    fx.GetBinary(code, 0, &b);
    // With id keys the replacement is given as a number, and the name pointer stays null.
    EXPECT_EQ(b.replacementId, 0x5000u);
    EXPECT_EQ(b.replacementName, nullptr);
    fx.GetBinary(code, 1, &b);
    EXPECT_FALSE(b.HasReplacement());
    EXPECT_EQ(fx.TexId(0), 0x1234u);
}

class ModelEffectsLoadTest : public testing::Test {
protected:
    // The tables and the environment belong to the whole process, so both are reset here or the
    // next test would see them. Assigning an empty value with _wputenv removes the variable.
    void TearDown() override {
        ModelEffectsClearAll();
        _wputenv(L"ArtRoot=");
    }
    std::wstring Write(const wchar_t* name, const uint8_t* data, size_t size) {
        const std::wstring path = m_dir.At(name);
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(file);
        FileHandleWrite(file, data, (unsigned)size);
        // Waits for the write to finish, with no error, before closing, so that the load that
        // follows finds the whole file.
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
        return path;
    }
    // A fixture's members are destroyed after TearDown, so the tables are cleared before this
    // folder object goes.
    vhtest::TempDir m_dir{L"vh_model_amet_test"};
};

// A path loads table 1, table 0 stays empty; with ArtRoot unset the effect
// textures come from C:\art\.
TEST_F(ModelEffectsLoadTest, PathLoadsTableOne) {
    // The machine running the test may have the variable set, which would hide the default root.
    _wputenv(L"ArtRoot=");
    const std::wstring path = Write(L"fx.amet", AMET_GOOD_NAME, sizeof AMET_GOOD_NAME);
    ModelEffectsLoad(0, path.c_str());
    EXPECT_EQ(ModelEffectsGetTable(0)->effectData, nullptr);
    const ModelEffectTable* t = ModelEffectsGetTable(1);
    ASSERT_NE(t->effectData, nullptr);
    EXPECT_EQ(t->textures.size(), 2u);
    EXPECT_EQ(t->colors.size(), 2u);
    EXPECT_STREQ(ModelEffectsGetArtRoot(), L"C:\\art\\");
    wchar_t tex[300];
    ASSERT_TRUE(ModelEffectsGetTexturePath(CModelEffects(t->effectData), 0, tex, 300));
    EXPECT_STREQ(tex, L"C:\\art\\fx\\glow.dds");
    // A root without its separator gets one.
    _wputenv(L"ArtRoot=D:\\content");
    ModelEffectsLoad(0, path.c_str());
    // The effect data is fetched again, as the second load may have replaced what the earlier
    // pointer led to.
    ASSERT_TRUE(ModelEffectsGetTexturePath(CModelEffects(ModelEffectsGetTable(1)->effectData), 1, tex, 300));
    EXPECT_STREQ(tex, L"D:\\content\\fx\\ring.dds");
}

// A refused file and a missing one leave their table empty after the line.
TEST_F(ModelEffectsLoadTest, RefusedFileLeavesTableEmpty) {
    // Keeps only the first 12 bytes of a good file and zeroes the word at offset 8, which makes a
    // file that opens but is refused.
    std::vector<uint8_t> bytes(AMET_GOOD_NAME, AMET_GOOD_NAME + 12);
    const uint32_t zero = 0;
    memcpy(&bytes[8], &zero, 4);
    const std::wstring path = Write(L"short.amet", bytes.data(), bytes.size());
    // Capturing starts before the first load, so the lines of both failed loads are counted.
    vhtest::LogCapture log;
    ModelEffectsLoad(0, path.c_str());
    const ModelEffectTable* t = ModelEffectsGetTable(1);
    EXPECT_EQ(t->effectData, nullptr);
    EXPECT_TRUE(t->bytes.empty());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ModelEffectsInitialize() failed on file '" + path + L"'"), 1u);
    ModelEffectsLoad(0, m_dir.At(L"missing.amet").c_str());
    EXPECT_EQ(ModelEffectsGetTable(1)->effectData, nullptr);
    // Counted by the start of the line without a path, so the refused file and the missing one add
    // up to 2.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ModelEffectsInitialize() failed on file '"), 2u);
}

}  // namespace
