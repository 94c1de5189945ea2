#include "game/ui/uiscreenshot.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

uint32_t Pick(const std::vector<std::wstring>& names) {
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& name : names)
        pointers.push_back(name.c_str());
    return UiScreenshotPickNumber(pointers.data(), (unsigned)pointers.size());
}

std::vector<std::wstring> Numbered(uint32_t first, uint32_t last) {
    std::vector<std::wstring> names;
    for (uint32_t n = first; n <= last; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vh%03u.jpg", (unsigned)n);
        names.push_back(name);
    }
    return names;
}

struct PickCase {
    const char* name;
    std::vector<std::wstring> files;
    uint32_t number;
};

TEST(UiScreenshotTest, PicksTheNextNumber) {
    std::vector<std::wstring> full = Numbered(1, 999);
    std::vector<std::wstring> allBut500 = Numbered(1, 499);
    for (const std::wstring& name : Numbered(501, 999))
        allBut500.push_back(name);
    const PickCase cases[] = {
        {"empty folder", {}, 1},
        {"only 005", {L"vh005.jpg"}, 6},
        {"998 and 999: the smallest free", {L"vh998.jpg", L"vh999.jpg"}, 1},
        {"999 with 001 taken", {L"vh001.jpg", L"vh999.jpg"}, 2},
        {"bmp files count", {L"vh041.bmp", L"vh007.jpg"}, 42},
        {"full paths", {L"C:\\x.y\\Screens\\vh012.jpg"}, 13},
        {"all taken", full, 0},
        {"one gap", allBut500, 500},
        {"names of other shapes are ignored",
         {L"vhabc.jpg", L"vh.jpg", L"v.jpg", L"", L".", L"vh12.jpg", L"vh-01.jpg", L"vh 9x.jpg"}, 1},
        {"the number before the extension", {L"vh12.jpg"}, 1},
        {"no extension", {L"vh321"}, 322},
        {"only the three characters before the extension count", {L"vh1234.jpg", L"vh004.jpg"}, 235},
        {"numbers from the last three characters", {L"vhx17.jpg"}, 1},
        {"000 does not count as a screenshot number", {L"vh000.jpg"}, 1},
        {"upper case", {L"VH100.JPG"}, 101},
        {"a long digit run does not overflow", {L"vh99999999999999999999.jpg", L"vh001.jpg"}, 2},
    };
    for (const PickCase& c : cases)
        EXPECT_EQ(Pick(c.files), c.number) << c.name;
}

std::wstring s_userData;
void FakeUserData(wchar_t* path, unsigned chars) {
    StrCopy(path, s_userData.c_str(), chars);
}
const UiScreenshotTestHooks HOOKS = {FakeUserData};

void Touch(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(f);
    fclose(f);
}

class UiScreenshotPathTest : public ::testing::Test {
protected:
    void SetUp() override { UiScreenshotSetTestHooks(&HOOKS); }
    void TearDown() override { UiScreenshotSetTestHooks(nullptr); }
    vhtest::TempDir m_dir{L"vh_uiscreenshot_test"};
};

TEST_F(UiScreenshotPathTest, CreatesTheFolderWithItsParents) {
    s_userData = m_dir.At(L"a\\b");
    wchar_t path[260];
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"a\\b\\Screens\\vh001.jpg"));
    EXPECT_FALSE(PathIsFile(path));
    // A trailing separator on the data folder is fine.
    s_userData = m_dir.At(L"a\\b\\");
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"a\\b\\Screens\\vh001.jpg"));
}

TEST_F(UiScreenshotPathTest, NamesFollowTheFilesPresent) {
    s_userData = m_dir.Path();
    wchar_t path[260];
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));  // creates the folder
    Touch(m_dir.At(L"Screens\\vh005.jpg"));
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"Screens\\vh006.jpg"));

    PathDeleteFile(m_dir.At(L"Screens\\vh005.jpg").c_str());
    Touch(m_dir.At(L"Screens\\vh998.jpg"));
    Touch(m_dir.At(L"Screens\\vh999.bmp"));
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"Screens\\vh001.jpg"));
}

TEST_F(UiScreenshotPathTest, FullFolderFailsWithoutNamingAFile) {
    s_userData = m_dir.Path();
    wchar_t path[260] = L"untouched";
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    for (const std::wstring& name : Numbered(1, 999))
        Touch(m_dir.At(L"Screens\\" + name));
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
}

TEST_F(UiScreenshotPathTest, FolderThatCannotBeMadeFails) {
    // A file stands where the folder should be.
    s_userData = m_dir.Path();
    Touch(m_dir.At(L"Screens"));
    wchar_t path[260];
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
    s_userData = L"";
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
}

}  // namespace
