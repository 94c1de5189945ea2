// What the template windows share: their buttons, edits and texts, the
// names and reports they build, and the layout of a row of buttons.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

namespace tpwnd {

constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_EMPTY = 100298;
constexpr uint32_t TEXT_CLOSE = 24;
constexpr uint32_t TEXT_UP = 27;
constexpr uint32_t TEXT_OPEN_FOLDER = 59775;
constexpr uint32_t TEXT_RELOAD = 59046;
constexpr uint32_t TEXT_NAME_LABEL = 50801;
constexpr uint32_t TEXT_SKILLS_OF = 58904;
constexpr uint32_t TEXT_EQUIP_OF = 58903;
constexpr uint32_t TEXT_NO_TITLE = 3;
constexpr uint32_t BUTTON_STYLES = 0x300;
constexpr uint32_t WARNING_COLOR = 0xFFFC423B;
constexpr uint32_t WARNING_MOUSE_FLAGS = 17;
constexpr float BUTTON_WIDTH = 100.0f;
// The chat channel of the windows' reports.
constexpr uint32_t REPORT_CHANNEL = 10;

inline uint32_t Value(const void* param) {
    return (uint32_t)(uintptr_t)param;
}
inline void* AsParam(uint32_t value) {
    return (void*)(uintptr_t)value;
}

// Text as a literal coded text.
const CodedString* Literal(const wchar_t* text);
// The coded name of an agent; the empty text when the client has none.
std::wstring AgentName(uint32_t agent);
// "<build> of <agent>" for a type, or text 3 without a name.
const CodedString* BuildOfText(uint32_t type, const std::wstring& agentName);

uint32_t MakeButton(uint32_t parent, uint32_t code, uint32_t textId, uint32_t styles = BUTTON_STYLES);
void SetButtonText(uint32_t button, uint32_t textId);
// A game edit taking at most `chars` characters.
uint32_t MakeEdit(uint32_t parent, uint32_t code, uint32_t styles, uint32_t chars);
uint32_t MakeLabel(uint32_t parent, uint32_t code, uint32_t textId, uint32_t styles);
// The warning line that replaces a window's action when the target left.
uint32_t MakeWarning(uint32_t parent, uint32_t code, const CodedString* text);
// The edit's text, at most `chars` - 1 characters.
std::wstring EditText(uint32_t edit, uint32_t chars = 261);
void SetEditText(uint32_t edit, const wchar_t* text);

// A local line of chat channel 10.
void Report(const CodedString* text);

// Lays a row of buttons along the bottom edge: the `left` ones from the left,
// the `right` ones (given right to left) from the right; hidden ones take
// no place. Returns the row's height.
float PlaceButtonRow(uint32_t parent, float width, const uint32_t* left, uint32_t leftCount,
                     const uint32_t* right, uint32_t rightCount, float buttonWidth);
float ButtonHeight(uint32_t button);

}  // namespace tpwnd
