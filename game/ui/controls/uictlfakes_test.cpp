// The text encoder the toolkit calls, for its test program on the text
// fake.
#include <map>
#include <string>

#include "game/ui/controls/uictl_test.h"

namespace {
std::map<uint32_t, std::wstring> s_encoded;
}  // namespace

// A coded string whose literal names the text id ("#42").
const CodedString* TextEncodeId(uint32_t textId) {
    std::wstring& coded = s_encoded[textId];
    if (coded.empty())
        coded = ctltest::Coded(L"#" + std::to_wstring(textId));
    return coded.c_str();
}

