// Text helpers of the network diagnostic that need no system: the body of a
// web page answer and the line ends of the written log.
#pragma once

#include <cstddef>
#include <string>

// Finds the text between the first "<body>" and the next "</body>" of a
// received answer. True with its offset and length; false when either mark
// is missing (or nothing arrived).
bool DiagExtractBody(const char* data, size_t bytes, size_t* offset, size_t* length);

// The log as written: every line feed becomes carriage return and line feed;
// carriage returns and zero bytes of the text are dropped.
std::string DiagToCrLf(const std::string& text);
