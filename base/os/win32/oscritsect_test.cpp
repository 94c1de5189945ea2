#include "base/os/oscritsect.h"

#include <thread>

#include "testsupport/vh_test.h"

namespace {

// Who holds a section after each step: the entering thread only, for as long
// as it has entered more often than it left.
TEST(CritSect, IsHeldFollowsTheOwnersEntersAndLeaves) {
    CStaticCritSect lock;
    auto heldElsewhere = [&] {
        bool held = true;
        std::thread other([&] { held = CritSectIsHeld(&lock.section); });
        other.join();
        return held;
    };
    EXPECT_FALSE(CritSectIsHeld(&lock.section));
    CritSectEnter(&lock.section);
    EXPECT_TRUE(CritSectIsHeld(&lock.section));
    EXPECT_FALSE(heldElsewhere());
    CritSectEnter(&lock.section);
    CritSectLeave(&lock.section);
    EXPECT_TRUE(CritSectIsHeld(&lock.section)) << "entered twice, left once";
    CritSectLeave(&lock.section);
    EXPECT_FALSE(CritSectIsHeld(&lock.section));
    {
        CCritSectLock scope(&lock.section);
        EXPECT_TRUE(CritSectIsHeld(&lock.section));
    }
    EXPECT_FALSE(CritSectIsHeld(&lock.section));

    // Held by another thread: not held here.
    std::thread other([&] {
        CCritSectLock scope(&lock.section);
        EXPECT_TRUE(CritSectIsHeld(&lock.section));
        EXPECT_FALSE(heldElsewhere());
    });
    other.join();
    EXPECT_FALSE(CritSectIsHeld(&lock.section));
}

}  // namespace
