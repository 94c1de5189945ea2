#include "game/ui/uireconnect.h"

#include <limits>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

std::wstring Timer(const wchar_t* minutes, const wchar_t* seconds) {
    return TextEncode(1130, {{7, minutes}, {8, seconds}});
}

// Each tick's step, what it asks for and, for a new text, the text.
struct Step {
    float elapsed;
    UiReconnectTickResult result;
    const wchar_t* seconds;  // the timer's seconds after the tick
};

struct CountdownCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(UiReconnectTest, Countdown) {
    const CountdownCase cases[] = {
        {"whole seconds",
         {{1.0f, UI_RECONNECT_TICK_TEXT, L"02"},
          {1.0f, UI_RECONNECT_TICK_TEXT, L"01"},
          {1.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"frames of a quarter second",
         {{0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_TEXT, L"02"},
          {0.5f, UI_RECONNECT_TICK_WAIT, L"02"},
          {0.75f, UI_RECONNECT_TICK_TEXT, L"01"},
          {0.5f, UI_RECONNECT_TICK_WAIT, L"01"},
          {0.25f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"a tick past 0 enables at once", {{5.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"a stall of exactly the countdown", {{3.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"steps that are not time do not count",
         {{0.0f, UI_RECONNECT_TICK_WAIT, L"03"},
          {-2.0f, UI_RECONNECT_TICK_WAIT, L"03"},
          {std::numeric_limits<float>::quiet_NaN(), UI_RECONNECT_TICK_WAIT, L"03"},
          {std::numeric_limits<float>::infinity(), UI_RECONNECT_TICK_WAIT, L"03"},
          {1.5f, UI_RECONNECT_TICK_TEXT, L"02"}}},
    };
    for (const CountdownCase& c : cases) {
        UiReconnectCountdown countdown;
        UiReconnectCountdownStart(&countdown);
        EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"00", L"03")) << c.name;
        unsigned index = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(UiReconnectCountdownTick(&countdown, step.elapsed), step.result)
                << c.name << ", step " << index;
            if (step.seconds) {
                EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"00", step.seconds))
                    << c.name << ", step " << index;
            }
            ++index;
        }
        TextReleaseBuffers();
    }
}

TEST(UiReconnectTest, TextOfLongerTimes) {
    UiReconnectCountdown countdown = {-125.5f, false};
    EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"02", L"06"));
    TextReleaseBuffers();
}

}  // namespace
