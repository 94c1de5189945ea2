#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/profile.h"
#include "engine/sound/sndtestenv.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

using sndtest::SoundEnv;

// Archive file ids name files of the default archive.
const auto* const s_archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_sound_archive"));

class SndCategoryTest : public SoundEnv {
public:
    // A category file of the given sections: (section, key, value).
    std::wstring WriteFile(const wchar_t* name,
                           const std::vector<std::vector<std::wstring>>& entries) {
        HProfile profile = ProfileCreate();
        for (const auto& e : entries)
            ProfileSetString(profile, e[0].c_str(), e[1].c_str(), e[2].c_str(), 0);
        const std::wstring path = dir.At(name);
        EXPECT_TRUE(ProfileSave(profile, path.c_str()));
        HandleClose(profile);
        return path;
    }
    static SndCategory* Named(const char* name) { return SndCategoryGet(SndNameKey(name)); }

    vhtest::TempDir dir{L"vh_sndcategory_test"};
};

// The generated file as its generator says the client must hold it
// (categories.txt, keys computed by the generator apart from the client);
// the section of eight characters is skipped with its log line.
TEST_F(SndCategoryTest, TheGeneratedFileLoads) {
    ISndReset();
    vhtest::LogCapture log;
    ASSERT_TRUE(SndLoadCategories(sndtest::Wide(sndtest::ContentPath("categories.ini")).c_str()));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Sound: Category name 'ambience' is longer than seven characters"),
              1u);
    const std::vector<uint8_t> expect = sndtest::ReadFile(sndtest::ContentPath("categories.txt"));
    std::istringstream lines(std::string(expect.begin(), expect.end()));
    std::string name;
    unsigned loaded = 0;
    bool sevenCharacters = false;
    while (lines >> name) {
        std::string keyText;
        int32_t values[8];
        lines >> keyText;
        for (int32_t& v : values)
            lines >> v;
        const uint32_t key = (uint32_t)std::stoul(keyText, nullptr, 16);
        SCOPED_TRACE(name);
        EXPECT_EQ(SndNameKey(name.c_str()), key);
        SndCategory* c = SndCategoryFind(key);
        ASSERT_EQ(c->key, key);
        EXPECT_STREQ(c->GetName(), name.c_str());
        const int32_t got[8] = {c->volume, c->effects, c->minSounds, c->maxSounds,
                                c->soundType, c->mode3d, c->solo, c->mute};
        EXPECT_EQ(std::vector<int32_t>(got, got + 8), std::vector<int32_t>(values, values + 8));
        EXPECT_EQ(c->GetLimit(), c->maxSounds);
        sevenCharacters |= name.size() == 7;
        ++loaded;
    }
    EXPECT_GE(loaded, 3u);
    EXPECT_TRUE(sevenCharacters);
    EXPECT_EQ(SndGetDefaultCategory()->key, 0xD2FA8D3Fu);
    EXPECT_EQ(SndGetMusicCategory()->key, 0x300A2B5Bu);
    EXPECT_STREQ(SndGetDefaultCategory()->GetName(), "default");
    EXPECT_STREQ(SndGetMusicCategory()->GetName(), "music");
    // The skipped section made no category: its key finds the default one.
    EXPECT_EQ(SndCategoryFind(SndNameKey("ambienc")), SndGetDefaultCategory());
}

TEST_F(SndCategoryTest, AKeyTheFileLacksResolvesToTheDefaultCategory) {
    SndCategory* fallback = SndCategoryFind(SndNameKey("nosuch"));
    EXPECT_EQ(fallback, SndGetDefaultCategory());
    EXPECT_EQ(fallback->GetLimit(), 8);
    // A sound naming it plays in the default category.
    HSound sound = Play(L"step", SND_TYPE_EFFECT, nullptr, "nosuch");
    ASSERT_TRUE(SndIsPlaying(sound));
    EXPECT_EQ(Instance(sound)->m_category, SndGetDefaultCategory());
    EXPECT_EQ(SndGetDefaultCategory()->GetNumPlaying(), 1);
    HandleClose(sound);
}

