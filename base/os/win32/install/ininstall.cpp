// Installing, uninstalling and the questions about the install.
#include <windows.h>
#include <shlobj.h>

#include "base/crypt/cptapi.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/oswindow.h"
#include "base/os/osreg.h"
#include "base/os/win32/install/install_int.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

const wchar_t BRENNICK_KEY[] = L"Software\\Brennick";
// Ends in a separator because the program name is appended directly.
const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t GAMES_TO_FIND_MACHINE[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const wchar_t GAMES_TO_FIND_USER[] =
    L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
    L"GamesToFindOnWindowsUpgrade";

bool s_elevate;  // the program asked for an elevated re-run at shut-down

// ROOTS and ROOT_FLAGS share an index. The machine comes first, so an install tries to be
// machine-wide before it falls back to the user.
const HKEY ROOTS[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const uint32_t ROOT_FLAGS[2] = {IN_ACTION_MACHINE, IN_ACTION_USER};

// A pair of string actions: machine-wide, then per-user.
void AddRegStrings(InActionList* list, const wchar_t* key, const wchar_t* value,
                   const wchar_t* string) {
    // Both actions go into the list, but InActionsApply carries out just one of them: once the
    // machine action succeeds the user one is excluded, and if it fails while the scope is open,
    // the user one takes its place.
    for (unsigned i = 0; i < 2; ++i)
        list->Add(InNewRegStringAction(ROOT_FLAGS[i], ROOTS[i], key, value, string));
}

// The folder of a file path, without a trailing separator.
void FolderOf(wchar_t* dst, unsigned chars, const wchar_t* path) {
    StrCopy(dst, path, chars);
    // The name is cut off in the copy: "C:\Games\Vh.exe" becomes "C:\Games\", and the step below
    // drops the last separator.
    wchar_t* name = (wchar_t*)PathGetFileName(dst);
    *name = 0;
    const unsigned length = StrLen(dst);
    // "C:\" keeps its separator, since "C:" alone means the current folder of that drive. The
    // length test keeps a lone separator and stops the look two characters back from leaving the
    // buffer.
    if (length > 1 && PathIsSlash(dst[length - 1]) && dst[length - 2] != L':')
        dst[length - 1] = 0;
}

// One place for shortcuts. AddShortcutRow passes the flags on to every action of the row, so the
// row is applied or skipped as a whole by scope.
struct ShortcutRow {
    int csidl;
    uint32_t flags;
    bool internetShortcuts;  // the two support shortcuts beside the game's
    bool subFolder;          // in a folder named after the game
};

// Machine and user rows come in pairs for the same place, and the scope decides which of the two
// takes effect. All are optional, so a shortcut that fails after the scope is settled does not
// undo the install.
const ShortcutRow NT_ROWS[] = {
    {CSIDL_COMMON_PROGRAMS, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL, true, true},
    {CSIDL_PROGRAMS, IN_ACTION_USER | IN_ACTION_OPTIONAL, true, true},
    {CSIDL_COMMON_DESKTOPDIRECTORY, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY,
     false, false},
    {CSIDL_DESKTOPDIRECTORY, IN_ACTION_USER | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY, false,
     false},
};
// The folders are the user's, yet the rows are marked as machine-wide. They are therefore skipped
// if the install has fallen back to the user scope.
const ShortcutRow WIN9X_ROWS[] = {
    {CSIDL_PROGRAMS, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL, true, true},
    {CSIDL_DESKTOPDIRECTORY, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY, false,
     false},
};

void AddShortcutRow(InActionList* list, const ShortcutRow& row, const wchar_t* programPath) {
    wchar_t folder[PATH_CHARS];
    // A system without this folder simply gets no actions for the row.
    if (!InGetFolderPath(row.csidl, std::size(folder), folder))
        return;
    const wchar_t* game = IInStrGetLocalizedGameName();
    if (row.subFolder) {
        StrPack(folder, L"\\", std::size(folder));
        StrPack(folder, game, std::size(folder));
    }
    // The folder comes before the shortcuts in it. Undo walks the list backwards, so the shortcuts
    // are dealt with first and the folder after them.
    list->Add(InNewDirectoryAction(row.flags, folder, true));
    list->Add(InNewShortcutAction(row.flags, folder, game, programPath, L""));
    if (row.internetShortcuts) {
        // Counting up from the first id relies on the second support name and the second support
        // address directly following the first ones among the text ids.
        for (unsigned i = 0; i < 2; ++i) {
            wchar_t name[PATH_CHARS];
            InStrGetWide(IN_STR_SUPPORT1_NAME + i, std::size(name), name);
            list->Add(InNewUrlAction(row.flags, folder, name, InStrGet(IN_STR_SUPPORT1_URL + i)));
        }
    }
}

unsigned WindowsMajor() {
    unsigned major, minor;
    IInGetWindowsVersion(&major, &minor);
    return major;
}

// A black 8 x 8 baseline JPEG: JFIF header, a table of ones, one grey
// component, one-code Huffman tables (DC category 11, AC end of block) and
// one block whose DC value is -1024 (all pixels 0).
const uint8_t MEDIA_CENTER_IMAGE[] = {
    0xFF, 0xD8,                                                  // start of image
    0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,  // JFIF 1.1
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
    0xFF, 0xDB, 0x00, 0x43, 0x00,  // quantisation table 0: all ones
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,  // 8 x 8, grey
    0xFF, 0xC4, 0x00, 0x14, 0x00,  // DC table 0: one code of length 1 for category 11
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B,
    0xFF, 0xC4, 0x00, 0x14, 0x10,  // AC table 0: one code of length 1 for end of block
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,  // scan header
    // '0' (category 11) '01111111111' (-1024) '0' (end of block), padded with ones.
    0x3F, 0xF7,
    0xFF, 0xD9,  // end of image
};

}  // namespace

// The image lives in static storage: the caller must neither free nor change it, and may keep the
// pointer.
const uint8_t* InGetMediaCenterImage(uint32_t* bytes) {
    ASSERT(bytes);
    *bytes = sizeof(MEDIA_CENTER_IMAGE);
    return MEDIA_CENTER_IMAGE;
}

// Builds the text of a Media Center entry file. The text array is the caller's and its previous
// content is replaced.
void InBuildMediaCenterEntry(const char* gameName, const char* shortcutPath, TArray<char>* text) {
    ASSERT(gameName);
    ASSERT(shortcutPath);
    ASSERT(text);
    // The print below appends, so without this a reused array would hold two entries.
    text->SetCount(0, 0);
    // The argument order matters: the game name fills the title, the name and both image names,
    // and the shortcut path fills only the Run line.
    StrPrintfAppendA(text,
                     "<application\r\n"
                     "\tTitle = \"%s\"\r\n"
                     "\tID = \"\"\r\n"
                     "\tRun = \"%s\"\r\n"
                     "\tBGColor = \"RGB(0,0,0)\" \r\n"
                     "\tName = \"%s\"\r\n"
                     "\tCompanyName = \"Brennick\"\r\n"
                     "\tStartImage = \"%s.jpg\" \r\n"
                     "\tThumbnailImage = \"%s.jpg\" \r\n"
                     "\tSharedViewport = \"\"\r\n"
                     "\tNowPlayingDirective = \"\"\r\n"
                     ">\r\n"
                     "    <capabilitiesRequired\r\n"
                     "        directX=\"True\"\r\n"
                     "        audio=\"False\"\r\n"
                     "        video=\"False\"\r\n"
                     "        intensiveRendering=\"True\"\r\n"
                     "        console=\"False\"\r\n"
                     "    />\r\n"
                     "</application>\r\n",
                     gameName, shortcutPath, gameName, gameName, gameName);
}

// Adds the Games Explorer tasks for both scopes, then the Media Center files if that is present,
// then registry values for systems before Windows Vista. InBuildActions passes legacy as true when
// the major version is below 6.
void InAddGameExplorerActions(InActionList* list, const wchar_t* programPath, bool legacy) {
    ASSERT(list);
    ASSERT(programPath);
    wchar_t guid[40];
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    IInGuidString(guid, std::size(guid));
    const struct {
        int csidl;
        uint32_t flags;
    } bases[] = {
        {CSIDL_COMMON_APPDATA, IN_ACTION_MACHINE | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY},
        {CSIDL_LOCAL_APPDATA, IN_ACTION_USER | IN_ACTION_OPTIONAL | IN_ACTION_NOTIFY},
    };
    for (const auto& base : bases) {
        wchar_t folder[PATH_CHARS];
        // Only this scope loses its tasks; the other one is still tried.
        if (!InGetFolderPath(base.csidl, std::size(folder), folder))
            continue;
        wchar_t root[PATH_CHARS];
        StrPrintf(root, std::size(root), L"%s\\Microsoft\\Windows\\GameExplorer\\%s", folder, guid);
        // Before version 6 there is no Games Explorer to register with. The task folders below are
        // prepared all the same, and the registry values at the end name the game for a later
        // Windows upgrade.
        if (!legacy)
            list->Add(InNewGameExplorerAction(base.flags, IInGameGuid(), programPath));
        // The table of tasks points into these buffers, so they have to live as long as the loop
        // that uses it.
        wchar_t support[2][PATH_CHARS];
        wchar_t supportTarget[2][PATH_CHARS];
        for (unsigned i = 0; i < 2; ++i) {
            InStrGetWide(IN_STR_SUPPORT1_NAME + i, PATH_CHARS, support[i]);
            InStrGetWide(IN_STR_SUPPORT1_URL + i, PATH_CHARS, supportTarget[i]);
        }
        const struct {
            const wchar_t* format;
            const wchar_t* name;
            const wchar_t* target;
        } tasks[] = {
            {L"%s\\PlayTasks\\0\\", L"Play", programPath},
            {L"%s\\SupportTasks\\0\\", support[0], supportTarget[0]},
            {L"%s\\SupportTasks\\1\\", support[1], supportTarget[1]},
        };
        for (const auto& task : tasks) {
            wchar_t taskFolder[PATH_CHARS];
            StrPrintf(taskFolder, std::size(taskFolder), task.format, root);
            // Measured while the separator is still there, so that length - 1 is its index:
            // "...\PlayTasks\0\" goes to the directory action, "...\PlayTasks\0" to the shortcut.
            const unsigned length = StrLen(taskFolder);
            list->Add(InNewDirectoryAction(base.flags, taskFolder, false));
            taskFolder[length - 1] = 0;  // the link's folder, without the separator
            list->Add(InNewShortcutAction(base.flags, taskFolder, task.name, task.target, L""));
        }
    }

    if (IInIsMediaCenter()) {
        wchar_t folder[PATH_CHARS];
        bool found;
        // Media Center looks in the common start menu before version 6 and in the common
        // application data folder from then on.
        if (WindowsMajor() < 6) {
            found = InGetFolderPath(CSIDL_COMMON_STARTMENU, std::size(folder), folder);
            StrPack(folder, L"\\Programs\\Accessories\\Media Center\\Media Center Programs",
                    std::size(folder));
        } else {
            found = InGetFolderPath(CSIDL_COMMON_APPDATA, std::size(folder), folder);
            StrPack(folder, L"\\Media Center Programs", std::size(folder));
        }
        if (found) {
            const uint32_t flags = IN_ACTION_MACHINE | IN_ACTION_OPTIONAL;
            const wchar_t* game = IInStrGetLocalizedGameName();
            wchar_t programFolder[PATH_CHARS];
            FolderOf(programFolder, std::size(programFolder), programPath);
            list->Add(InNewDirectoryAction(flags, folder, false));
            // Media Center does not start the program directly. Its entry runs this shortcut,
            // which supplies the -mce argument.
            list->Add(InNewShortcutAction(flags, programFolder, game, programPath, L"-mce"));

            wchar_t shortcut[PATH_CHARS];
            // Has to match the file made by the shortcut action above, in folder and name, because
            // the entry's Run line refers to it.
            StrPrintf(shortcut, std::size(shortcut), L"%s\\%s.lnk", programFolder, game);
            // A character can take two bytes in a multi-byte ANSI code page, hence twice the size.
            char narrowShortcut[PATH_CHARS * 2];
            StrToAnsi(narrowShortcut, shortcut, sizeof(narrowShortcut));
            TArray<char> entry;
            InBuildMediaCenterEntry(InStrGet(IN_STR_GAME_NAME), narrowShortcut, &entry);
            wchar_t file[PATH_CHARS];
            StrPrintf(file, std::size(file), L"%s\\%s.mcl", folder, game);
            // StrLenA leaves out the terminating zero, so the file ends with the last line break.
            list->Add(InNewFileAction(flags, file, entry.Ptr(), StrLenA(entry.Ptr())));
            uint32_t imageBytes;
            const uint8_t* image = InGetMediaCenterImage(&imageBytes);
            StrPrintf(file, std::size(file), L"%s\\%s.jpg", folder, game);
            list->Add(InNewFileAction(flags, file, image, imageBytes));
        }
    }

    if (legacy) {
        wchar_t programFolder[PATH_CHARS];
        FolderOf(programFolder, std::size(programFolder), programPath);
        const wchar_t* keys[2] = {GAMES_TO_FIND_MACHINE, GAMES_TO_FIND_USER};
        for (unsigned i = 0; i < 2; ++i) {
            wchar_t key[PATH_CHARS];
            StrPrintf(key, std::size(key), L"%s\\%s", keys[i], guid);
            // These carry no optional flag, unlike the other actions of this method: once the
            // scope is settled, a failure here undoes the whole install.
            list->Add(InNewRegStringAction(ROOT_FLAGS[i], ROOTS[i], key, L"GDFBinaryPath",
                                           programPath));
            list->Add(InNewRegStringAction(ROOT_FLAGS[i], ROOTS[i], key, L"GameInstallPath",
                                           programFolder));
        }
    }
}

// Builds the one list that serves both directions: installing applies it forwards, and InUninstall
// builds it again with no image and undoes it backwards. A change here therefore affects both.
// Actions that depend on others must come after them.
void InBuildActions(InActionList* list, const wchar_t* programPath, const wchar_t* filePath,
                    const void* image, uint32_t bytes) {
    ASSERT(list);
    ASSERT(programPath);
    ASSERT(filePath);
    wchar_t programFolder[PATH_CHARS];
    FolderOf(programFolder, std::size(programFolder), programPath);
    // Flags of 0 mean no scope and not optional: these two run for either kind of install, and a
    // failure of either ends it.
    list->Add(InNewDirectoryAction(0, programFolder, false));
    list->Add(InNewProgramAction(0, filePath, image, bytes));

    // These are the first actions with a scope, so they settle it. If the machine key cannot be
    // written, the scope becomes the user's, and the user key must then succeed or the install is
    // undone.
    AddRegStrings(list, BRENNICK_KEY, L"", L"");
    // "Path" is what marks a scope as installed: InUninstall, InGetInstallPath and
    // ForEachInstalledScope go by it. It names the final program path even when the image is
    // written to another file.
    AddRegStrings(list, IInRegistryFolder(), L"Path", programPath);
    wchar_t running[PATH_CHARS];
    IInGetRunningProgram(running, std::size(running));
    AddRegStrings(list, IInRegistryFolder(), L"Src", running);

    // Left out when an image is supplied, so installing a new image does not touch the Games
    // Explorer and Media Center entries.
    if (!bytes)
        InAddGameExplorerActions(list, programPath, WindowsMajor() < 6);

    if (OsIsWin9x()) {
        for (const ShortcutRow& row : WIN9X_ROWS)
            AddShortcutRow(list, row, programPath);
    } else {
        for (const ShortcutRow& row : NT_ROWS)
            AddShortcutRow(list, row, programPath);
    }

    wchar_t uninstallKey[PATH_CHARS];
    // The key is named after the program, while the display name below is the localized game name.
    StrPrintf(uninstallKey, std::size(uninstallKey), L"%s%s", UNINSTALL_KEY, ProgramGetName());
    wchar_t uninstallString[PATH_CHARS];
    // The path is quoted because it may contain spaces; -uninstall would otherwise not be split
    // off correctly.
    StrPrintf(uninstallString, std::size(uninstallString), L"\"%s\" -uninstall", programPath);
    AddRegStrings(list, uninstallKey, L"", L"");
    AddRegStrings(list, uninstallKey, L"DisplayName", IInStrGetLocalizedGameName());
    AddRegStrings(list, uninstallKey, L"UninstallString", uninstallString);

    // Added only without an image, as when uninstalling. Being last in the list, these are the
    // first to be undone, ahead of the program folder they lie in. For "Vh.exe" the files are
    // "Vh.dat", "Vh.tmp" and every .log file of the folder.
    if (!image) {
        wchar_t path[PATH_CHARS];
        PathSetExtension(path, programPath, L".dat", std::size(path));
        list->Add(InNewDeleteFilesAction(0, path));
        PathSetExtension(path, programPath, L".tmp", std::size(path));
        list->Add(InNewDeleteFilesAction(0, path));
        StrPrintf(path, std::size(path), L"%s\\*.log", programFolder);
        list->Add(InNewDeleteFilesAction(0, path));
    }
}

// A scope of 0 excludes nothing, and an action without scope flags is never excluded. With the
// machine scope, only actions marked for the user are left out.
bool InScopeExcludes(uint32_t scope, uint32_t flags) {
    return (scope == IN_ACTION_MACHINE && (flags & IN_ACTION_USER)) ||
           (scope == IN_ACTION_USER && (flags & IN_ACTION_MACHINE));
}

// Undoes the actions from start down to the first, start included, and empties the list. It does
// not know which ones took effect: optional actions that failed are undone too, and so is the one
// that caused the undo, so Undo has to cope with work that was never done.
void InActionsUndo(InActionList* list, unsigned start, uint32_t scope) {
    ASSERT(list);
    if (list->Count()) {
        ASSERT(start < list->Count());
        // The index is unsigned, so it is tested before it is lowered: a start of 2 visits 2, 1
        // and 0 and then stops without wrapping.
        for (unsigned i = start + 1; i-- > 0;) {
            CInAction* action = (*list)[i];
            if (!InScopeExcludes(scope, action->Flags()))
                action->Undo();
        }
    }
    list->Clear();
}

// Applies the actions in order and settles the scope on the way. The scope starts open and is
// fixed by the first scoped action, whether it succeeds or fails. The list is empty on return in
// either case.
bool InActionsApply(InActionList* list, uint32_t* scope) {
    ASSERT(list);
    ASSERT(scope);
    *scope = 0;
    for (unsigned i = 0; i < list->Count(); ++i) {
        CInAction* action = (*list)[i];
        const uint32_t flags = action->Flags();
        // Once the scope is fixed, actions of the other scope are passed over, which is what makes
        // the machine and user pairs alternatives.
        if (InScopeExcludes(*scope, flags))
            continue;
        if (action->Apply()) {
            *scope |= flags & IN_ACTION_SCOPES;
            continue;
        }
        // A failure counts here if the action has no scope or the scope is already fixed. An
        // optional one is then ignored; any other rolls back. Example: the machine key fails and
        // turns the scope to the user; if the user key then fails too, this branch undoes
        // everything.
        if (!(flags & IN_ACTION_SCOPES) || *scope) {
            if (flags & IN_ACTION_OPTIONAL)
                continue;
            // Passing the scope keeps the undo away from actions of the other scope, which may
            // belong to a separate install.
            InActionsUndo(list, i, *scope);
            return false;
        }
        // The first scoped action that fails chooses the other scope.
        *scope = (flags & IN_ACTION_MACHINE) ? IN_ACTION_USER : IN_ACTION_MACHINE;
    }
    list->Clear();
    return true;
}

// Chooses the file to write and runs the list. filePath must have room for PATH_CHARS characters,
// and on return names the file that holds the image, which the caller then launches.
bool IInInstallActions(const void* image, uint32_t bytes, const wchar_t* programPath,
                       wchar_t* filePath, uint32_t* scope) {
    ASSERT(programPath);
    ASSERT(filePath);
    wchar_t running[PATH_CHARS];
    IInGetRunningProgram(running, std::size(running));
    // A running program file cannot be written: its new image goes beside it.
    if (bytes && StrCmpI(running, programPath) == 0)
        PathSetExtension(filePath, programPath, L".tmp", PATH_CHARS);
    else
        StrCopy(filePath, programPath, PATH_CHARS);
    InActionList list;
    // Only the program action uses filePath. Shortcuts, registry values and the uninstall command
    // name programPath, even if the image goes to the .tmp file.
    InBuildActions(&list, programPath, filePath, image, bytes);
    return InActionsApply(&list, scope);
}

// Checks the image, installs it and launches the result. Without an image, bytes must be 0, and
// the digest is then neither needed nor compared.
bool InInstall(const void* image, uint32_t bytes, const uint8_t* expectedSha256,
               const wchar_t* programPath, bool imageFlag) {
    ASSERT(programPath);
    ASSERT(image || !bytes);
    ASSERT(expectedSha256 || !bytes);
    // The digest is compared before any action is built, so a mismatch leaves the disk and the
    // registry as they were.
    if (bytes) {
        uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
        CryptHash(CRYPT_SHA256, digest, bytes, image);
        if (MemCmp(digest, expectedSha256, sizeof(digest)) != 0) {
            LogMsg(LOG_SEVERE, L"Install: the program image's SHA-256 does not match");
            return false;
        }
    }
    wchar_t filePath[PATH_CHARS];
    uint32_t scope;
    if (!IInInstallActions(image, bytes, programPath, filePath, &scope))
        return false;
    // Launches the file just written, which is the .tmp file if programPath is the program now
    // running.
    return OsPatchLaunch(image, bytes, expectedSha256, filePath, imageFlag);
}

// Looks up a value for the user first and then for the machine, and returns the scope it was found
// in, or 0. This is the reverse of the order used for installing, so a user's value hides the
// machine's.
uint32_t InRegGetString(const wchar_t* value, unsigned chars, wchar_t* dest) {
    ASSERT(value);
    ASSERT(dest);
    ASSERT(chars);
    const OsRegKey roots[2] = {OS_REG_CURRENT_USER, OS_REG_LOCAL_MACHINE};
    const uint32_t scopes[2] = {IN_ACTION_USER, IN_ACTION_MACHINE};
    for (unsigned i = 0; i < 2; ++i) {
        OsRegKey key = OsRegOpenKey(roots[i], IInRegistryFolder(), OS_REG_ACCESS_READ);
        // The key is not checked: the loop counts on dest being an empty string when the key or
        // the value is missing. An empty value is thus treated like a missing one.
        OsRegGetString(key, value, chars, dest);
        OsRegCloseKey(key);
        if (dest[0])
            return scopes[i];
    }
    return 0;
}

// Removes the install recorded under "Path", limited to the scope in which that was found. Without
// a usable record it returns silently, with no message.
void InUninstall() {
    wchar_t recorded[PATH_CHARS];
    const uint32_t scope = InRegGetString(L"Path", std::size(recorded), recorded);
    wchar_t programPath[PATH_CHARS];
    if (!scope || !PathFromString(programPath, recorded, std::size(programPath)))
        return;
    InActionList list;
    // No image exists at this point, and the list is never applied; it only describes what an
    // install would have made.
    InBuildActions(&list, programPath, programPath, nullptr, 0);
    if (list.Count())
        InActionsUndo(&list, list.Count() - 1, scope);
    // Both roots are cleared whatever the scope was, so settings kept beside "Path" do not survive
    // in the other one.
    OsRegDeleteKey(OS_REG_LOCAL_MACHINE, IInRegistryFolder());
    OsRegDeleteKey(OS_REG_CURRENT_USER, IInRegistryFolder());

    wchar_t caption[512];
    wchar_t text[512];
    InStrGetWide(IN_STR_GAME_NAME, std::size(caption), caption);
    InStrGetWide(IN_STR_UNINSTALLED, std::size(text), text);
    IInMessageBox((HWND)OsWindowGetCurrent(), text, caption, MB_OK);
}

// Every failure to find out counts as not elevated, including systems before Windows Vista, which
// do not know this token query.
bool InIsElevated() {
    if (bool (*isElevated)() = IInGetTestHooks().isElevated)
        return isElevated();
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD bytes = 0;
    const bool answered = GetTokenInformation(token, TokenElevation, &elevation,
                                              sizeof(elevation), &bytes) != FALSE;
    CloseHandle(token);
    return answered && elevation.TokenIsElevated != 0;
}

// True means the program may go on. False means it should end, either to be started again with
// elevation, which s_elevate then marks, or after the user was told that an administrator is
// needed.
bool InCheckElevation() {
    unsigned major, minor;
    IInGetWindowsVersion(&major, &minor);
    // Version 5 and earlier have no elevation, so nothing is asked there.
    if (major <= 5)
        return true;

    HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryW(L"Advapi.dll");
    if (!advapi)
        return true;
    using AllocateSid = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD,
                                      DWORD, DWORD, DWORD, DWORD, PSID*);
    using CheckMembership = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
    using FreeSidProc = PVOID(WINAPI*)(PSID);
    auto allocate = (AllocateSid)(void*)GetProcAddress(advapi, "AllocateAndInitializeSid");
    auto check = (CheckMembership)(void*)GetProcAddress(advapi, "CheckTokenMembership");
    auto freeSid = (FreeSidProc)(void*)GetProcAddress(advapi, "FreeSid");
    bool member = false;
    // If one of the functions is missing, the user counts as not being an administrator and the
    // checks below decide.
    if (allocate && check && freeSid) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        // Two sub-authorities make S-1-5-32-544, the built-in Administrators group.
        if (allocate(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                     0, &admins)) {
            BOOL isMember = FALSE;
            // A null token means that of the caller. Under User Account Control an administrator's
            // ordinary token has the group for denial only, so the answer is no until the program
            // runs elevated.
            if (check(nullptr, admins, &isMember)) {
                member = isMember != FALSE;
            } else {
                // Fetched before logging, since calls made while logging could replace it.
                const DWORD error = GetLastError();
                LogMsgA(LOG_DIAGNOSTIC,
                        "Failed to check if member of the Administrators group: %#lx", error);
                ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CheckTokenMembership", error, nullptr);
            }
            freeSid(admins);
        } else {
            const DWORD error = GetLastError();
            LogMsgA(LOG_DIAGNOSTIC, "AllocateAndInitializeSid failed: %#lx", error);
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "AllocateAndInitializeSid", error, nullptr);
        }
    }
    FreeLibrary(advapi);
    if (member)
        return true;

    const wchar_t policyKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    // Stays 0 if the key or the value cannot be read: that is logged, and the check goes on as if
    // User Account Control were off.
    uint32_t lua = 0;
    OsRegKey key = OsRegOpenKey(OS_REG_LOCAL_MACHINE, policyKey, OS_REG_ACCESS_READ);
    if (!key) {
        const DWORD error = GetLastError();
        LogMsg(LOG_SEVERE, L"Failed to open registry key (%u): %s", (unsigned)error, policyKey);
        ERR_LOG_OS_FAILURE(LOG_SEVERE, "RegOpenKeyEx", error, policyKey);
    } else if (!OsRegGetDword(key, L"EnableLUA", &lua)) {
        const DWORD error = GetLastError();
        LogMsg(LOG_SEVERE, L"Failed to read registry value(%u): %s", (unsigned)error, L"EnableLUA");
        ERR_LOG_OS_FAILURE(LOG_SEVERE, "RegQueryValueEx", error, L"EnableLUA");
    }
    OsRegCloseKey(key);

    // From version 6.2, Windows 8, the elevated run is tried even if EnableLUA reads 0. On 6.1
    // with EnableLUA at 0 the user gets the message box instead.
    if (lua || major > 6 || (major == 6 && minor >= 2)) {
        wchar_t running[PATH_CHARS];
        IInGetRunningProgram(running, std::size(running));
        // The restart uses the shell's runas verb, which goes by file type, so a copy running
        // under another extension, such as .tmp, gets the message box.
        if (StrCmpI(PathGetExtension(running), L".exe") == 0) {
            // Only marks the wish. Nothing is started until InRunElevated is called.
            s_elevate = true;
            return false;
        }
    }
    wchar_t caption[512];
    wchar_t text[512];
    InStrGetWide(IN_STR_GAME_NAME, std::size(caption), caption);
    InStrGetWide(IN_STR_NEED_ADMIN, std::size(text), text);
    IInMessageBox((HWND)OsWindowGetCurrent(), text, caption, MB_OK | MB_ICONERROR);
    return false;
}

