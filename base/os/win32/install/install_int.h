// Internal to the install folder: the install actions, the launcher's file
// opening and command line, the texts for Windows types, and the test seams.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "base/os/ininstall.h"
#include "base/os/ospatch.h"
#include "base/rtl/array.h"
#include "base/rtl/path.h"

// ---------------------------------------------------------------------------
// The running program
// ---------------------------------------------------------------------------

// The running program's full path (the test seam's path while one is set).
void IInGetRunningProgram(wchar_t* dst, unsigned chars);

// ---------------------------------------------------------------------------
// Self-patch launcher
// ---------------------------------------------------------------------------

// Opens a program file: for writing (no sharing, open or create) or for
// reading (shared reading, existing file). When the first try fails and the
// file exists, it is moved aside to the first ".000" ... ".099" name that a
// rename reaches (deleting an old file of that name first) and opened again;
// later sharing violations are retried every 50 ms while waitMs lasts.
// INVALID_HANDLE_VALUE on failure.
HANDLE OsPatchOpenFile(const wchar_t* path, bool write, uint32_t waitMs);

// The command line that starts `path` with the arguments of `commandLine`
// (what follows its first token: a quoted token ends at its closing quote,
// and without one there are no arguments; the arguments begin at the first
// blank after the token) and " -image" when imageFlag is set:
// "\"<path>\"<arguments>[ -image]". dst receives it, terminated.
void OsPatchBuildCommandLine(const wchar_t* path, const wchar_t* commandLine, bool imageFlag,
                             TArray<wchar_t>* dst);

// Test seam: releases and closes the update mutex this process holds, so
// that the test's child processes can take it.
void OsPatchReleaseForTest();

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

enum : uint32_t {
    IN_ACTION_MACHINE = 1,   // HKEY_LOCAL_MACHINE, all users' folders
    IN_ACTION_USER = 2,      // HKEY_CURRENT_USER, the user's folders
    IN_ACTION_OPTIONAL = 4,  // its failure does not stop the install
    IN_ACTION_NOTIFY = 8,    // after creating a link, the shell is told its folder changed
    IN_ACTION_SCOPES = IN_ACTION_MACHINE | IN_ACTION_USER,
};

class CInAction {
public:
    explicit CInAction(uint32_t flags) : m_flags(flags) {}
    virtual ~CInAction() = default;
    CInAction(const CInAction&) = delete;
    CInAction& operator=(const CInAction&) = delete;

    // True on success. Undo ignores its own failures.
    virtual bool Apply() = 0;
    virtual void Undo() = 0;

    uint32_t Flags() const { return m_flags; }

private:
    uint32_t m_flags;  // IN_ACTION_ bits
};

// The actions in the order built; the list owns them.
class InActionList {
public:
    InActionList() = default;
    ~InActionList() { Clear(); }
    InActionList(const InActionList&) = delete;
    InActionList& operator=(const InActionList&) = delete;

    void Add(CInAction* action) { m_actions.Add(action); }
    unsigned Count() const { return m_actions.Count(); }
    CInAction* operator[](unsigned index) const { return m_actions[index]; }
    // Destroys every action.
    void Clear();

private:
    TArray<CInAction*> m_actions;
};

// Whether `scope` (0, IN_ACTION_MACHINE or IN_ACTION_USER) excludes an action
// of these flags: the machine scope excludes per-user actions and the other
// way round.
bool InScopeExcludes(uint32_t scope, uint32_t flags);

// Applies the actions in order (see base/os/ininstall.h for the scope rule). On a
// failure of a required action undoes backward from the failing one
// (InActionsUndo) and returns false; *scope is the scope chosen. The list is
// emptied in either case.
bool InActionsApply(InActionList* list, uint32_t* scope);

// Undoes the actions from index `start` back to the first, skipping those
// the scope excludes, then destroys all of them.
void InActionsUndo(InActionList* list, unsigned start, uint32_t scope);

// The install (or, with a null image, uninstall) list for programPath, the
// image written to filePath.
void InBuildActions(InActionList* list, const wchar_t* programPath, const wchar_t* filePath,
                    const void* image, uint32_t bytes);

// The Game Explorer (and, on a Media Center edition, Media Center) actions.
void InAddGameExplorerActions(InActionList* list, const wchar_t* programPath, bool legacy);

// Builds the list and applies it, without starting anything; filePath (of
// PATH_CHARS) receives where the image went. The part of InInstall before
// the launch.
bool IInInstallActions(const void* image, uint32_t bytes, const wchar_t* programPath,
                       wchar_t* filePath, uint32_t* scope);

// The concrete actions, for tests that build lists of their own.
CInAction* InNewDirectoryAction(uint32_t flags, const wchar_t* path, bool keepOnUndo);
CInAction* InNewProgramAction(uint32_t flags, const wchar_t* path, const void* image,
                              uint32_t bytes);
