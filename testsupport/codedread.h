// A coded game string read back apart from the text module, for tests that
// compare what a module encoded with what it should have: segments read as
// "#id" with their parameters in brackets, "(kind:value, ...)" (numbers in
// decimal, literals in quotes, nested strings read the same way), joined by
// " + "; a literal run reads as its quoted text. Words that break the format
// read as "<bad at N>".
#pragma once

#include <string>

namespace vhtest {

std::wstring CodedRead(const wchar_t* codedString);

}  // namespace vhtest
