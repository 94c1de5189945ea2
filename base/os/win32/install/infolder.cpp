// The install-folder chooser and its folder rules.
#include "base/os/infolder.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/oswindow.h"
#include "base/os/osreg.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned MIN_FREE_MB_WIN9X = 2000;
// InFolderCheck counts a megabyte as 1,000,000 bytes, so this asks for 3,600,000,000 free bytes.
constexpr unsigned MIN_FREE_MB = 3600;
constexpr unsigned MESSAGE_CHARS = 1024;
// These ids tie the controls of the template in InFolderChoose to the code that fills them and to
// the notifications of the tree.
constexpr int ID_LABEL1 = 101;
constexpr int ID_LABEL2 = 102;
constexpr int ID_EDIT = 103;
constexpr int ID_TREE = 104;


bool IsFolder(const wchar_t* path) {
    const uint32_t attributes = OsGetFileAttributes(path);
    // The failure value has all its bits set, so it would pass the directory test if it were not
    // ruled out first.
    return attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The topmost folder of `full` that does not exist yet, or "" when all do.
void FirstMissingFolder(const wchar_t* full, wchar_t* missing, unsigned chars) {
    // Walks the path from the root down and tests each prefix that ends at a separator. For
    // "C:\Games\Foo\Bar" with just "C:\Games" present, the result is "C:\Games\Foo".
    missing[0] = 0;
    wchar_t prefix[PATH_CHARS];
    const unsigned length = StrLen(full);
    // Start after the root ("C:\" or "\\server\share\").
    unsigned start = 0;
    if (length >= 2 && PathIsSlash(full[0]) && PathIsSlash(full[1])) {
        unsigned separators = 0;
        // The loop steps past the second separator after the leading pair. In "\\srv\share\a"
        // those are at 5 and 11, so start is 12, the first character below the share.
        for (start = 2; start < length && separators < 2; ++start)
            separators += PathIsSlash(full[start]);
    } else if (length >= 2 && full[1] == L':') {
        start = 3;
    }
    // i also takes the value length, so the full path is tested even though no separator follows
    // its last folder.
    for (unsigned i = start; i <= length; ++i) {
        if (i < length && !PathIsSlash(full[i]))
            continue;
        if (i >= std::size(prefix))
            return;
        // The size counts the terminator, so i + 1 copies the first i characters.
        StrCopy(prefix, full, i + 1);
        if (prefix[0] && !IsFolder(prefix)) {
            StrCopy(missing, prefix, chars);
            return;
        }
    }
}

// The writability test; full receives the full path tested.
uint32_t TestWritable(unsigned chars, wchar_t* path, wchar_t* full, wchar_t* created) {
    // Both outputs are emptied first, so callers can hand them to IInFolderRemoveCreated after an
    // early return as well.
    full[0] = 0;
    created[0] = 0;
    if (chars && !path[0])
        return ERROR_PATH_NOT_FOUND;
    if (!PathFromString(full, path, PATH_CHARS)) {
        // Zero means success to the callers, so a failure that left no error code gets one here.
        const uint32_t error = GetLastError();
        return error ? error : ERROR_PATH_NOT_FOUND;
    }
    // Has to run before the folders are created, since afterwards nothing would be missing. The
    // test really creates them, and the caller uses this result to take them away again.
    FirstMissingFolder(full, created, PATH_CHARS);
    const uint32_t error =
        PathCreateDirectory(full, PATH_CREATE_ALL_LEVELS | PATH_CREATE_RAW_ERROR);
    if (error)
        return error;
    wchar_t probe[PATH_CHARS];
    // A name that fills the buffer may have been cut, and a cut name would test the wrong file.
    if (StrPrintf(probe, std::size(probe), L"%s\\_temp$.dat", full) >= (int)PATH_CHARS - 1)
        return ERROR_FILENAME_EXCED_RANGE;
    // Creating a file is the actual proof that the folder can be written to.
    // FILE_FLAG_DELETE_ON_CLOSE makes the probe vanish at the CloseHandle below.
    HANDLE file = OsCreateFile(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    // path receives the full form on success alone; after an error it still holds what the caller
    // passed.
    StrCopy(path, full, chars);
    return 0;
}

// Appends the game's folder to a base folder and tests the result, so path is changed even when
// the answer is false. The folders made by the test are removed again in both cases.
bool TryCandidate(unsigned chars, wchar_t* path) {
    if (!path[0])
        return false;
    StrPack(path, L"\\", chars);
    StrPack(path, IInStrGetLocalizedGameName(), chars);
    wchar_t full[PATH_CHARS];
    wchar_t created[PATH_CHARS];
    const uint32_t error = TestWritable(chars, path, full, created);
    IInFolderRemoveCreated(full, created);
    return error == 0;
}

}  // namespace

// Kinds outside the range of drives and network places, such as plain folders, are shown. Inside
// it, fixed disks, RAM disks and the computer's other items pass, while floppy, CD and network
// drives do not.
bool InFolderShowsKind(int kind) {
    if (kind < SHDID_COMPUTER_DRIVE35 || kind > SHDID_NET_OTHER)
        return true;
    return kind == SHDID_COMPUTER_FIXED || kind == SHDID_COMPUTER_RAMDISK ||
           kind == SHDID_COMPUTER_OTHER;
}

// Takes back the folders that TestWritable made, deepest first. An empty created means that the
// test made none, so nothing is removed.
void IInFolderRemoveCreated(const wchar_t* path, const wchar_t* created) {
    if (!created[0] || !path[0])
        return;
    const unsigned stop = StrLen(created);
    wchar_t folder[PATH_CHARS];
    StrCopy(folder, path, std::size(folder));
    // Only folders inside the one the test created, and that one itself.
    if (StrCmpI(folder, created, stop) != 0)
        return;
    // With path "C:\Games\Foo\Bar" and created "C:\Games\Foo", stop is 12. Bar goes first, at
    // length 16, then Foo at length 12; "C:\Games" has length 8 and ends the loop. A folder that
    // is not empty refuses removal, which ends it earlier.
    while (StrLen(folder) >= stop) {
        if (!OsRemoveDirectory(folder))
            return;
        wchar_t* name = (wchar_t*)PathGetFileName(folder);
        // No separator is left in front of the name, so name[-1] would lie before the buffer.
        if (name == folder)
            return;
        name[-1] = 0;
    }
}

// Returns 0 or a Windows error code and leaves the created folders in place. The caller can pass
// path and created to IInFolderRemoveCreated to undo the test.
uint32_t InFolderTestWritable(unsigned chars, wchar_t* path, wchar_t* created) {
    ASSERT(path);
    ASSERT(created);
    wchar_t full[PATH_CHARS];
    wchar_t topmost[PATH_CHARS];
    const uint32_t error = TestWritable(chars, path, full, topmost);
    // With chars at 0, a size of 1 still gives created its terminator.
    StrCopy(created, topmost, chars ? chars : 1);
    return error;
}

void InFolderLowSpaceMessage(uint32_t required, uint32_t free, unsigned chars, wchar_t* dst) {
    ASSERT(dst);
    ASSERT(chars);
    // The text is a translation: only its two %u and %% are taken as
    // directives, so a stray directive cannot read arguments that are not
    // there.
    wchar_t format[MESSAGE_CHARS];
    InStrGetWide(IN_STR_LOW_SPACE, std::size(format), format);
    const uint32_t numbers[2] = {required, free};
    unsigned used = 0;
    unsigned out = 0;
    // The test on out + 1 keeps one place for the terminator, here and in the loop for the digits,
    // so a long translation is cut and does not overrun dst.
    for (const wchar_t* c = format; *c && out + 1 < chars; ++c) {
        // For 3600 and 1200, "Needs %u MB, has %u MB" becomes "Needs 3600 MB, has 1200 MB". The
        // first %u always takes required, so a translation has to keep that order. A third %u is
        // copied as it stands.
        if (c[0] == L'%' && c[1] == L'u' && used < 2) {
            wchar_t number[16];
            StrPrintf(number, std::size(number), L"%u", numbers[used++]);
            for (const wchar_t* d = number; *d && out + 1 < chars; ++d)
                dst[out++] = *d;
            // Steps over the second character of the directive; the loop itself steps over the
            // '%'.
            ++c;
        } else if (c[0] == L'%' && c[1] == L'%') {
            dst[out++] = L'%';
            ++c;
        } else {
            dst[out++] = *c;
        }
    }
    dst[out] = 0;
}

// Tests that the folder can be written to and has enough space, and tells the user when it does
// not. An empty message stands for success all the way down. On success of the write test, path
// holds the full form of what was passed in.
bool InFolderCheck(OsWindowHandle owner, unsigned chars, wchar_t* path) {
    ASSERT(path);
    wchar_t full[PATH_CHARS];
    wchar_t created[PATH_CHARS];
    wchar_t message[MESSAGE_CHARS];
    message[0] = 0;
    const uint32_t error = TestWritable(chars, path, full, created);
    if (error) {
        wchar_t prefix[MESSAGE_CHARS / 2];
        // A path that was not found is a matter of the folder itself; other errors get the text
        // about administrator rights.
        InStrGetWide(error == ERROR_PATH_NOT_FOUND ? IN_STR_FOLDER_ERROR : IN_STR_NEED_ADMIN,
                     std::size(prefix), prefix);
        wchar_t system[MESSAGE_CHARS / 2];
        OsFormatSystemMessage(error, std::size(system), system);
        StrPrintf(message, std::size(message), L"%s %s (%u)", prefix, system, (unsigned)error);
    } else {
        // The division drops the remainder, so 3,599,999,999 bytes count as 3599 and fail a limit
        // of 3600. The narrowing of freeMb below loses nothing, because it is smaller than
        // required there.
        const uint64_t freeMb = IInDiskFree(full) / 1000000;
        const uint32_t required = OsIsWin9x() ? MIN_FREE_MB_WIN9X : MIN_FREE_MB;
        if (freeMb < required)
            InFolderLowSpaceMessage(required, (uint32_t)freeMb, std::size(message), message);
    }
    // Comes after the free space was read for the folder and before the message box, so the test
    // folders are gone while the box waits for the user.
    IInFolderRemoveCreated(full, created);
    if (!message[0])
        return true;
    wchar_t caption[MESSAGE_CHARS / 2];
    InStrGetWide(IN_STR_FOLDER_ERROR, std::size(caption), caption);
    IInMessageBox((HWND)(owner ? owner : OsWindowGetCurrent()), message, caption, MB_OK);
    return false;
}

// Tries the sources in order and takes the first that fits: the folder of an existing install, the
// folder of the running program unless that is a setup program, Program Files, the personal
// folder, the registry's Program Files entry and at last the root of drive C.
void InGetDefaultInstallFolder(unsigned chars, wchar_t* directory) {
    ASSERT(chars);
    ASSERT(directory);
    ASSERT(*IInStrGetLocalizedGameName());
    wchar_t path[PATH_CHARS];
    if (InGetInstallPath(std::size(path), path)) {
        *(wchar_t*)PathGetFileName(path) = 0;
        // Drops the slash left behind by the cut file name, except for a root such as "C:\", which
        // has length 3.
        const unsigned length = StrLen(path);
        if (length > 3 && PathIsSlash(path[length - 1]))
            path[length - 1] = 0;
        StrCopy(directory, path, chars);
        return;
    }

    IInGetRunningProgram(path, std::size(path));
    const wchar_t* name = PathGetFileName(path);
    wchar_t setup[2][PATH_FNAME_CHARS];
    StrPrintf(setup[0], PATH_FNAME_CHARS, L"%sSetup.exe", ProgramGetShortName());
    StrPrintf(setup[1], PATH_FNAME_CHARS, L"%sSetupFull.exe", ProgramGetShortName());
    // A program that runs under a name other than these two is taken to be in its install folder
    // already. With the short name "Foo", the setup names are "FooSetup.exe" and
    // "FooSetupFull.exe".
    if (path[0] && StrCmp(name, setup[0]) != 0 && StrCmp(name, setup[1]) != 0) {
        *(wchar_t*)name = 0;
        const unsigned length = StrLen(path);
        if (length > 3 && PathIsSlash(path[length - 1]))
            path[length - 1] = 0;
        StrCopy(directory, path, chars);
        return;
    }

    // The personal folder is second because a user without administrator rights can usually write
    // there when Program Files refuses.
    const int folders[2] = {CSIDL_PROGRAM_FILES, CSIDL_PERSONAL};
    for (int csidl : folders) {
        if (InGetFolderPath(csidl, std::size(path), path) && TryCandidate(std::size(path), path)) {
            StrCopy(directory, path, chars);
            return;
        }
    }

    OsRegKey key = OsRegOpenKey(OS_REG_LOCAL_MACHINE,
                                L"Software\\Microsoft\\Windows\\CurrentVersion",
                                OS_REG_ACCESS_READ);
    OsRegGetString(key, L"ProgramFilesDir", std::size(path), path);
    OsRegCloseKey(key);
    if (TryCandidate(std::size(path), path)) {
        StrCopy(directory, path, chars);
        return;
    }
    // The last resort is returned without a test of its own.
    StrPrintf(directory, chars, L"C:\\%s", IInStrGetLocalizedGameName());
}

// ---------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------

namespace {

// What the dialog's handlers share. It lives on the stack of InFolderChoose, which is enough
// because the modal call does not return before the dialog has ended. WM_INITDIALOG attaches it to
// the window and WM_DESTROY detaches it.
struct DialogState {
    HWND dialog;
    HWND tree;
    HWND edit;
    HFONT font;
    wchar_t* path;       // the caller's buffer: the initial path, then the choice
    unsigned chars;
    IMalloc* allocator;
    IShellFolder* desktop;
};

// What each tree item holds: its absolute id list and the folder that
// contains it (one reference).
struct ItemData {
    LPITEMIDLIST absolute;
    IShellFolder* folder;
};

// Null before WM_INITDIALOG has stored the state and after WM_DESTROY has cleared it.
DialogState* State(HWND dialog) {
    return (DialogState*)GetWindowLongPtrW(dialog, DWLP_USER);
}

// The shell returns a name in one of three forms. The wide one is allocated for the receiver and
// freed here, the offset one is narrow text inside the id itself, and the last lies in the
// structure. Another type leaves dst empty.
void StrRetToText(STRRET* value, LPCITEMIDLIST id, wchar_t* dst, unsigned chars) {
    dst[0] = 0;
    switch (value->uType) {
    case STRRET_WSTR:
        StrCopy(dst, value->pOleStr ? value->pOleStr : L"", chars);
        CoTaskMemFree(value->pOleStr);
        break;
    case STRRET_OFFSET:
        StrToWide(dst, (const char*)id + value->uOffset, chars);
        break;
    case STRRET_CSTR:
        StrToWide(dst, value->cStr, chars);
        break;
    }
}

// An id list is a row of items that start with their own size in bytes and end with a size of 0.
// The result points into the list and is not a copy. An empty list returns itself.
const ITEMIDLIST* LastId(LPCITEMIDLIST list) {
    const ITEMIDLIST* last = list;
    for (const ITEMIDLIST* next = list; next->mkid.cb;) {
        last = next;
        next = (const ITEMIDLIST*)((const uint8_t*)next + next->mkid.cb);
    }
    return last;
}

// Adds one folder below `parent`; false when the item is left out.
bool AddItem(DialogState* state, HTREEITEM parent, IShellFolder* folder,
             LPCITEMIDLIST parentList, LPCITEMIDLIST id) {
    ULONG attributes = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER |
                       SFGAO_FILESYSANCESTOR | SFGAO_COMPRESSED | SFGAO_HIDDEN | SFGAO_LINK;
    // The attributes work both ways: the call is told which ones to look up and leaves set those
    // that the item has.
    if (FAILED(folder->GetAttributesOf(1, &id, &attributes)))
        return false;
    if (attributes & (SFGAO_COMPRESSED | SFGAO_HIDDEN))
        return false;
    // Leaves out purely virtual items, which neither are in the file system nor lead to it, since
    // nothing can be installed there.
    if (!(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return false;
    SHDESCRIPTIONID description;
    // An item whose description cannot be read is kept.
    if (SUCCEEDED(SHGetDataFromIDListW(folder, id, SHGDFIL_DESCRIPTIONID, &description,
                                       sizeof(description))) &&
        !InFolderShowsKind((int)description.dwDescriptionId))
        return false;

    // The tree item owns this data until TVN_DELETEITEMW frees it. The extra reference keeps the
    // folder alive after Expand has released its own.
    ItemData* data = new ItemData;
    data->absolute = ILCombine(parentList, id);
    data->folder = folder;
    folder->AddRef();

    wchar_t text[MAX_PATH];
    STRRET name;
    if (SUCCEEDED(folder->GetDisplayNameOf(id, SHGDN_INFOLDER, &name)))
        StrRetToText(&name, id, text, std::size(text));
    else
        text[0] = 0;
    SHFILEINFOW info;
    MemZero(&info, sizeof(info));
    UINT iconFlags = SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    if (attributes & SFGAO_LINK)
        iconFlags |= SHGFI_LINKOVERLAY;
    // With SHGFI_PIDL the first argument is an id list and not a path, hence the cast.
    SHGetFileInfoW((LPCWSTR)data->absolute, 0, &info, sizeof(info), iconFlags);
    const int image = info.iIcon;
    int selected = image;
    if (attributes & SFGAO_FOLDER) {
        SHGetFileInfoW((LPCWSTR)data->absolute, 0, &info, sizeof(info), iconFlags | SHGFI_OPENICON);
        selected = info.iIcon;
    }

    TVINSERTSTRUCTW insert;
    MemZero(&insert, sizeof(insert));
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = text;
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected;
    insert.item.lParam = (LPARAM)data;
    // A count of 1 makes the tree draw the expand button without the children being read yet;
    // Expand reads them when they are needed.
    insert.item.cChildren =
        ((attributes & SFGAO_FOLDER) && (attributes & SFGAO_HASSUBFOLDER)) ? 1 : 0;
    // An item that was never inserted gets no delete notification, so its data is freed here.
    if (!SendMessageW(state->tree, TVM_INSERTITEMW, 0, (LPARAM)&insert)) {
        data->folder->Release();
        CoTaskMemFree(data->absolute);
        delete data;
        return false;
    }
    return true;
}

int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM folderParam) {
    IShellFolder* folder = (IShellFolder*)folderParam;
    // CompareIDs expects ids relative to the folder, so the last part of each absolute list is
    // compared.
    const HRESULT result = folder->CompareIDs(0, LastId(((ItemData*)a)->absolute),
                                              LastId(((ItemData*)b)->absolute));
    // The order is a signed number in the low 16 bits of the result. The cast to short turns
    // 0xFFFF into -1; without it the value would read as 65535 and sort the wrong way.
    return (short)HRESULT_CODE(result);
}

// Fills in the children of an item. The item's folder is bound through its parent, its subfolders
// are added and then sorted by the folder's own order.
void Expand(DialogState* state, HTREEITEM item) {
    TVITEMW tvItem;
    MemZero(&tvItem, sizeof(tvItem));
    tvItem.mask = TVIF_PARAM;
    tvItem.hItem = item;
    if (!SendMessageW(state->tree, TVM_GETITEMW, 0, (LPARAM)&tvItem))
        return;
    ItemData* data = (ItemData*)tvItem.lParam;
    IShellFolder* folder = nullptr;
    // The empty list marks the desktop root, which has no parent to bind through. The added
    // reference matches the Release at the end, which the bound folder needs as well.
    if (!data->absolute->mkid.cb) {
        folder = state->desktop;
        folder->AddRef();
    } else if (FAILED(data->folder->BindToObject(LastId(data->absolute), nullptr,
                                                 IID_IShellFolder, (void**)&folder)) ||
               !folder) {
        return;
    }
    unsigned added = 0;
    IEnumIDList* list = nullptr;
    if (SUCCEEDED(folder->EnumObjects(state->dialog, SHCONTF_FOLDERS, &list)) && list) {
        LPITEMIDLIST id = nullptr;
        ULONG fetched = 0;
        // The ids fetched here are freed at once, because AddItem keeps a combined list of its
        // own.
        while (list->Next(1, &id, &fetched) == S_OK && id) {
            added += AddItem(state, item, folder, data->absolute, id);
            CoTaskMemFree(id);
            id = nullptr;
        }
        list->Release();
    }
    if (added) {
        TVSORTCB sort;
        sort.hParent = item;
        sort.lpfnCompare = CompareItems;
        sort.lParam = (LPARAM)folder;
        SendMessageW(state->tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
    } else {
        // AddItem may have rejected all the candidates, so the expand button is taken away again.
        tvItem.mask = TVIF_CHILDREN;
        tvItem.cChildren = 0;
        SendMessageW(state->tree, TVM_SETITEMW, 0, (LPARAM)&tvItem);
    }
    folder->Release();
}

void InitDialog(HWND dialog, DialogState* state) {
    OsWindowCenter(dialog);
    state->dialog = dialog;
    state->tree = GetDlgItem(dialog, ID_TREE);
    state->edit = GetDlgItem(dialog, ID_EDIT);
    // Stored before the tree is filled, since notifications from the tree find the state through
    // this value.
    SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)state);
    SHGetMalloc(&state->allocator);
    SHGetDesktopFolder(&state->desktop);

    // The two arrays are paired by position, so an entry added to one needs its partner in the
    // other.
    const int ids[] = {0, ID_LABEL1, ID_LABEL2, IDOK, IDCANCEL};
    const unsigned texts[] = {IN_STR_FOLDER_TITLE, IN_STR_FOLDER_LABEL1, IN_STR_FOLDER_LABEL2,
                              IN_STR_OK, IN_STR_CANCEL};
    InStrSetDialogTexts(dialog, std::size(ids), ids, texts);

    // The stock font belongs to the system and must not be deleted, while the created one must be.
    // WM_DESTROY makes the same distinction.
    if (OsIsWin9x())
        state->font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    else
        state->font = CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
    const int fontIds[] = {ID_EDIT, ID_LABEL1, ID_LABEL2, IDOK, IDCANCEL};
    for (int id : fontIds)
        SendDlgItemMessageW(dialog, id, WM_SETFONT, (WPARAM)state->font, TRUE);
    OsSetWindowText(state->edit, state->path);

    SHFILEINFOW info;
    // The return value is the system's image list, into which the icon numbers in AddItem point.
    // It is shared, so the dialog does not destroy it.
    HIMAGELIST images = (HIMAGELIST)SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info),
                                                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (images)
        SendMessageW(state->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)images);

    // The desktop is the root: its id list is empty.
    LPITEMIDLIST root = nullptr;
    if (state->desktop && SUCCEEDED(SHGetSpecialFolderLocation(dialog, CSIDL_DESKTOP, &root)) &&
        root) {
        // Takes over root and, through the AddRef, one reference to the desktop, just as for the
        // items of AddItem.
        ItemData* data = new ItemData{root, state->desktop};
        state->desktop->AddRef();
        wchar_t text[MAX_PATH];
        STRRET name;
        if (SUCCEEDED(state->desktop->GetDisplayNameOf(root, SHGDN_NORMAL, &name)))
            StrRetToText(&name, root, text, std::size(text));
        else
            StrCopy(text, L"Desktop", std::size(text));
        SHGetFileInfoW((LPCWSTR)root, 0, &info, sizeof(info),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        TVINSERTSTRUCTW insert;
        MemZero(&insert, sizeof(insert));
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask =
            TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
        insert.item.pszText = text;
        insert.item.iImage = insert.item.iSelectedImage = info.iIcon;
        insert.item.lParam = (LPARAM)data;
        // Claims children without looking, so that the root can be expanded.
        insert.item.cChildren = 1;
        if (!SendMessageW(state->tree, TVM_INSERTITEMW, 0, (LPARAM)&insert)) {
            state->desktop->Release();
            CoTaskMemFree(root);
            delete data;
        }
    }
}

void OnNotify(DialogState* state, NMHDR* header) {
    if (header->idFrom != ID_TREE)
        return;
    NMTREEVIEWW* view = (NMTREEVIEWW*)header;
    switch (header->code) {
    // Arrives for each item as it is deleted and is where the data of inserted items is freed.
    case TVN_DELETEITEMW: {
        ItemData* data = (ItemData*)view->itemOld.lParam;
        if (data) {
            CoTaskMemFree(data->absolute);
            data->folder->Release();
            delete data;
        }
        break;
    }
    case TVN_ITEMEXPANDINGW:
        // Children are read at the first expansion alone; an item that already has one is left as
        // it is.
        if ((view->action & TVE_EXPAND) &&
            !SendMessageW(state->tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)view->itemNew.hItem))
            Expand(state, view->itemNew.hItem);
        break;
    case TVN_SELCHANGEDW: {
        ItemData* data = (ItemData*)view->itemNew.lParam;
        wchar_t path[MAX_PATH];
        if (data && SHGetPathFromIDListW(data->absolute, path) && path[0]) {
            wchar_t text[PATH_CHARS];
            const unsigned length = StrLen(path);
            // The game's folder is appended to the selected one: "D:\Games" gets a separator in
            // between, while "C:\" already ends in one.
            StrPrintf(text, std::size(text), PathIsSlash(path[length - 1]) ? L"%s%s" : L"%s\\%s",
                      path, IInStrGetLocalizedGameName());
            OsSetWindowText(state->edit, text);
        } else {
            // The selected item has no file path. state->path still holds the initial path at this
            // point, because the choice is stored there on OK.
            OsSetWindowText(state->edit, state->path);
        }
        break;
    }
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, (DialogState*)lParam);
        // Called once the controls and the root item exist, so a test can drive the finished
        // dialog.
        if (auto hook = IInGetTestHooks().folderDialog)
            hook(dialog);
        return TRUE;
    case WM_NOTIFY:
        if (DialogState* state = State(dialog))
            OnNotify(state, (NMHDR*)lParam);
        // TRUE just marks the message as handled. The answer that the tree gets is the separate
        // DWLP_MSGRESULT value, which is not set here, so the expansion goes ahead.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            DialogState* state = State(dialog);
            wchar_t chosen[PATH_CHARS];
            OsGetWindowText(state->edit, chosen, std::size(chosen));
            // The check works on a copy and may replace it by the full path. When it fails, the
            // dialog stays open and the caller's buffer is untouched.
            if (InFolderCheck(dialog, std::size(chosen), chosen)) {
                StrCopy(state->path, chosen, state->chars);
                EndDialog(dialog, 1);
            }
            return TRUE;
        }
        // Esc and the close box arrive here too. The caller's path keeps its initial value.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (DialogState* state = State(dialog)) {
            // The items go first, because their delete notifications need the state and release
            // their folders. The state pointer is cleared last.
            SendMessageW(state->tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
            if (state->font && !OsIsWin9x())
                DeleteObject(state->font);
            if (state->allocator)
                state->allocator->Release();
            if (state->desktop)
                state->desktop->Release();
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
        }
        return TRUE;
    }
    return FALSE;
}