CInAction* InNewFileAction(uint32_t flags, const wchar_t* path, const void* data, uint32_t bytes);
CInAction* InNewShortcutAction(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                               const wchar_t* target, const wchar_t* arguments);
CInAction* InNewUrlAction(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                          const char* address);
CInAction* InNewRegStringAction(uint32_t flags, HKEY root, const wchar_t* key,
                                const wchar_t* value, const wchar_t* string);
CInAction* InNewRegDwordAction(uint32_t flags, HKEY root, const wchar_t* key,
                               const wchar_t* value, uint32_t number);
CInAction* InNewDeleteFilesAction(uint32_t flags, const wchar_t* pattern);
CInAction* InNewGameExplorerAction(uint32_t flags, const GUID& guid, const wchar_t* programPath);

// The batch that deletes the running program after it has ended: retries
// the delete for a bounded time, then removes the folder (when empty) and
// itself. '%' in paths is doubled so that the command processor keeps it.
void InBuildSelfDeleteBatch(const wchar_t* programPath, const wchar_t* folder,
                            const wchar_t* batchPath, TArray<char>* text);

// The Media Center entry text (narrow, CR LF line ends) for the game name
// and the path of the Media Center shortcut.
void InBuildMediaCenterEntry(const char* gameName, const char* shortcutPath, TArray<char>* text);
// The Media Center thumbnail (a JPEG image).
const uint8_t* InGetMediaCenterImage(uint32_t* bytes);

// ---------------------------------------------------------------------------
// Texts, shell and registry helpers
// ---------------------------------------------------------------------------

// Sets each control's text to install text indexes[i] (id 0: the dialog).
void InStrSetDialogTexts(HWND dialog, unsigned count, const int ids[], const unsigned indexes[]);

// Runs a wide SHELLEXECUTEINFOW; on systems without wide calls converts the
// verb, file and directory to narrow and uses the narrow call. Asserts "cmd",
// "cmd->lpVerb" and "cmd->fMask & SEE_MASK_UNICODE".
bool InShellExecute(SHELLEXECUTEINFOW* cmd);

// The registry folder "Software\Brennick\<product name>".
const wchar_t* IInRegistryFolder();
// The game's instance GUID given to InInitialize, and its registry form
// with braces.
const GUID& IInGameGuid();
void IInGuidString(wchar_t* dst, unsigned chars);

// Reads a string of the registry folder, user scope first: the scope it was
// found in (IN_ACTION_USER or IN_ACTION_MACHINE), or 0 and an empty dest.
uint32_t InRegGetString(const wchar_t* value, unsigned chars, wchar_t* dest);

// ---------------------------------------------------------------------------
// Install-folder chooser
// ---------------------------------------------------------------------------

// Whether the tree shows an item of the computer with this description id
// (SHDID_ kind): kinds 5 to 17 are left out except fixed disks (8), RAM
// disks (11) and other items (12).
bool InFolderShowsKind(int kind);

// The low-space message for the required and free megabytes.
void InFolderLowSpaceMessage(uint32_t required, uint32_t free, unsigned chars, wchar_t* dst);

// Removes the folders a writability test made: path and its parents, up to
// and including `created` (the topmost folder the test created).
void IInFolderRemoveCreated(const wchar_t* path, const wchar_t* created);

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

// Forgets the texts, GUID and registry folder so that InInitialize may run
// again, and removes the test hooks.
void InResetForTest();

// What the module sees of the system. An empty slot asks the system.
struct InTestHooks {
    // The running program's path.
    const wchar_t* runningProgram;
    // Whether the system counts as a Media Center edition.
    bool (*isMediaCenter)();
    // The Windows version (major 0: the system's).
    unsigned windowsMajor;
    unsigned windowsMinor;
    // Message boxes go here instead of the screen; returns the button.
    int (*messageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned type);
    // The free bytes of a folder's volume.
    uint64_t (*diskFree)(const wchar_t* folder);
    // Called at the end of the folder chooser's WM_INITDIALOG, so that a test
    // can drive the dialog with messages.
    void (*folderDialog)(HWND dialog);
    // Whether the process counts as elevated (InIsElevated).
    bool (*isElevated)();
};
// Installs hooks (kept by pointer, and read each time: a test may change a
// slot while they are installed; null removes them). The installer's thread
// only.
void InSetTestHooks(const InTestHooks* hooks);
// The installed hooks, or a table with every slot empty.
const InTestHooks& IInGetTestHooks();
// Whether the elevation check marked a re-run.
bool InElevationMarkedForTest();

// Internal: the seams' answers.
bool IInIsMediaCenter();
void IInGetWindowsVersion(unsigned* major, unsigned* minor);
int IInMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned type);
uint64_t IInDiskFree(const wchar_t* folder);
