// The water stand-in's record names its texture files as written: in the
// native build the wide characters are 16-bit, which the C library's wide
// formatting does not read.
#include <gtest/gtest.h>

#include "engine/map/environment/envdata.h"
#include "engine/map/mapstandin.h"

TEST(WaterStandIn, RecordsTextureNamesAsText) {
    MapWaterSetPatternFile(nullptr, L"water1.dds");
    ASSERT_FALSE(MapStandInCalls().empty());
    EXPECT_EQ(MapStandInCalls().back(), "MapWaterSetPatternFile(water1.dds)");
    MapWaterSetPerturbationFile(nullptr, L"Wasser\u00e9.dds");
    EXPECT_EQ(MapStandInCalls().back(), "MapWaterSetPerturbationFile(Wasser\xc3\xa9.dds)");
}
