// Internal to the command-line options and their tests.
#pragma once

// Parses text (options only, no program path) as ParamParseCommandLine parses
// the process's command line, and marks the command line parsed.
void IParamParseText(const wchar_t* text);

// Forgets every value and that the command line was parsed.
void IParamReset();

// ParamGetRerunArguments over the given arguments.
void IParamStripPassword(const wchar_t* arguments, wchar_t* dst, unsigned dstChars);
