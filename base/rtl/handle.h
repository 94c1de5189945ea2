// Handles: opaque, typed names for reference-counted engine objects.
//
// Every object that other modules reach through a handle derives from
// CHandleObject, which holds its reference count. A handle is the address of
// a handle record {object, type name, access key, close procedure, duplicate
// procedure}; records come from one process-wide pool of HandleChunk blocks
// (256 records each) guarded by one lock. Any thread may create, look up,
// duplicate and close handles; looking up takes no lock.
//
// Handle types are distinct C++ types, so that a model handle cannot be passed
// where a texture handle is expected. A module declares its type once,
//
//     HANDLE_DECLARE(HCryptKey);                 // in its public header
//
// and wraps the generic calls with its own type name and access key:
//
//     HCryptKey key = HandleCreate<HCryptKey>(object, "HCryptKey", HANDLE_KEY("cryp"));
//     auto* rc4 = static_cast<CCryptRc4*>(HandleGetObject(key, HANDLE_KEY("cryp")));
//     HandleClose(key);
//
// Contracts (each broken one is a fatal assertion with the quoted text):
//   - HandleCreate takes one reference of the object ("object": not null).
//   - HandleGetObject of a null handle is null. A closed handle fails
//     "rec->object" while its record has not been reused; a handle whose
//     record was made with a non-zero access key that differs from the
//     caller's fails with the text
//     "accessKey (0x<caller's>) != rec->accessKey (0x<record's>),  recObject (0x<object>)".
//     Key 0 in the record accepts any caller's key.
//   - HandleDuplicate ("handle", "rec->object") makes a second record for the
//     same object and takes one more reference.
//   - HandleClose ("handle", "rec->object") releases the handle's reference
//     (the object is deleted when it was the last) and frees the record.
//     HandleCloseSafe does the same but ignores a null handle; it returns 0.
//   - A handle must not be used after it is closed. The check above catches
//     that only while the pool still holds a live record: when the last live
//     handle of the process closes, every chunk is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// The base of every object behind a handle. The count starts at 0; each
// handle (and each other owner that calls IncRef) holds one reference. The
// object must be allocated with new (the program's allocator); DecRef deletes
// it when the count falls from 1 to 0. Counts change atomically, so any
// thread may add or release references.
class CHandleObject {
public:
    CHandleObject() = default;
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;

    // Asserts "!m_refCount": an object is destroyed only through DecRef.
    virtual ~CHandleObject();

    void IncRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }

    // Releases one reference. A release at count 0 fails "prevCount"; the
    // release that takes the count from 1 to 0 deletes the object.
    void DecRef();

    long RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<long> m_refCount{0};
};

// A four-character access key, first letter in the high byte:
// HANDLE_KEY("file") == 0x66696C65, HANDLE_KEY("cmd") == 0x00636D64.
constexpr uint32_t HandleKey(const char* tag) {
    uint32_t key = 0;
    for (int i = 0; i < 4 && tag[i]; ++i)
        key = (key << 8) | (uint8_t)tag[i];
    return key;
}
#define HANDLE_KEY(tag) HandleKey(tag)

// The key of a record that accepts any caller's key.
constexpr uint32_t HANDLE_KEY_ANY = 0;

// The record behind every handle; its layout is private to the handle layer.
struct HandleRec;

// Called with the record after its reference was released, as it closes.
using HandleCloseProc = void (*)(HandleRec* record);
// Called after HandleDuplicate filled the new record.
using HandleDuplicateProc = void (*)(HandleRec* oldRecord, HandleRec* newRecord);

// Declares a distinct handle type: a pointer to a type of its own that never
// converts to another handle type.
#define HANDLE_DECLARE(name)                                   \
    struct name##__ {                                          \
        static constexpr bool VH_HANDLE_TYPE = true;            \
    };                                                         \
    using name = name##__*

template <class H>
concept HandleType = std::is_pointer_v<H> && std::remove_pointer_t<H>::VH_HANDLE_TYPE;

// The untyped handle, for code that stores handles of any type.
HANDLE_DECLARE(HHandle);

// The untyped calls. Modules use the typed templates below.
HandleRec* HandleCreateRec(CHandleObject* object, const char* typeName, uint32_t accessKey,
                           HandleCloseProc closeProc, HandleDuplicateProc duplicateProc);
CHandleObject* HandleGetObjectRec(HandleRec* handle, uint32_t accessKey);
HandleRec* HandleDuplicateRec(HandleRec* handle);
void HandleCloseRec(HandleRec* handle);
int HandleCloseSafeRec(HandleRec* handle);

template <HandleType H>
inline HandleRec* HandleToRec(H handle) {
    return reinterpret_cast<HandleRec*>(handle);
}

template <HandleType H>
inline H HandleFromRec(HandleRec* record) {
    return reinterpret_cast<H>(record);
}

// Creates a handle of type H to object, taking one reference. typeName is a
// static string ("HCryptKey"); accessKey is the type's HANDLE_KEY, or 0 to
// accept any key. Every handle type passes null procedures; they exist for
// objects that must learn of closes and duplicates.
template <HandleType H>
inline H HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey,
                      HandleCloseProc closeProc = nullptr,
                      HandleDuplicateProc duplicateProc = nullptr) {
    return HandleFromRec<H>(HandleCreateRec(object, typeName, accessKey, closeProc, duplicateProc));
}

// The object of a live handle (no reference is taken); null for a null handle.
template <HandleType H>
inline CHandleObject* HandleGetObject(H handle, uint32_t accessKey) {
    return HandleGetObjectRec(HandleToRec(handle), accessKey);
}

// A second handle of the same type to the same object (one more reference).
template <HandleType H>
inline H HandleDuplicate(H handle) {
    return HandleFromRec<H>(HandleDuplicateRec(HandleToRec(handle)));
}

// Releases the handle's reference and frees its record.
template <HandleType H>
inline void HandleClose(H handle) {
    HandleCloseRec(HandleToRec(handle));
}

// As HandleClose, but a null handle does nothing. Returns 0.
template <HandleType H>
inline int HandleCloseSafe(H handle) {
    return HandleCloseSafeRec(HandleToRec(handle));
}