bool InElevationMarkedForTest() {
    return s_elevate;
}

void InRunElevated() {
    // The arguments: what follows the first token (a quoted token whole).
    const wchar_t* cursor = OsGetCommandLine();
    wchar_t first[PATH_CHARS];
    StrTokenize(&cursor, first, std::size(first), L" \t\r\n\x1A\"");
    // The blanks between the program name and its arguments are skipped, so '"C:\Game\VhSetup.exe"
    // -x 1' passes on '-x 1'. A command line with no arguments passes on an empty string.
    while (*cursor == L' ' || *cursor == L'\t')
        ++cursor;
    InRunElevatedWith(cursor);
}

// Does nothing unless InCheckElevation set the mark. The mark is not cleared, so a second call
// would start a second copy.
void InRunElevatedWith(const wchar_t* arguments) {
    ASSERT(arguments);
    if (!s_elevate)
        return;
    wchar_t program[PATH_CHARS];
    IInGetRunningProgram(program, std::size(program));
    SHELLEXECUTEINFOW cmd;
    MemZero(&cmd, sizeof(cmd));
    cmd.cbSize = sizeof(cmd);
    cmd.fMask = SEE_MASK_UNICODE;
    cmd.lpVerb = L"runas";
    cmd.lpFile = program;
    cmd.lpParameters = arguments;
    cmd.nShow = SW_SHOWNORMAL;
    // A failure, which includes the user declining the prompt, is only logged; the caller is not
    // told.
    if (!InShellExecute(&cmd))
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "ShellExecuteEx (runas)", GetLastError(), program);
}