// The limit moves to round(min + (max - min) x load) only when that differs
// from it by more than 1.
TEST_F(SndCategoryTest, LimitsBreatheWithTheLoad) {
    SndCategory* c = Named("footstp");
    ASSERT_EQ(c->minSounds, 4);
    ASSERT_EQ(c->maxSounds, 8);
    ASSERT_EQ(c->GetLimit(), 8);
    ISndSetLoadFactor(0.5f);
    SndCategoriesUpdateLimits();
    EXPECT_EQ(c->GetLimit(), 6);
    c->limit = 5;
    SndCategoriesUpdateLimits();
    EXPECT_EQ(c->GetLimit(), 5);
    c->limit = 8;
    ISndSetLoadFactor(0.0f);
    SndCategoriesUpdateLimits();
    EXPECT_EQ(c->GetLimit(), 4);
    ISndSetLoadFactor(1.0f);
    SndCategoriesUpdateLimits();
    EXPECT_EQ(c->GetLimit(), 8);
    // A muted category plays nothing.
    c->mute = 1;
    SndCategoriesUpdateLimits();
    EXPECT_EQ(c->GetLimit(), 0);
}

TEST_F(SndCategoryTest, OneSoloCategorySilencesTheOthers) {
    ISndReset();
    const std::wstring path = WriteFile(L"solo.ini", {{L"default", L"MaxSounds", L"8"},
                                                     {L"ui", L"MaxSounds", L"3"},
                                                     {L"ui", L"Solo", L"1"},
                                                     {L"voice", L"MaxSounds", L"5"}});
    ASSERT_TRUE(SndLoadCategories(path.c_str()));
    EXPECT_EQ(Named("ui")->GetLimit(), 3);
    EXPECT_EQ(Named("voice")->GetLimit(), 0);
    // The default category came before the solo one in the file; the next
    // update closes it too.
    SndCategoriesUpdateLimits();
    EXPECT_EQ(SndGetDefaultCategory()->GetLimit(), 0);
    EXPECT_EQ(Named("voice")->GetLimit(), 0);
    EXPECT_EQ(Named("ui")->GetLimit(), 3);
}

// Values outside what the sound system can use take the key's default with a
// log line; nothing asserts.
TEST_F(SndCategoryTest, BadValuesFallBackToTheDefaults) {
    ISndReset();
    const std::wstring path = WriteFile(L"bad.ini", {{L"default", L"SoundType", L"9"},
                                                    {L"default", L"3DMode", L"-1"},
                                                    {L"default", L"MinSounds", L"-3"},
                                                    {L"default", L"MaxSounds", L"6"},
                                                    {L"ui", L"MaxSounds", L"many"}});
    vhtest::LogCapture log;
    ASSERT_TRUE(SndLoadCategories(path.c_str()));
    SndCategory* c = SndGetDefaultCategory();
    EXPECT_EQ(c->soundType, 0);
    EXPECT_EQ(c->mode3d, 0);
    EXPECT_EQ(c->minSounds, 4);
    EXPECT_EQ(c->maxSounds, 6);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Category 'default' has SoundType 9"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Category 'default' has 3DMode -1"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Category 'default' has MinSounds -3"), 1u);
    EXPECT_EQ(Named("ui")->maxSounds, 8);
}

// Without a category file every category is made on first use with the
// limits 4 / 8 / 12.
TEST_F(SndCategoryTest, AMissingFileLogsAndLaterCategoriesGetFourEightTwelve) {
    ISndReset();
    wchar_t path[3];
    ASSERT_TRUE(FileIdToPath(175192, path));
    vhtest::LogCapture log;
    EXPECT_FALSE(SndLoadCategories(path));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Sound: Failed to load category init file 0x02ac58"), 1u);
    for (const char* name : {"default", "weather", "xyz"}) {
        SndCategory* c = Named(name);
        EXPECT_EQ(c->minSounds, 4) << name;
        EXPECT_EQ(c->GetLimit(), 8) << name;
        EXPECT_EQ(c->maxSounds, 12) << name;
    }
    // A missing disk file is named as it is; an empty path logs nothing.
    const std::wstring missing = dir.At(L"none.ini");
    EXPECT_FALSE(SndLoadCategories(missing.c_str()));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        (L"Sound: Failed to load category init file " + missing).c_str()),
              1u);
    const size_t lines = log.Lines().size();
    EXPECT_FALSE(SndLoadCategories(L""));
    EXPECT_EQ(log.Lines().size(), lines);
    EXPECT_EQ(Named("another")->maxSounds, 12);
}

}  // namespace
