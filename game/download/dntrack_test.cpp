#include "game/download/dntrack.h"

#include "testsupport/vh_test.h"

namespace {

TEST(DownloadTrack, Placeholder) {}

}  // namespace