bool InGetSetting(const wchar_t* value, unsigned chars, wchar_t* dest) {
    return InRegGetString(value, chars, dest) != 0;
}

// Gives the recorded program path, file name included. With no record, dest becomes an empty
// string and the result is false.
bool InGetInstallPath(unsigned chars, wchar_t* dest) {
    ASSERT(dest);
    ASSERT(chars);
    wchar_t recorded[PATH_CHARS];
    if (!InRegGetString(L"Path", std::size(recorded), recorded)) {
        dest[0] = 0;
        return false;
    }
    return PathFromString(dest, recorded, chars);
}

// Before version 6 the data lies beside the running program; from then on it lies in a folder
// named after the game in the user's documents.
void InGetUserDataPath(wchar_t* userDataPath, unsigned chars) {
    ASSERT(userDataPath);
    ASSERT(chars);
    if (WindowsMajor() < 6) {
        wchar_t program[PATH_CHARS];
        IInGetRunningProgram(program, std::size(program));
        FolderOf(userDataPath, chars, program);
        return;
    }
    wchar_t documents[PATH_CHARS];
    if (!GetPersonalDir(documents, std::size(documents))) {
        // An empty string is the only sign of failure, so callers have to test for it before
        // adding a file name.
        userDataPath[0] = 0;
        return;
    }
    StrPrintf(userDataPath, chars, L"%s\\%s", documents, IInStrGetLocalizedGameName());
}

