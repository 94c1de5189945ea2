// A fake of the coded game text's decoding (engine/text/text.h: TextDecode
// and TextDecodeCancel) for the test programs of the modules that ask for
// text; they link vh_faketext in place of engine_text. A decode answers
// after a chosen number of ticks (FakeTextTick) with the literal characters
// of the coded string (its literal runs; text ids and parameters give
// nothing). Game thread only, like the real one.
#pragma once

#include <cstdint>
#include <string>

namespace vhtest {

// Forgets every pending decode without calling it back; later decodes
// answer after `ticks` ticks (0: inside TextDecode).
void FakeTextReset(uint32_t ticks);

// One tick: every pending decode that has waited its ticks is answered, in
// the order they were asked for.
void FakeTextTick();

// Decodes asked for and neither answered nor cancelled.
uint32_t FakeTextPending();
// Decodes cancelled since the last reset.
uint32_t FakeTextCancelled();

// The literal characters of a coded string, as a decode answers.
std::wstring FakeTextLiteral(const wchar_t* codedString);

}  // namespace vhtest
