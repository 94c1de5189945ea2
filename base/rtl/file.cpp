/*
 * Gives disk files and archive streams one set of handle calls. A path or id is decoded and
 * range-checked first; then a CFile is made around a file-table record, and which of its two
 * record pointers is set decides whether later calls go to the ExeArchive or the ExeFile
 * functions. Id paths and null archive handles share one atomic default-archive pointer, which the
 * destructor of the archive's object clears. A lock raises a count in the object that an unlock
 * must bring back to zero before the object is destroyed.
 */
#include "base/rtl/file.h"

#include <atomic>

#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"

namespace {

// Both handle kinds are created and looked up under this one key, so the lookup does not tell an
// archive from a stream or a disk file; the fields of CFile do.
constexpr uint32_t FILE_KEY = HANDLE_KEY("file");

// The object behind an HFile or an HArchive: an archive stream (m_archive
// and m_fileId), an archive itself (m_archive, m_fileId 0) or a disk file of
// the file table (m_standalone).
class CFile : public CHandleObject {
public:
    ~CFile() override;

    CFileRecord* m_archive = nullptr;     // referenced by this object
    CFileRecord* m_standalone = nullptr;  // referenced by this object
    uint32_t m_fileId = 0;
    // Meaningful only when m_fileId is not 0; the openers have limited it to 0 to 255 by then.
    uint32_t stream = 0;
    // The flags as the opener passed them. On an archive they also limit what its streams may be
    // opened for.
    uint32_t m_flags = 0;
    uint32_t opened = 0;  // the archive's per-stream state, set while the stream is open
    // Locks taken and not yet released. Atomic because one handle may be locked and unlocked from
    // several threads.
    std::atomic<unsigned> m_lockCount{0};
};

// A plain pointer that takes no reference: closing the archive's handle is not held up by its
// being the default.
std::atomic<CFile*> s_defaultArchive{nullptr};

// Gives back what the object holds: the default-archive slot, then the open stream, then the one
// record reference.
CFile::~CFile() {
    ASSERT(!m_lockCount);
    ASSERT_TEXT((m_archive != nullptr) != (m_standalone != nullptr), "(m_archive != NULL) != (m_standalone != NULL)");
    // Without this the default pointer would outlive the object. Once it is null, calls that need
    // a default archive stop at the "archivePtr" assertion.
    if (s_defaultArchive.load() == this) {
        ASSERT(PropIsDefault());
        s_defaultArchive.store(nullptr);
    }
    // The stream must be closed while the archive reference is still held, because the release
    // below may end the record's life. An object for a whole archive has m_fileId 0 and skips
    // this.
    if (m_fileId)
        ExeArchiveCloseStream(m_archive, m_fileId, stream, &opened);
    if (m_archive) {
        ExeArchiveRelease(m_archive);
    } else {
        ASSERT(m_standalone);
        ExeFileRelease(m_standalone);
    }
}

CFile* FileObject(HFile file) {
    CFile* filePtr = static_cast<CFile*>(HandleGetObject(file, FILE_KEY));
    ASSERT(filePtr);
    return filePtr;
}

// The archive object of a handle, or the default archive for null.
CFile* ArchiveObject(HArchive archive) {
    CFile* archivePtr = archive ? static_cast<CFile*>(HandleGetObject(archive, FILE_KEY))
                                : s_defaultArchive.load();
    ASSERT(archivePtr);
    return archivePtr;
}

// Callers may pass null for the error word. Only failure paths come here, so a preset value
// survives a success.
void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

// Opens a stream of the archive that source is.
HFile OpenStream(CFile* archivePtr, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* error) {
    ASSERT(archivePtr);
    const CFile& source = *archivePtr;
    ASSERT(source.m_archive);
    ASSERT(fileId);
    // Reading and writing must both be allowed by the archive's own flags. Flags 3 (read and
    // write) on an archive opened with 1 leave 3 & ~1 = 2, which is fatal. The other flag bits are
    // masked out and not compared.
    ASSERT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags));
    uint32_t opened = 0;
    // Opened before the object is made, so a failure has nothing to undo. Whatever the cause, the
    // caller sees error 2.
    if (!ExeArchiveStreamOpen(source.m_archive, fileId, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    CFile* filePtr = new CFile;
    filePtr->m_archive = source.m_archive;
    filePtr->m_fileId = fileId;
    filePtr->stream = stream;
    filePtr->m_flags = flags;
    filePtr->opened = opened;
    {
        // A stream handle keeps its archive alive even while no stream of
        // it is open (opened only for writing, or only to ask whether the
        // stream exists).
        CFileTableLock lock;
        source.m_archive->IncRef();
    }
    return HandleCreate<HFile>(filePtr, "HFile", FILE_KEY);
}

// The full path of a disk path; error 3 when it cannot be made.
bool FullPath(const wchar_t* path, wchar_t (&fullPath)[PATH_CHARS], uint32_t* error) {
    // An empty path is refused here, before any attempt to complete it. The path itself must not
    // be null; the callers assert that.
    if (!*path || !PathFromString(fullPath, path, PATH_CHARS)) {
        SetError(error, FILE_ERROR_BAD_PATH);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Id paths.

bool FileIdToPath(uint32_t fileId, wchar_t out[3]) {
    ASSERT(fileId);
    // Emptied first, so a refused id leaves an empty string and not the caller's old contents.
    out[0] = 0;
    if (!FileIdInRange(fileId, 0, L"FileIdToPath"))
        return false;
    // The id less 1 is written as two digits in base 0xFF00, low digit first, each raised by 0x100
    // so that no character is zero or looks like a plain letter. Id 0xFF01 gives 0xFF00, so the
    // digits are 0 and 1 and the characters 0x100 and 0x101.
    out[0] = (wchar_t)((fileId - 1) % 0xFF00 + 0x100);
    out[1] = (wchar_t)((fileId - 1) / 0xFF00 + 0x100);
    out[2] = 0;
    return true;
}

bool FileIdStreamToPath(uint32_t fileId, uint32_t stream, wchar_t out[4]) {
    ASSERT(fileId);
    out[0] = 0;
    if (!FileIdInRange(fileId, stream, L"FileIdStreamToPath"))
        return false;
    // Cannot fail here, as the id has just passed the same check. It also writes the terminator at
    // out[2], which completes the path for stream 0.
    FileIdToPath(fileId, out);
    if (stream) {
        // The range check keeps stream within eight bits, so it cannot disturb the 0x100 bit:
        // stream 5 becomes 0x105 and 255 becomes 0x1FF.
        out[2] = (wchar_t)(0x100 | stream);
        out[3] = 0;
    }
    return true;
}

bool FileIdInRange(uint32_t fileId, uint32_t stream, const wchar_t* call) {
    // Id 0 passes this test; the callers here assert against it beforehand.
    if (fileId <= FILE_ID_MAX && stream <= FILE_STREAM_MAX)
        return true;
    LogMsg(LOG_WARNING, L"%s: file id 0x%x stream 0x%x is out of range", call, fileId, stream);
    return false;
}

uint32_t ExtractArchiveFileId(const wchar_t* path, uint32_t* stream) {
    const wchar_t* data = path;
    ASSERT(data);
    if (stream)
        *stream = 0;
    // The characters are tested in order and the tests stop at the first that fails, so nothing is
    // read beyond the terminator of a short path.
    if (data[0] < 0x100 || data[1] < 0x100)
        return 0;
    uint32_t streamNumber = 0;
    if (data[2]) {
        if (data[2] < 0x100 || data[3])
            return 0;
        streamNumber = data[2] & 0xFF;
    }
    // Undoes the base 0xFF00 coding: 0xFF00FF is 0x100 + 0x100 * 0xFF00 - 1. Characters 0x100 and
    // 0x101 give 0x1000000 - 0xFF00FF = 0xFF01. The lowest pair gives 1, which leaves 0 free to
    // mean "not an id path", and the highest gives FILE_ID_MAX without overflow.
    const uint32_t fileId = (uint32_t)data[0] + (uint32_t)data[1] * 0xFF00 - 0xFF00FF;
    if (fileId && stream)
        *stream = streamNumber;
    return fileId;
}

// ---------------------------------------------------------------------------
// Files.

HFile FileHandleOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    ASSERT(path);
    ASSERT(!(flags & FILE_OPEN_WRITE) || !(flags & FILE_OPEN_READ_ONLY));
    uint32_t stream = 0;
    // The id form is tried first; only what does not decode is treated as a disk path.
    if (const uint32_t fileId = ExtractArchiveFileId(path, &stream)) {
        CFile* archivePtr = s_defaultArchive.load();
        ASSERT(archivePtr);
        return OpenStream(archivePtr, fileId, stream, flags, error);
    }

    wchar_t fullPath[PATH_CHARS];
    if (!FullPath(path, fullPath, error))
        return nullptr;
    uint32_t openError = 0;
    // FILE_OPEN_RESIZE_SAFE is held back from the file table. It stays in m_flags, where
    // FileHandleWrite reads it for each write.
    CFileRecord* record =
        ExeFileOpen(fullPath, flags & (FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_READ_ONLY), &openError);
    if (!record) {
        SetError(error, openError);
        return nullptr;
    }
    CFile* filePtr = new CFile;
    // The reference that came with the record now belongs to the object, whose destructor releases
    // it.
    filePtr->m_standalone = record;
    filePtr->m_flags = flags;
    return HandleCreate<HFile>(filePtr, "HFile", FILE_KEY);
}

HFile FileHandleOpenId(uint32_t fileId, uint32_t flags, uint32_t* error) {
    CFile* archivePtr = s_defaultArchive.load();
    ASSERT(archivePtr);
    ASSERT(fileId);
    // A raw id has not been through the path decoder, which cannot yield one above the limit, so
    // it is checked here.
    if (!FileIdInRange(fileId, 0, L"FileHandleOpenId")) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    return OpenStream(archivePtr, fileId, 0, flags, error);
}

HFile ArchiveOpenFile(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* error) {
    CFile* archivePtr = ArchiveObject(archive);
    ASSERT(fileId);
    if (!FileIdInRange(fileId, stream, L"ArchiveOpenFile")) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    return OpenStream(archivePtr, fileId, stream, flags, error);
}

bool FileHandleIsLoaded(HFile file) {
    CFile* filePtr = FileObject(file);
    ASSERT_TEXT(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (filePtr->m_archive) {
        // An object for an archive itself has m_fileId 0 and no contents of its own to ask about.
        ASSERT_TEXT(filePtr->m_fileId, "m_fileId");
        return ExeArchiveStreamIsLoaded(filePtr->m_archive, filePtr->m_fileId, filePtr->stream);
    }
    return ExeFileIsLoaded(filePtr->m_standalone);
}

const void* FileHandleLock(HFile file, unsigned* bytes) {
    ASSERT(bytes);
    CFile* filePtr = FileObject(file);
    ASSERT_TEXT(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    uint32_t size = 0;
    const void* data;
    if (filePtr->m_archive) {
        ASSERT_TEXT(filePtr->m_fileId, "m_fileId");
        data = ExeArchiveStreamLock(filePtr->m_archive, filePtr->m_fileId, filePtr->stream, &size);
    } else {
        data = ExeFileLock(filePtr->m_standalone, &size);
    }
    // Counted even when the contents came back as 0 bytes, so a failed read needs its unlock too.
    ++filePtr->m_lockCount;
    *bytes = size;
    return data;
}

wchar_t* FileHandleLockText(HFile file, unsigned* chars) {
    ASSERT(chars);
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    uint32_t textBytes = 0;
    // The text, not the data locked above, is what the caller gets and must hand to
    // FileHandleUnlock. Four ANSI bytes become a mark and four characters, 10 bytes, so *chars is
    // 5.
    const void* text = ExeFileMakeText(data, bytes, &textBytes);
    *chars = textBytes / 2;
    return static_cast<wchar_t*>(const_cast<void*>(text));
}

void FileHandleUnlock(HFile file, const void* data) {
    CFile* filePtr = FileObject(file);
    ASSERT(data);
    // Catches an unlock without a lock, which would wrap the unsigned count round to a huge value.
    ASSERT(filePtr->m_lockCount);
    // The buffer is found from its pointer alone, so archive data, disk data and converted text
    // are all released the same way.
    ExeFileFreeBuffer(data);
    --filePtr->m_lockCount;
}

bool FileHandleWrite(HFile file, const void* buffer, unsigned bytes) {
    CFile* filePtr = FileObject(file);
    ASSERT(buffer);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    if (filePtr->m_archive) {
        ASSERT_TEXT(filePtr->m_fileId, "m_fileId");
        // The stream state goes by address, since the same word is handed to ExeArchiveCloseStream
        // when the object is destroyed.
        return ExeArchiveStreamWrite(filePtr->m_archive, filePtr->m_fileId, filePtr->stream, buffer, bytes, 0,
                                     &filePtr->opened);
    }
    return ExeFileWrite(filePtr->m_standalone, buffer, bytes, (filePtr->m_flags & FILE_OPEN_RESIZE_SAFE) != 0);
}

uint32_t FileHandleGetIoError(HFile file) {
    CFile* filePtr = FileObject(file);
    if (!filePtr->m_standalone)
        return 0;
    // A failed write or flush takes precedence; a read error is reported only when there is none.
    if (const uint32_t error = ExeFileGetIoError(filePtr->m_standalone))
        return error;
    return ExeFileGetReadError(filePtr->m_standalone);
}

uint32_t FileHandleWaitWritten(HFile file) {
    CFile* filePtr = FileObject(file);
    if (!filePtr->m_standalone)
        return 0;
    return ExeFileWaitWritten(filePtr->m_standalone);
}

uint64_t FileHandleGetTime(HFile file) {
    CFile* filePtr = FileObject(file);
    return ExeFileGetTime(filePtr->m_archive ? filePtr->m_archive : filePtr->m_standalone);
}

CFileRecord* FileHandleGetExeFile(HFile file) {
    CFile* filePtr = FileObject(file);
    return filePtr->m_archive ? filePtr->m_archive : filePtr->m_standalone;
}

// Null does not stand for the default archive here, unlike in the calls that use ArchiveObject.
CFileRecord* FileHandleGetExeFile(HArchive archive) {
    CFile* filePtr = static_cast<CFile*>(HandleGetObject(archive, FILE_KEY));
    ASSERT(filePtr);
    return filePtr->m_archive;
}

bool FileDeletePath(const wchar_t* path, uint32_t* error) {
    ASSERT(path);
    // The stream part of the path is dropped: the path of stream 5 of an id deletes by the id
    // alone.
    if (const uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        CFile* archivePtr = s_defaultArchive.load();
        ASSERT(archivePtr);
        if (!ExeArchiveDeleteFile(archivePtr->m_archive, fileId)) {
            SetError(error, FILE_ERROR_NOT_FOUND);
            return false;
        }
        return true;
    }
    wchar_t fullPath[PATH_CHARS];
    if (!FullPath(path, fullPath, error))
        return false;
    uint32_t deleteError = 0;
    if (!ExeFileDeletePath(fullPath, &deleteError)) {
        SetError(error, deleteError);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Archives.

HArchive ArchiveOpen(const wchar_t* path, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
    ASSERT(path);
    ASSERT(!ExtractArchiveFileId(path, 0));
    wchar_t fullPath[PATH_CHARS];
    if (!FullPath(path, fullPath, error))
        return nullptr;
    uint32_t openError = 0;
    CFileRecord* record = ExeArchiveOpen(fullPath, flags, &openError, progress);
    if (!record) {
        SetError(error, openError);
        return nullptr;
    }
    CFile* archivePtr = new CFile;
    // m_fileId stays 0, which marks the object as the archive itself and keeps the destructor from
    // closing a stream.
    archivePtr->m_archive = record;
    archivePtr->m_flags = flags;
    return HandleCreate<HArchive>(archivePtr, "HArchive", FILE_KEY);
}

void ArchiveSetDefault(HArchive archive) {
    ASSERT(PropIsDefault());
    // Null has to be handled before ArchiveObject, which would turn it into the present default
    // and leave that in place.
    s_defaultArchive.store(archive ? ArchiveObject(archive) : nullptr);
}

bool ArchiveHasDefault() {
    return s_defaultArchive.load() != nullptr;
}

bool ArchiveFileExists(HArchive archive, uint32_t fileId, uint32_t stream) {
    CFile* archivePtr = ArchiveObject(archive);
    ASSERT(fileId);
    if (!FileIdInRange(fileId, stream, L"ArchiveFileExists"))
        return false;
    return ExeArchiveFindStream(archivePtr->m_archive, fileId, stream);
}

bool ArchivePathExists(HArchive archive, const wchar_t* idPath) {
    CFile* archivePtr = ArchiveObject(archive);
    uint32_t stream = 0;
    const uint32_t fileId = ExtractArchiveFileId(idPath, &stream);
    // No range check is needed, because a decoded id and stream cannot exceed the limits. A path
    // that is not an id path gives 0 and so false, without a log line.
    return fileId && ExeArchiveFindStream(archivePtr->m_archive, fileId, stream);
}

bool ArchiveDeleteFile(HArchive archive, uint32_t fileId) {
    CFile* archivePtr = ArchiveObject(archive);
    ASSERT(fileId);
    if (!FileIdInRange(fileId, 0, L"ArchiveDeleteFile"))
        return false;
    return ExeArchiveDeleteFile(archivePtr->m_archive, fileId);
}

bool ArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId) {
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    *lowestFileId = 0;
    *highestFileId = 0;
    // Both results are already 0 by now, so they hold 0 even when the archive or the id is
    // refused.
    CFile* archivePtr = ArchiveObject(archive);
    ASSERT(fileId);
    if (!FileIdInRange(fileId, 0, L"ArchiveGetIdRange"))
        return false;
    return ExeArchiveGetIdRange(archivePtr->m_archive, fileId, lowestFileId, highestFileId);
}

void ArchiveSetAutoFlush(HArchive archive, bool value) {
    ExeArchiveSetAutoFlush(ArchiveObject(archive)->m_archive, value);
}
