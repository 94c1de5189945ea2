// The reversible install actions.
#include <windows.h>
#include <shlobj.h>
#include <intshcut.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/osreg.h"
#include "base/os/ossysinfo.h"
#include "base/os/win32/install/install_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// The Game Explorer interface of the system (gameux), declared here because
// the cross compiler's headers lack it. Outside the unnamed namespace: the
// compiler must not conclude that, with no implementation in sight, its
// calls can never happen.
const CLSID CLSID_GameExplorerImpl = {
    0x9A5EA990, 0x3034, 0x4D6F, {0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC}};
const IID IID_IGameExplorerImpl = {
    0xE7B2FB72, 0xD728, 0x49B3, {0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E}};

// Calls reach the object through its table of virtual functions, so the methods must keep this
// order and these signatures even though RemoveGame is the one used here. Dropping or moving an
// entry above it would make the call land in another method.
struct IGameExplorerImpl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR gdfBinaryPath, BSTR installDirectory,
                                              int installScope, GUID* instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR gdfBinaryPath, BOOL* hasAccess) = 0;
};

namespace {

// n runs from 0 to 99, which gives the extensions .000 to .099.
constexpr unsigned MOVE_ASIDE_NAMES = 100;

// A null src becomes empty text, so an action can be built with a field left out. Taking dst as a
// reference to an array ties the PATH_CHARS limit to the real buffer size at compile time.
void Copy(wchar_t (&dst)[PATH_CHARS], const wchar_t* src) {
    StrCopy(dst, src ? src : L"", PATH_CHARS);
}

// folder + "\" + name + ext, cut to a path.
void JoinName(wchar_t (&dst)[PATH_CHARS], const wchar_t* folder, const wchar_t* name,
              const wchar_t* ext) {
    // The name is joined first and the extension is set on the whole path: "C:\Menu", "Play" and
    // ".lnk" give "C:\Menu\Play.lnk".
    wchar_t joined[PATH_CHARS];
    StrPrintf(joined, PATH_CHARS, L"%s\\%s", folder, name);
    PathSetExtension(dst, joined, ext, PATH_CHARS);
}

// The running program cannot delete its own file: a hidden batch in the
// temporary folder does it once the program has ended.
void ScheduleSelfDelete(const wchar_t* programPath) {
    wchar_t folder[PATH_CHARS];
    // Cuts the program's path down to the folder that the batch will remove:
    // "C:\Games\Foo\foo.exe" becomes "C:\Games\Foo\" and then, without the slash, "C:\Games\Foo".
    StrCopy(folder, programPath, std::size(folder));
    *(wchar_t*)PathGetFileName(folder) = 0;
    const unsigned length = StrLen(folder);
    // A root such as "C:\" has length 3 and keeps its slash, since "C:" alone means the current
    // folder of that drive.
    if (length > 3 && PathIsSlash(folder[length - 1]))
        folder[length - 1] = 0;
    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, std::size(temp));
    wchar_t batch[PATH_CHARS];
    // No separator is added here, so the temporary folder has to arrive with its closing slash.
    StrPrintf(batch, std::size(batch), L"%s_uninvh$.bat", temp);

