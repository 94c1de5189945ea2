// The floating numbers' cells at the ends of the 32-bit range: the native
// build runs them under the undefined-behaviour sanitizer, where the
// magnitude of the lowest number must not be taken in 32 bits.
#include <cstdint>
#include <vector>

#include "game/ui/game/agenttext/at_int.h"
#include "testsupport/vh_test.h"

namespace {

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
