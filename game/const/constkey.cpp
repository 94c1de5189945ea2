// Keys and actions: the default map, the actions' names and the keys' names
// over the generated rows (consttextdata.cpp).
#include <cstddef>

#include "base/os/oserr.h"
#include "engine/text/text.h"
#include "game/const/const_int.h"
#include "game/const/constdata.h"

namespace {

// Binds to real arrays only; a pointer does not compile, so a table's length cannot be lost
// unnoticed.
template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

// Text 8 shows one literal character.
constexpr uint32_t TEXT_KEY_CHARACTER = 8;
constexpr uint32_t KEYPAD_FIRST = 91;
constexpr uint32_t KEYPAD_LAST = 106;

// The coded text of an action row's text with its number and group.
const wchar_t* ActionText(uint32_t textId, const ConstKeyInfo& row) {
    // A number of 0 means none, and the group is then ignored too.
    if (!row.number)
        return TextEncodeId(textId);
    if (!row.group)
        return TextEncode(textId, {{TEXT_PARAM_NUM1, row.number}});
    return TextEncode(textId, {{TEXT_PARAM_NUM1, row.number}, {TEXT_PARAM_NUM1 + 1, row.group}});
}

}  // namespace

const uint32_t* ConstKeyGetDefaultBindings() {
    return s_defaultKeys;
}

const wchar_t* ConstKeyGetActionText(uint32_t key) {
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    const uint32_t index = key - CONST_KEY_FIRST;
    if (s_keyInfo[index].number)
        return ActionText(s_keyInfo[index].nameText, s_keyInfo[index]);
    ASSERT_TEXT(index < ArrSize(s_keyInfo), "key - CONST_KEY_FIRST < arrsize(s_keyInfo)");
    return TextEncodeId(s_keyInfo[index].nameText);
}

const wchar_t* ConstKeyGetKeyText(uint32_t key) {
    // Actions and keys share one number range: ids from CONST_KEY_FIRST show the action's label,
    // and those between the last key and the first action are fatal.
    if (key >= CONST_KEY_FIRST) {
        ASSERT(key < CONST_KEY_TERM);
        const ConstKeyInfo& row = s_keyInfo[key - CONST_KEY_FIRST];
        return ActionText(row.labelText, row);
    }
    ASSERT_TEXT(key < CONST_KEY_BINDINGS, "key < KEYS || key >= CONST_KEY_FIRST");
    if (key < KEYPAD_FIRST || key > KEYPAD_LAST) {
        const unsigned ch = IConstHooks().keyCodeToChar(key);
        // Control characters, space and 127 show nothing readable, so such keys fall through to
        // their names. A visible character wins even over the numbers below: key 36 is F5 only if
        // the layout types nothing for it.
        if (ch > 32 && ch != 127) {
            const wchar_t literal[2] = {(wchar_t)ch, 0};
            return TextEncode(TEXT_KEY_CHARACTER, {{TEXT_PARAM_STR1, literal}});
        }
    }
    // For example key 43 is F12, key 97 keypad 2 and key 109 mouse button 3. Keypad 0 passes 0 as
    // a real number, unlike ActionText, where 0 means none.
    uint32_t number;
    if (key >= 32 && key <= 43)  // F1-F12
        number = key - 31;
    else if (key >= 95 && key <= 104)  // keypad 0-9
        number = key - 95;
    else if (key >= 107 && key <= 111)  // mouse buttons 1-5
        number = key - 106;
    else
        return TextEncodeId(s_keyText[key]);
    return TextEncode(s_keyText[key], {{TEXT_PARAM_NUM1, number}});
}
