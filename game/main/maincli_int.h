// Internal to the client shell and its tests: the crash-report mail record.
#pragma once

#include <cstdint>

#include "game/main/maincli.h"

// The mail of one crash report, carved from the tail of the report buffer.
// Strings are narrow, cut to their fields and terminated.
struct MainCliMailRecord {
    const char* text;                    // the report text: the buffer's start
    uint32_t port;                       // of the report server; 25 when it names none
    char server[MAIN_CLI_REPORT_CHARS];  // the report server's host
    char sender[MAIN_CLI_REPORT_CHARS];  // the player's address or the no-reply one
    char subject[512];                   // "Error:<kind> <text> (<file>:<line>)[ (notes)]"
    char body[1554];                     // "User notes:\r\n<notes>\r\n", or empty
};

// The record inside a buffer of bufferBytes: the last sizeof(MainCliMailRecord)
// bytes, its start rounded down to a multiple of 8. Null when it does not fit
// behind at least one byte of text.
MainCliMailRecord* IMainCliMailRecordIn(char* buffer, uint32_t bufferBytes);
