// Shared by the rule tables' tests of coded text: a property context per
// test (the text module keeps its scratch strings there) and no test hooks
// left behind.
#pragma once

#include <string>

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/const/const_int.h"
#include "testsupport/vh_test.h"

class ConstTextTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        ConstSetTestHooks(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

// A coded string's words as a string, for comparisons.
inline std::wstring Coded(const wchar_t* coded) {
    return coded ? std::wstring(coded) : std::wstring(L"<null>");
}
inline std::wstring Coded(uint32_t textId, TextParams params = {}) {
    return Coded(params.size() ? TextEncode(textId, params) : TextEncodeId(textId));
}
