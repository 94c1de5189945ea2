// Shared by the item client's tests: a property context of its own per case
// (with a fresh item client in slot PROP_SLOT_ITEM) and the trace of the UI
// messages the item client broadcasts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "game/agentview/avstandin.h"
#include "game/item/itemcli_int.h"
#include "testsupport/vh_test.h"

namespace itemtest {

// One line per UI message: the code's low 12 bits in hex, then the words.
inline std::vector<std::string> s_ui;

inline void RecordUi(uint32_t code, const uint32_t* words, uint32_t count) {
    char text[32];
    std::snprintf(text, sizeof(text), "%03x", code & 0xFFF);
    std::string line = text;
    for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(words[i]);
    s_ui.push_back(line);
}

inline const ItemCliTestHooks UI_HOOKS = {RecordUi};

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_ui.clear();
        ItemCliSetTestHooks(&UI_HOOKS);
        AvStandInResetItemViews();
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
        ItemCliSetTestHooks(nullptr);
    }

    std::vector<std::string> TakeUi() {
        std::vector<std::string> trace = std::move(s_ui);
        s_ui.clear();
        return trace;
    }

    static ItemCliContext* Context() { return IItemCliGetContext(); }

    // An item of a type (file 1000 + id, no file registration).
    static void MakeItem(uint32_t itemId, uint32_t type = 0, uint32_t flags = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, flags, 0,
                                        &existed));
    }
    // A bag initialised and in the table (not yet in an inventory).
    static ItemClient::CBag* MakeBag(uint32_t kind, uint32_t bagSlot, uint32_t bagId,
                                     uint32_t capacity, uint32_t bagItemId = 0) {
        ItemClient::CBag* bag = ItemCliBagCreate();
        EXPECT_TRUE(ItemCliBagInit(bag, kind, bagSlot, bagId, capacity, bagItemId));
        return bag;
    }

    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

}  // namespace itemtest
