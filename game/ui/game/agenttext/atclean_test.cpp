// The speech bubbles' cleaning over the real chat filter with the server's
// list as tools/refs/gen_chat_archive.py writes it, and the floating
// numbers' cells at the ends of the 32-bit range (the native build runs
// them under the undefined-behaviour sanitizer).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/ui/game/agenttext/at_int.h"
#include "testsupport/tempdir.h"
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
        s_cleanArchivePath = m_dir.At(L"file10.ini");
        std::ofstream out(std::filesystem::path(s_cleanArchivePath), std::ios::binary | std::ios::trunc);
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
    }
    static std::wstring Clean(const std::wstring& text, uint32_t level, bool shorten = false) {
        TArray<wchar_t> buffer(text.c_str(), (unsigned)text.size() + 1);
        CleanText(&buffer, level, shorten);
        return buffer.Ptr();
    }

    vhtest::TempDir m_dir{L"vh_atclean_test"};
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

TEST(AtNumberCellsTest, TheEndsOfTheRange) {
    const struct {
        int32_t number;
        std::vector<uint32_t> cells;
    } cases[] = {
        {INT32_MIN, {AT_CELL_MINUS, 8, 3, 6, 4, 8}},
        {INT32_MIN + 1, {AT_CELL_MINUS, 8, 3, 6, 4, 7}},
        {INT32_MAX, {AT_CELL_PLUS, 8, 3, 6, 4, 7}},
        {-1, {AT_CELL_MINUS, 1}},
        {0, {0}},
    };
    for (const auto& c : cases) {
        uint32_t cells[6];
        const uint32_t n = AtNumberCells(c.number, cells);
        EXPECT_EQ(std::vector<uint32_t>(cells, cells + n), c.cells) << c.number;
    }
}

}  // namespace
