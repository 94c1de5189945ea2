// Shared by the composite data tests: crafted files and their answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/composite/data/cpsdata.h"

namespace cpstest {

// A crafted file: races of lists (every list empty unless set), then records.
class CpsFile {
public:
    // Lists are stored flat, 11 professions of 20 types for each race, so one race always writes
    // 220 lists and zero races write none.
    explicit CpsFile(uint32_t races) : m_races(races), m_lists(races * 11 * 20) {}

    // Replaces the list at its flat index; List(0, 3, 4, ...) sets entry (0 * 11 + 3) * 20 + 4 =
    // 64. The race must be below the constructor's count, prof below 11 and type below 20.
    CpsFile& List(uint32_t race, uint32_t prof, uint32_t type, std::vector<uint16_t> ids) {
        m_lists[(race * 11 + prof) * 20 + type] = std::move(ids);
        return *this;
    }
    CpsFile& Record(uint32_t header, std::vector<uint32_t> files) {
        m_records.push_back({header, std::move(files)});
        return *this;
    }
    // Writes the race count in one byte, then each list as a 16-bit count and its ids, then the
    // records, all little-endian. No record count is written, so the parser has to find the last
    // record from the length of the bytes.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out{(uint8_t)m_races};
        for (const auto& ids : m_lists) {
            U16(&out, (uint16_t)ids.size());
            for (uint16_t id : ids)
                U16(&out, id);
        }
        for (const auto& record : m_records) {
            U32(&out, record.header);
            for (uint32_t file : record.files)
                U32(&out, file);
        }
        return out;
    }
    static void U16(std::vector<uint8_t>* out, uint16_t v) {
        out->push_back((uint8_t)v);
        out->push_back((uint8_t)(v >> 8));
    }
    static void U32(std::vector<uint8_t>* out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out->push_back((uint8_t)(v >> (8 * i)));
    }

private:
    struct Rec {
        uint32_t header;
        std::vector<uint32_t> files;
    };
    uint32_t m_races;
    std::vector<std::vector<uint16_t>> m_lists;
    std::vector<Rec> m_records;
};

inline std::vector<uint16_t> Ids(uint32_t type, uint32_t race, uint32_t prof) {
    // Starts at a value other than 0, so that a null answer passes only if the call itself cleared
    // the count.
    uint32_t count = 99;
    const uint16_t* ids = CompositeDataGetIds(type, race, prof, &count);
    if (!ids) {
        EXPECT_EQ(count, 0u);
        return {};
    }
    EXPECT_NE(count, 0u);
    return std::vector<uint16_t>(ids, ids + count);
}

inline bool Parse(const std::vector<uint8_t>& bytes) {
    return CompositeDataParse(bytes.data(), (uint32_t)bytes.size());
}


class CompositeDataTest : public ::testing::Test {
protected:
    // The parsed tables are global, so they are freed here to keep one test's file out of the
    // next.
    void TearDown() override { CompositeDataFree(); }
};

inline std::vector<uint8_t> Append(std::vector<uint8_t> bytes, std::vector<uint8_t> tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Drops bytes from the end; drop must not exceed the size, or the subtraction wraps.
inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

}  // namespace cpstest