    TArray<char> text;
    InBuildSelfDeleteBatch(programPath, folder, batch, &text);
    // StrLenA stops at the terminator, which keeps the closing zero out of the batch file.
    if (OsWriteWholeFile(batch, text.Ptr(), StrLenA(text.Ptr())) != OS_FILE_OK)
        return;
    SHELLEXECUTEINFOW cmd;
    MemZero(&cmd, sizeof(cmd));
    cmd.cbSize = sizeof(cmd);
    // InShellExecute asserts SEE_MASK_UNICODE. SEE_MASK_NOCLOSEPROCESS is what fills hProcess, and
    // SEE_MASK_FLAG_NO_UI keeps a failed start from showing an error box.
    cmd.fMask = SEE_MASK_UNICODE | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE |
                SEE_MASK_FLAG_NO_UI;
    cmd.lpVerb = L"open";
    cmd.lpFile = batch;
    // The batch runs with the temporary folder as its current one. Started in the program's
    // folder, it would hold that folder in use and its own rmdir would fail.
    cmd.lpDirectory = temp;
    cmd.nShow = SW_HIDE;
    if (InShellExecute(&cmd) && cmd.hProcess) {
        // At idle priority the batch yields the processor to the program that is still ending.
        // Closing the handle does not stop the batch.
        SetPriorityClass(cmd.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(cmd.hProcess);
    }
}

// Makes a folder with its missing parents. Undo hands the same path to PathDeleteDirectory unless
// the action was built to keep the folder.
class CInActionDirectory : public CInAction {
public:
    CInActionDirectory(uint32_t flags, const wchar_t* path, bool keepOnUndo)
        : CInAction(flags), m_keep(keepOnUndo) {
        Copy(m_path, path);
    }
    bool Apply() override {
        return PathCreateDirectory(m_path, PATH_CREATE_ALL_LEVELS) == PATH_CREATE_OK;
    }
    void Undo() override {
        if (!m_keep)
            PathDeleteDirectory(m_path, PATH_DELETE_PARENTS);
    }

private:
    wchar_t m_path[PATH_CHARS];
    bool m_keep;  // shortcut folders stay
};

// Puts the program file in place, in a mode chosen by image and bytes. With both, Apply writes the
// file and Undo deletes it. With an image but zero bytes, Apply checks that the file exists and
// Undo leaves it alone. With neither, as for an uninstall, Undo deletes it. An empty m_path means
// that there is nothing to undo.
class CInActionProgram : public CInAction {
public:
    CInActionProgram(uint32_t flags, const wchar_t* path, const void* image, uint32_t bytes)
        : CInAction(flags), m_image((const uint8_t*)image), m_bytes(bytes) {
        Copy(m_path, path);
    }
    bool Apply() override {
        // No bytes: the program is already in place and is only registered.
        if (!m_bytes)
            return PathIsFile(m_path);
        // Opening for writing fails while the file is running as a program, but Windows still lets
        // such a file be renamed. The loop below moves the old file to a numbered extension, and
        // the second Open then creates a new file under the old name.
        HANDLE file = Open();
        if (file == INVALID_HANDLE_VALUE) {
            for (unsigned n = 0; n < MOVE_ASIDE_NAMES; ++n) {
                wchar_t aside[PATH_CHARS];
                wchar_t ext[8];
                StrPrintf(ext, std::size(ext), L".%03u", n);
                PathSetExtension(aside, m_path, ext, std::size(aside));
                // Clears a leftover of an earlier run from this name. If that leftover is itself
                // still in use, the move fails too and the next number is tried.
                OsDeleteFile(aside);
                if (OsMoveFile(m_path, aside))
                    break;
            }
            file = Open();
        }
        if (file == INVALID_HANDLE_VALUE) {
            // The error is read before another call can replace it, and the path is logged before
            // it is emptied. The empty path tells Undo not to delete a file that this action did
            // not write.
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CreateFile", GetLastError(), m_path);
            m_path[0] = 0;
            return false;
        }
        // The first call that fails is the one logged, with its error taken
        // before the close can change it.
        DWORD written = 0;
        const char* failed = nullptr;
        // OPEN_ALWAYS keeps the contents of an existing file, so writing 300 bytes over an old
        // file of 500 leaves 200 stale bytes at the end until SetEndOfFile cuts them off. The
        // flush brings up a late disk error while it can still fail the action.
        if (!WriteFile(file, m_image, m_bytes, &written, nullptr) || written != m_bytes)
            failed = "WriteFile";
        else if (!SetEndOfFile(file))
            failed = "SetEndOfFile";
        else if (!FlushFileBuffers(file))
            failed = "FlushFileBuffers";
        const DWORD error = failed ? GetLastError() : NO_ERROR;
        CloseHandle(file);
        // Unlike after a failed open, m_path stays set, so Undo still removes the partly written
        // file.
        if (failed) {
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, failed, error, m_path);
            return false;
        }
        OsFileGrantEveryone(m_path);
        return true;
    }
    void Undo() override {
        // An install that only registered the program in place never
        // deletes it; an uninstall (no image) does.
        if (!m_path[0] || (m_image && !m_bytes))
            return;
        // A file that is already gone counts as undone. What goes on from here is a file that
        // exists and refuses to be deleted.
        if (OsDeleteFile(m_path) || !PathIsFile(m_path))
            return;
        wchar_t running[PATH_CHARS];
        IInGetRunningProgram(running, std::size(running));
        // Only the running program's own file is left to the batch; a file held by another program
        // stays where it is.
        if (StrCmpI(running, m_path) == 0)
            ScheduleSelfDelete(m_path);
    }

private:
    // A share mode of 0 asks for exclusive access. OPEN_ALWAYS opens an existing file without
    // truncating it and creates a missing one; Apply relies on both.
    HANDLE Open() {
        return OsCreateFile(m_path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    }
    wchar_t m_path[PATH_CHARS];
    const uint8_t* m_image;  // not copied: the caller keeps it for the install's length
    uint32_t m_bytes;
};

class CInActionFile : public CInAction {
public:
    CInActionFile(uint32_t flags, const wchar_t* path, const void* data, uint32_t bytes)
        : CInAction(flags), m_data((const uint8_t*)data, bytes) {
        Copy(m_path, path);
    }
    bool Apply() override {
        if (OsWriteWholeFile(m_path, m_data.Ptr(), m_data.Count()) == OS_FILE_OK)
            return true;
        // Undo reads the empty path as nothing to delete.
        m_path[0] = 0;
        return false;
    }
    void Undo() override {
        if (m_path[0])
            OsDeleteFile(m_path);
    }

private:
    wchar_t m_path[PATH_CHARS];
    TArray<uint8_t> m_data;
};

// Shell links and Internet shortcuts need COM on the building thread for
// as long as the action lives.
class CInComAction : public CInAction {
public:
    // S_FALSE, for a thread that already has COM, is a success too and needs its own
    // CoUninitialize. A failure must not be balanced by one, so m_com remembers which it was.
    explicit CInComAction(uint32_t flags)
        : CInAction(flags), m_com(SUCCEEDED(CoInitialize(nullptr))) {}
    // CoUninitialize acts on the calling thread, so the action has to be destroyed on the thread
    // that built it.
    ~CInComAction() override {
        if (m_com)
            CoUninitialize();
    }

private:
    bool m_com;
};

// A chain of COM calls that stops at the first failure, which it keeps for
// the log line.
class CComCalls {
public:
    // True when result is a success; else keeps the call's name and result
    // unless an earlier call failed.
    bool Ok(const char* call, HRESULT result) {
        if (SUCCEEDED(result))
            return true;
        if (!m_failed) {
            m_failed = call;
            m_result = result;
        }
        return false;
    }
    // Logs the failure that ended the chain, naming the file it was making.
    void LogFailure(const wchar_t* path) const {
        // m_failed is null when the calls reported success but handed back no interface. The log
        // line then carries the starting value of m_result.
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, m_failed ? m_failed : "COM call (no interface returned)",
                           (uint32_t)m_result, path);
    }

private:
    const char* m_failed = nullptr;
    HRESULT m_result = E_NOINTERFACE;  // an interface that came back null
};