// The dialog template, built in memory: dialog units, 8-point "MS Sans
// Serif", 313 x 178.
class DialogTemplate {
public:
    DialogTemplate() {
        // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy.
        Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        // An index is kept and not a pointer, since the array may move as it grows. Item raises
        // the count at this place.
        m_countAt = m_words.Count();
        Word(0);
        Word(0), Word(0), Word(313), Word(178);
        Word(0), Word(0), Text(L"");  // no menu, the default class, the caption later
        // The size and name of the font are expected here because DS_SETFONT is set.
        Word(8), Text(L"MS Sans Serif");
    }
    void Item(const wchar_t* windowClass, int id, DWORD style, short x, short y, short cx,
              short cy) {
        // The header takes 27 words, so the first item is preceded by one word of padding.
        if (m_words.Count() & 1)
            Word(0);  // DLGITEMTEMPLATE starts on a DWORD boundary
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(x), Word(y), Word(cx), Word(cy), Word((WORD)id);
        Text(windowClass);
        // The empty text is filled in later by InitDialog, in the user's language.
        Text(L"");
        Word(0);  // no creation data
        ++m_words[m_countAt];
    }
    // The pointer holds until the next Item call, which may move the array.
    const DLGTEMPLATE* Get() const { return (const DLGTEMPLATE*)m_words.Ptr(); }

private:
    void Word(WORD value) { m_words.Add(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const wchar_t* text) {
        // Testing after the write stores the terminator too, so empty text still gives the one
        // zero word that the format needs.
        do
            Word((WORD)*text);
        while (*text++);
    }
    TArray<WORD> m_words;
    unsigned m_countAt;
};

}  // namespace

