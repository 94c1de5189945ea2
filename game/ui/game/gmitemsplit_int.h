// The item split dialog's reading of a typed quantity, for its tests.
#pragma once

#include <cstdint>

// The text as an unsigned number with the C library's base prefixes ("0x"
// hexadecimal, a leading 0 octal, else decimal), read up to the first
// character that does not belong; 0 for an empty text. Numbers past 32 bits
// give false.
bool GmItemSplitParseQuantity(const wchar_t* text, uint32_t* quantity);