// Saves either kind of shortcut through its IPersistFile interface. That interface takes a wide
// path on Windows 9x as well, so the narrow link needs no conversion here. The object still
// belongs to the caller; the interface obtained here is released whether or not the save worked.
bool SaveAs(IUnknown* object, const wchar_t* path, CComCalls* calls) {
    IPersistFile* file = nullptr;
    if (!calls->Ok("QueryInterface (IPersistFile)",
                   object->QueryInterface(IID_IPersistFile, (void**)&file)) ||
        !file)
        return false;
    const bool saved = calls->Ok("IPersistFile::Save", file->Save(path, TRUE));
    file->Release();
    return saved;
}

// Makes a .lnk file through the shell's link object. Undo needs just the path worked out in the
// constructor, so it also works on an action whose Apply was never called.
class CInActionShortcut : public CInComAction {
public:
    CInActionShortcut(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                      const wchar_t* target, const wchar_t* arguments)
        : CInComAction(flags) {
        Copy(m_folder, folder);
        JoinName(m_path, folder, name, L".lnk");
        Copy(m_target, target);
        Copy(m_arguments, arguments);
    }
    bool Apply() override {
        bool saved = false;
        CComCalls calls;
        // The Windows 9x shell offers the narrow IShellLinkA alone, so the two branches take the
        // same steps with different string types.
        if (!OsIsWin9x()) {
            IShellLinkW* link = nullptr;
            if (calls.Ok("CoCreateInstance (ShellLink)",
                         CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellLinkW, (void**)&link)) &&
                link) {
                if (calls.Ok("IShellLink::SetPath", link->SetPath(m_target)) &&
                    calls.Ok("IShellLink::SetArguments", link->SetArguments(m_arguments)))
                    saved = SaveAs(link, m_path, &calls);
                link->Release();
            }
        } else {
            IShellLinkA* link = nullptr;
            if (calls.Ok("CoCreateInstance (ShellLink)",
                         CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IShellLinkA, (void**)&link)) &&
                link) {
                // Twice MAX_PATH leaves room for two bytes per character in a double-byte code
                // page.
                char target[MAX_PATH * 2];
                char arguments[MAX_PATH * 2];
                StrToAnsi(target, m_target, sizeof(target));
                StrToAnsi(arguments, m_arguments, sizeof(arguments));
                if (calls.Ok("IShellLink::SetPath", link->SetPath(target)) &&
                    calls.Ok("IShellLink::SetArguments", link->SetArguments(arguments)))
                    saved = SaveAs(link, m_path, &calls);
                link->Release();
            }
        }
        if (!saved) {
            calls.LogFailure(m_path);
            return false;
        }
        // SHCNE_UPDATEDIR takes the folder and not the link, which is why m_folder is kept beside
        // m_path. It is sent after the save, so that a window rereading the folder finds the link.
        if (Flags() & IN_ACTION_NOTIFY)
            SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, m_folder, nullptr);
        return true;
    }
    void Undo() override { OsDeleteFile(m_path); }

