// The trade client's services where the platform's modules are absent (the
// native sanitizer build and its fuzz target): no game connection and
// nothing to tell the windows. Tests replace slots with TradeCliSetTestHooks.
#include "game/trade/tradecli_int.h"

namespace {

const TradeCliServices s_default = {
    [](unsigned, const void*) {},
    [](uint32_t, void*) {},
};

}  // namespace

const TradeCliServices* ITradeCliDefaultServices() {
    return &s_default;
}
