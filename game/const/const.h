// The game rule tables' services that the client shell uses: the embedded
// texts (installer, crash report) and the table of enciphered game-text
// strings.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_EMBEDDED_TEXTS = 72;
constexpr uint32_t CONST_TEXT_STRING_COUNT = 100298;
constexpr uint32_t CONST_KEY_BINDINGS = 117;

// Embedded text `id` (below CONST_EMBEDDED_TEXTS; asserts "id < CONST_EMBEDDED_TEXTS"),
// in the variant of the system's code page and language: 27-41 installer,
// 42-51 crash report. The text lives for the whole process.
const char* ConstTxtEmbGetText(uint32_t id);

// The bit table of enciphered game-text strings: bit i of word i / 32 is set
// when text id i is enciphered. CONST_TEXT_STRING_COUNT bits.
const uint32_t* ConstTextGetEncryptedBits();

// The CONST_KEY_BINDINGS default key bindings (entry k: the code key k acts
// as). The table lives for the whole process.
const uint32_t* ConstKeyGetDefaultBindings();