private:
    wchar_t m_folder[PATH_CHARS];
    wchar_t m_path[PATH_CHARS];
    wchar_t m_target[PATH_CHARS];
    wchar_t m_arguments[PATH_CHARS];
};

class CInActionUrl : public CInComAction {
public:
    CInActionUrl(uint32_t flags, const wchar_t* folder, const wchar_t* name, const char* address)
        : CInComAction(flags) {
        JoinName(m_path, folder, name, L".url");
        // The action owns this copy and frees it in its destructor. A null address becomes an
        // empty one.
        m_address = StrDupA(address ? address : "");
    }
    ~CInActionUrl() override { MemFree(m_address); }
    bool Apply() override {
        IUniformResourceLocatorA* url = nullptr;
        bool saved = false;
        CComCalls calls;
        if (calls.Ok("CoCreateInstance (InternetShortcut)",
                     CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IUniformResourceLocatorA, (void**)&url)) &&
            url) {
            // Flags of 0 take the address as it stands, without guessing a missing protocol.
            if (calls.Ok("IUniformResourceLocator::SetURL", url->SetURL(m_address, 0)))
                saved = SaveAs(url, m_path, &calls);
            url->Release();
        }
        if (!saved)
            calls.LogFailure(m_path);
        return saved;
    }
    void Undo() override { OsDeleteFile(m_path); }

private:
    wchar_t m_path[PATH_CHARS];
    char* m_address;
};

// Holds the steps shared by the registry actions: Apply creates the key and lets Write store the
// value, and Undo deletes the value and then tries to delete the key. A derived class supplies the
// data and Write.
class CInActionReg : public CInAction {
public:
    CInActionReg(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value)
        : CInAction(flags), m_root(root) {
        Copy(m_key, key);
        Copy(m_value, value);
    }
    bool Apply() override {
        OsRegKey key = OsRegCreateKey((OsRegKey)m_root, m_key, OS_REG_ACCESS_ALL);
        if (!key)
            return false;
        // With no value name, making the key is the whole action. An empty name therefore cannot
        // be used to set the key's default value.
        const bool ok = !m_value[0] || Write(key);
        OsRegCloseKey(key);
        return ok;
    }
    void Undo() override {
        if (m_value[0]) {
            OsRegKey key = OsRegOpenKey((OsRegKey)m_root, m_key, OS_REG_ACCESS_ALL);
            OsRegDeleteValue(key, m_value);
            OsRegCloseKey(key);
        }
        // Refused while the key still has subkeys.
        OsRegDeleteKey((OsRegKey)m_root, m_key);
    }

protected:
    // Apply calls this with an open key and a value name that is not empty. Apply also closes the
    // key, so Write must not.
    virtual bool Write(OsRegKey key) = 0;
    const wchar_t* Value() const { return m_value; }

private:
    HKEY m_root;
    wchar_t m_key[PATH_CHARS];
    wchar_t m_value[PATH_CHARS];  // empty: the action makes the key only
};

