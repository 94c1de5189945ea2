// Internal to the asynchronous files: the error mapping.
#pragma once

#include <windows.h>

#include <cstdint>

// The file error code of a Windows error (unexpected ones are logged and
// become FILE_ERROR_BAD_PATH).
// An error the mapping does not expect is logged; call and path (either may
// be null) name the failed call and its file in a second line.
uint32_t IExeFileErrorFrom(DWORD error, const char* call = nullptr, const wchar_t* path = nullptr);
