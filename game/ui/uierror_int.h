// The tables of the error texts, for the tests.
#pragma once

#include <cstdint>

constexpr unsigned UI_ERROR_NAME_CHARS = 64;
constexpr unsigned UI_ERROR_ADDRESS_CHARS = 32;

// The common table: an error code, its text and the text nested as
// parameter 10 (0: none).
struct UiErrorCodeRow {
    uint32_t code;
    uint32_t textId;
    uint32_t nestedTextId;
};
extern const UiErrorCodeRow UI_ERROR_CODE_ROWS[];
extern const unsigned UI_ERROR_CODE_ROW_COUNT;

// A run of store sub-codes whose texts follow one another.
struct UiErrorSubcodeRun {
    uint32_t first;
    uint32_t last;
    uint32_t firstTextId;
};
extern const UiErrorSubcodeRun UI_ERROR_SUBCODE_RUNS[];
extern const unsigned UI_ERROR_SUBCODE_RUN_COUNT;