class CInActionRegString : public CInActionReg {
public:
    CInActionRegString(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value,
                       const wchar_t* string)
        : CInActionReg(flags, root, key, value) {
        Copy(m_string, string);
    }

protected:
    bool Write(OsRegKey key) override { return OsRegSetString(key, Value(), m_string); }

private:
    wchar_t m_string[PATH_CHARS];
};

class CInActionRegDword : public CInActionReg {
public:
    CInActionRegDword(uint32_t flags, HKEY root, const wchar_t* key, const wchar_t* value,
                      uint32_t number)
        : CInActionReg(flags, root, key, value), m_number(number) {}

protected:
    bool Write(OsRegKey key) override { return OsRegSetDword(key, Value(), m_number); }

private:
    uint32_t m_number;
};

// Does nothing on install and deletes the matching files on Undo. The search runs at Undo, so
// files that appeared after the action was built are found too.
class CInActionDeleteFiles : public CInAction {
public:
    CInActionDeleteFiles(uint32_t flags, const wchar_t* pattern) : CInAction(flags) {
        Copy(m_pattern, pattern);
    }
    bool Apply() override { return true; }
    void Undo() override {
        // The list is complete before the first deletion, so deleting does not disturb a running
        // search. A file that cannot be deleted does not stop the others.
        TArray<PathFindEntry> entries;
        PathFindFiles(&entries, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
        for (unsigned i = 0; i < entries.Count(); ++i)
            OsDeleteFile(entries[i].path);
    }

private:
    wchar_t m_pattern[PATH_CHARS];
};

// Takes the game out of the Game Explorer on Undo; Apply registers nothing. m_guid is the instance
// id for RemoveGame, and m_program just names the game in the log lines.
class CInActionGameExplorer : public CInAction {
public:
    CInActionGameExplorer(uint32_t flags, const GUID& guid, const wchar_t* programPath)
        : CInAction(flags), m_guid(guid) {
        Copy(m_program, programPath);
    }
    bool Apply() override { return true; }
    void Undo() override {
        // COM is needed for this one step, so it is started here and not held for the life of the
        // action. The interface must be released before the matching CoUninitialize.
        const bool com = SUCCEEDED(CoInitialize(nullptr));
        IGameExplorerImpl* explorer = nullptr;
        const HRESULT created = CoCreateInstance(CLSID_GameExplorerImpl, nullptr,
                                                 CLSCTX_INPROC_SERVER, IID_IGameExplorerImpl,
                                                 (void**)&explorer);
        if (SUCCEEDED(created) && explorer) {
            const HRESULT removed = explorer->RemoveGame(m_guid);
            if (FAILED(removed))
                ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "IGameExplorer::RemoveGame", (uint32_t)removed,
                                   m_program);
            explorer->Release();
        } else {
            ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "CoCreateInstance (Game Explorer)", (uint32_t)created,
                               m_program);
        }
        if (com)
            CoUninitialize();
    }

private:
    GUID m_guid;
    wchar_t m_program[PATH_CHARS];
};

}  // namespace

// Frees the actions without undoing them, so a caller that wants the changes reversed has to call
// Undo first. The delete reaches the derived destructors, which free memory and leave COM.
void InActionList::Clear() {
    for (unsigned i = 0; i < m_actions.Count(); ++i)
        delete m_actions[i];
    m_actions.SetCount(0, 0);
}

// The action classes are local to this source, so these functions are the way to build them. Each
// returns a new object that the caller owns and frees with delete.
CInAction* InNewDirectoryAction(uint32_t flags, const wchar_t* path, bool keepOnUndo) {
    return new CInActionDirectory(flags, path, keepOnUndo);
}