// path is both input and output: it supplies the initial text and receives the choice. True means
// that the user confirmed a folder that passed InFolderCheck; otherwise path is unchanged.
bool InFolderChoose(unsigned chars, wchar_t* path) {
    ASSERT(path);
    ASSERT(chars);
    // The tree view class has to be registered before the dialog is created, or the creation
    // fails.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const bool com = SUCCEEDED(CoInitialize(nullptr));

    DialogTemplate dialog;
    // Sizes are in dialog units. The left column ends at 6 + 244 = 250, and the buttons run from
    // 257 to 307, which leaves a margin of 6 in the width of 313.
    dialog.Item(L"Static", ID_LABEL1, SS_LEFT, 6, 6, 244, 8);
    dialog.Item(L"Edit", ID_EDIT, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 17, 244, 14);
    dialog.Item(L"Static", ID_LABEL2, SS_LEFT, 6, 36, 244, 8);
    dialog.Item(WC_TREEVIEWW, ID_TREE,
                TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP |
                    TVS_NOTOOLTIPS | WS_BORDER | WS_TABSTOP,
                6, 47, 244, 127);
    dialog.Item(L"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 257, 4, 50, 14);
    dialog.Item(L"Button", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 257, 22, 50, 14);

    DialogState state;
    MemZero(&state, sizeof(state));
    state.path = path;
    state.chars = chars;
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(),
                                                   (HWND)OsWindowGetCurrent(), DialogProc,
                                                   (LPARAM)&state);
    // Comes after the dialog has ended, when WM_DESTROY has released the shell interfaces.
    if (com)
        CoUninitialize();
    ASSERT(result != -1);
    return result == 1;
}
