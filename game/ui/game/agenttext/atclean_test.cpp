// The speech bubbles' cleaning over the real chat filter with the server's
// list as tools/refs/gen_chat_archive.py writes it (the server list is read
// through the platform's files: Windows only).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/rtl/array.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/ui/game/agenttext/at_int.h"
#include "testsupport/vh_test.h"

namespace {

namespace archive {
#include "game/comm/chatarchive_test.inc"
}

std::wstring s_cleanArchivePath;
uint32_t s_cleanNow;

class AtCleanFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A file of the test's own in the temporary folder (a plain path:
        // the native build's wide characters are 16 bits as on Windows).
        m_file = std::filesystem::temp_directory_path() /
                 ("vh_atclean_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini");
        const std::string narrow = m_file.string();
        s_cleanArchivePath.assign(narrow.begin(), narrow.end());
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive::CHAT_ARCHIVE_FILE), sizeof(archive::CHAT_ARCHIVE_FILE));
        out.close();
        m_hooks.builtinFilter = [](wchar_t*, unsigned) {};
        m_hooks.timeMs = [] { return s_cleanNow += 1000; };
        m_hooks.userDataPath = [](wchar_t* path, unsigned) { path[0] = 0; };
        m_hooks.fileWriteTime = [](const wchar_t*, int64_t*) { return false; };
        m_hooks.initState = [] { return (int32_t)0; };
        m_hooks.archiveListPath = [](wchar_t* path, unsigned chars) {
            wcsncpy(path, s_cleanArchivePath.c_str(), chars - 1);
            path[chars - 1] = 0;
        };
        CommSetTestHooks(&m_hooks);
        IChatFilterReset();
    }
    void TearDown() override {
        IChatFilterReset();
        CommSetTestHooks(nullptr);
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
    }
    static std::wstring Clean(const std::wstring& text, uint32_t level, bool shorten = false) {
        TArray<wchar_t> buffer(text.c_str(), (unsigned)text.size() + 1);
        CleanText(&buffer, level, shorten);
        return buffer.Ptr();
    }

    std::filesystem::path m_file;
    CommServices m_hooks = {};
};

TEST_F(AtCleanFilterTest, TheServersListHidesAWordAboveLevelZeroOnly) {
    // The bubble keeps the unfiltered text and cleans it again when the
    // level changes: what level 2 hid, level 0 shows.
    const std::wstring said = L"<p>What a darn [day;77]";
    EXPECT_EQ(Clean(said, 2), L"What a ---- [day]");
    EXPECT_EQ(Clean(said, 0), L"What a darn [day]");
    EXPECT_EQ(Clean(said, 2), L"What a ---- [day]");
    // The generator's own readings hold through the cleaning for texts it
    // leaves alone.
    for (const archive::ChatArchiveCase& c : archive::CHAT_ARCHIVE_CASES) {
        const std::wstring line = c.line;
        if (line.find_first_of(L"[<") != std::wstring::npos)
            continue;
        EXPECT_EQ(Clean(line, 1), c.filtered) << testing::PrintToString(line);
    }
}

}  // namespace