// The image has to stay valid until Apply has run. Undo tests the pointer for null but does not
// read through it.
CInAction* InNewProgramAction(uint32_t flags, const wchar_t* path, const void* image,
                              uint32_t bytes) {
    return new CInActionProgram(flags, path, image, bytes);
}

CInAction* InNewFileAction(uint32_t flags, const wchar_t* path, const void* data, uint32_t bytes) {
    return new CInActionFile(flags, path, data, bytes);
}

// The name comes without an extension; JoinName supplies ".lnk".
CInAction* InNewShortcutAction(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                               const wchar_t* target, const wchar_t* arguments) {
    return new CInActionShortcut(flags, folder, name, target, arguments);
}

CInAction* InNewUrlAction(uint32_t flags, const wchar_t* folder, const wchar_t* name,
                          const char* address) {
    return new CInActionUrl(flags, folder, name, address);
}

// An empty value makes an action for the key alone, and string is then not used.
CInAction* InNewRegStringAction(uint32_t flags, HKEY root, const wchar_t* key,
                                const wchar_t* value, const wchar_t* string) {
    return new CInActionRegString(flags, root, key, value, string);
}

CInAction* InNewRegDwordAction(uint32_t flags, HKEY root, const wchar_t* key,
                               const wchar_t* value, uint32_t number) {
    return new CInActionRegDword(flags, root, key, value, number);
}

CInAction* InNewDeleteFilesAction(uint32_t flags, const wchar_t* pattern) {
    return new CInActionDeleteFiles(flags, pattern);
}

CInAction* InNewGameExplorerAction(uint32_t flags, const GUID& guid, const wchar_t* programPath) {
    return new CInActionGameExplorer(flags, guid, programPath);
}

namespace {

// The text as the command processor reads it inside double quotes: '%'
// doubled, so that no variable is expanded from a path.
void AppendBatchPath(TArray<char>* text, const wchar_t* path) {
    char narrow[PATH_CHARS * 2];
    StrToAnsi(narrow, path, sizeof(narrow));
    for (const char* c = narrow; *c; ++c) {
        // The formatter turns "%%%%" into "%%", which the command processor reads as one '%', so
        // "C:\50%\a" is written as "C:\50%%\a". Other characters go in as a %c argument and are
        // never taken as a format.
        if (*c == '%')
            StrPrintfAppendA(text, "%%%%");
        else
            StrPrintfAppendA(text, "%c", *c);
    }
}

}  // namespace

// Writes a script that deletes the program, retries while the file exists, removes the folder and
// at last deletes itself. The paths are quoted so that spaces do not split them. A plain rmdir
// removes just an empty folder, so leftover files keep theirs. The batch's own deletion has to be
// the last line, since the command processor reads the script from that file as it goes.
void InBuildSelfDeleteBatch(const wchar_t* programPath, const wchar_t* folder,
                            const wchar_t* batchPath, TArray<char>* text) {
    ASSERT(programPath);
    ASSERT(folder);
    ASSERT(batchPath);
    ASSERT(text);
    text->SetCount(0, 0);
    // Tries for about a minute (one ping per second), then gives up, so that
    // a file that stays locked never keeps a hidden loop running.
    StrPrintfAppendA(text, "set n=0\r\n:l\r\ndel \"");
    AppendBatchPath(text, programPath);
    StrPrintfAppendA(text, "\"\r\nif not exist \"");
    AppendBatchPath(text, programPath);
    // n is raised after a failed deletion and compared at once, so the 60th failure leaves the
    // loop after 59 waits. Two echo requests go out one second apart, which makes the pause. At :d
    // the script continues the same way whether the program was deleted or not.
    StrPrintfAppendA(text, "\" goto d\r\nset /a n+=1\r\nif %%n%% geq 60 goto d\r\n"
                           "ping -n 2 127.0.0.1 >nul\r\ngoto l\r\n:d\r\nrmdir \"");
    AppendBatchPath(text, folder);
    StrPrintfAppendA(text, "\"\r\ndel \"");
    AppendBatchPath(text, batchPath);
    StrPrintfAppendA(text, "\"\r\n");
}