// The user's value wins over the machine's. A result of -1 means that neither scope has a registry
// folder, whereas 0 can also mean that a folder exists without the value.
int32_t InGetTerritory() {
    OsRegKey key = OsRegOpenKey(OS_REG_CURRENT_USER, IInRegistryFolder(), OS_REG_ACCESS_READ);
    uint32_t territory = 0;
    if (key && OsRegGetDword(key, L"Territory", &territory)) {
        OsRegCloseKey(key);
        return (int32_t)territory;
    }
    // Remembered before the handle is replaced: with a user folder that lacks the value and no
    // machine folder, the result is 0 and not -1.
    const bool userOpened = key != nullptr;
    OsRegCloseKey(key);
    key = OsRegOpenKey(OS_REG_LOCAL_MACHINE, IInRegistryFolder(), OS_REG_ACCESS_READ);
    if (!key)
        return userOpened ? 0 : -1;
    OsRegGetDword(key, L"Territory", &territory);
    OsRegCloseKey(key);
    return (int32_t)territory;
}

namespace {

// Calls write for the registry folder of each scope that records "Path".
template <class Write>
void ForEachInstalledScope(Write write) {
    const OsRegKey roots[2] = {OS_REG_CURRENT_USER, OS_REG_LOCAL_MACHINE};
    for (OsRegKey root : roots) {
        // Full access is requested because write changes the key. A machine key that the user may
        // not change does not open this way, and its scope is then passed over.
        OsRegKey key = OsRegOpenKey(root, IInRegistryFolder(), OS_REG_ACCESS_ALL);
        wchar_t path[PATH_CHARS];
        OsRegGetString(key, L"Path", std::size(path), path);
        // The registry folder can exist without an install, so the test is on "Path"; this keeps
        // settings from being left where nothing is installed.
        if (path[0])
            write(key);
        OsRegCloseKey(key);
    }
}

}  // namespace

// Writes to every scope with a recorded install, so InGetTerritory finds the new value whichever
// scope it reads. With no install recorded, nothing is stored.
void InSetTerritory(uint32_t territory) {
    ForEachInstalledScope([territory](OsRegKey key) { OsRegSetDword(key, L"Territory", territory); });
}

// The number is part of the value's name: chapter 3 stores "1" under "Chapter 3". Each chapter has
// its own value, so setting one leaves those set earlier in place.
void InSetChapter(int32_t chapter) {
    wchar_t value[32];
    StrPrintf(value, std::size(value), L"%s %d", L"Chapter", chapter);
    ForEachInstalledScope([&value](OsRegKey key) { OsRegSetString(key, value, L"1"); });
}

// The scope is dropped, so an empty dest is how a caller learns that no path is recorded.
void InGetCdPath(wchar_t* dest, unsigned chars) {
    InRegGetString(L"CD", chars, dest);
}
