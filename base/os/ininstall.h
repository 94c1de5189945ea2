// Installation and registration: installs the client into a folder, records
// the install in the registry, registers it with Windows (uninstall entry,
// Start-menu and desktop shortcuts, Game Explorer tasks, Media Center entry),
// uninstalls it, checks for administrator rights, and answers what the rest
// of the program asks about the install (install path, user data folder,
// territory, install-disc path).
//
// An install is a list of reversible actions applied in order; when a
// required one fails, what was done is undone in reverse order. Machine-wide
// actions (HKEY_LOCAL_MACHINE, all users' folders) and per-user actions
// (HKEY_CURRENT_USER, the user's folders) come in pairs: the first of them
// that fails chooses the other scope for the rest of the install.
//
// Registry: "Software\Brennick\<product name>" holds "Path" (the installed
// program), "Src" (the program that installed it), "Territory" (DWORD),
// "Chapter <n>" and, read only, "CD". Reads look in HKEY_CURRENT_USER first,
// then in HKEY_LOCAL_MACHINE.
//
// Threads: start-up or the game thread. InInitialize runs once, before any
// other call, and before other threads use the texts.
#pragma once

#include <cstdint>

#include "base/os/ossysinfo.h"

// The install texts the client shell hands over, in the user's language.
enum : unsigned {
    IN_STR_GAME_NAME = 0,         // captions, shortcut and uninstall names
    IN_STR_FOLDER_LABEL1 = 1,     // the install-folder dialog's labels
    IN_STR_FOLDER_LABEL2 = 2,
    IN_STR_FOLDER_TITLE = 3,
    IN_STR_FOLDER_ERROR = 4,      // folder-error caption; prefix of "not found"
    IN_STR_NEED_ADMIN = 5,        // administrator rights needed; prefix of other folder errors
    IN_STR_OK = 6,
    IN_STR_CANCEL = 7,
    IN_STR_UNUSED = 8,
    IN_STR_SUPPORT1_NAME = 9,     // the two support tasks and Internet shortcuts
    IN_STR_SUPPORT2_NAME = 10,
    IN_STR_SUPPORT1_URL = 11,
    IN_STR_SUPPORT2_URL = 12,
    IN_STR_LOW_SPACE = 13,        // format with two %u: required and free megabytes
    IN_STR_UNINSTALLED = 14,
    IN_STR_COUNT = 15,
};

// Stores the texts (copied), the game's instance GUID and the registry
// folder "Software\Brennick\" + the product name. Asserts
// "!s_registryFolder[0]" when called twice, and "texts".
void InInitialize(const char* const texts[IN_STR_COUNT], const OsGuid& gameGuid);

// Install text `index`. Asserts "index < arrsize(s_installStrings)".
const char* InStrGet(unsigned index);
// The text converted to wide into dest (chars characters).
void InStrGetWide(unsigned index, unsigned chars, wchar_t* dest);
// The wide localized game name.
const wchar_t* IInStrGetLocalizedGameName();

// Installs the program image into programPath and registers it, then starts
// it through the self-patch launcher (base/os/ospatch.h) with the image and imageFlag.
// expectedSha256 is the image's SHA-256 from a trusted source; an image that
// does not match is refused before anything changes. With bytes 0 nothing is
// written: the program already at programPath is registered and started.
// Returns true once the program was started (the caller should end); false
// when an action or the digest failed (everything done was undone).
// Asserts "programPath", "image || !bytes", "expectedSha256 || !bytes".
bool InInstall(const void* image, uint32_t bytes, const uint8_t* expectedSha256,
               const wchar_t* programPath, bool imageFlag);

// Undoes the install recorded in the registry (found in the user's scope
// first, then the machine's), deletes the registry folder in both scopes and
// tells the user it has finished. Nothing happens without a recorded "Path".
void InUninstall();

// True when the program may install. False after it marked the program for
// an elevated re-run (InRunElevated) or told the user that administrator
// rights are needed.
bool InCheckElevation();
// Whether the process runs elevated (its token says so; Windows 6 and
// later, false before and when the system does not answer). Unlike
// InCheckElevation it changes nothing: code that must not trust per-user
// settings in an administrator's process asks this.
bool InIsElevated();
// At shut-down: re-runs the program elevated ("runas") with its arguments
// when InCheckElevation asked for it.
void InRunElevated();
// The same with the arguments given (such as the command line without what
// must not travel through the shell). Asserts "arguments".
void InRunElevatedWith(const wchar_t* arguments);

// A string value of the install's registry folder, the user's first, then
// the machine's (such as the deployment's settings beside "Path"): true and
// the value cut to chars - 1 characters, or false and an empty dest when
// neither holds it. Asserts "value", "dest" and "chars".
bool InGetSetting(const wchar_t* value, unsigned chars, wchar_t* dest);

// The recorded "Path" as a full path; false and an empty dest when none.
bool InGetInstallPath(unsigned chars, wchar_t* dest);
// Where the user's own files go: before Windows version 6 the program's
// folder, else the documents folder with the localized game name appended.
// Asserts "userDataPath" and "chars".
void InGetUserDataPath(wchar_t* userDataPath, unsigned chars);
// The recorded territory: from the user's registry folder, else the
// machine's; -1 when neither folder opens, 0 when one opened but held no
// number.
int32_t InGetTerritory();
// Write the territory / the mark that a chapter's disc content is installed
// ("Chapter <n>" = "1") in each scope where "Path" is recorded.
void InSetTerritory(uint32_t territory);
void InSetChapter(int32_t chapter);
// The install disc's path ("CD"), or empty.
void InGetCdPath(wchar_t* dest, unsigned chars);
// A shell folder by its CSIDL number, created when missing: true and its
// path, or false and an empty string.
bool InGetFolderPath(int csidl, unsigned chars, wchar_t* dest);
