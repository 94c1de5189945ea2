#include "base/services/dataupgrade.h"

#include "base/os/oserr.h"
#include "base/rtl/mem.h"

namespace {

void CopyInto(TArray<uint8_t>* target, unsigned bytes, const void* data) {
    target->SetCount(bytes, bytes);
    if (bytes)
        MemCopy(target->Ptr(), data, bytes);
}

}  // namespace

unsigned DataUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                     const DataUpgradeProc* procedures, void* state, TArray<uint8_t>* outArray) {
    ASSERT(data || !bytes);
    ASSERT(fromVersion <= toVersion);
    ASSERT(outArray);
    ASSERT(procedures || fromVersion == toVersion);

    TArray<uint8_t> scratch;
    scratch.SetChunkSize(256);

    // The first step writes to the scratch array, so that a record held in
    // the caller's output array is not overwritten while it is read; the
    // steps then alternate between the two arrays.
    TArray<uint8_t>* arrays[2] = {&scratch, outArray};
    TArray<uint8_t>* current = nullptr;  // null: the record is still the caller's data
    unsigned next = 0;
    unsigned version = fromVersion;
    while (version != toVersion) {
        DataUpgradeProc procedure = procedures[version];
        if (!procedure)
            break;
        TArray<uint8_t>* target = arrays[next];
        target->Truncate(0);
        const void* input = current ? current->Ptr() : data;
        unsigned inputBytes = current ? current->Count() : bytes;
        if (!procedure(inputBytes, input, state, target))
            break;
        current = target;
        next ^= 1;
        ++version;
    }

    if (current == outArray)
        return version;
    if (current) {
        CopyInto(outArray, current->Count(), current->Ptr());
        return version;
    }
    // No step done: the caller's record is the result. It may already be the
    // output array's contents, or lie inside them.
    uintptr_t dataAddress = (uintptr_t)data;
    uintptr_t outAddress = (uintptr_t)outArray->Ptr();
    if (bytes && dataAddress >= outAddress && dataAddress < outAddress + outArray->Count()) {
        CopyInto(&scratch, bytes, data);
        CopyInto(outArray, bytes, scratch.Ptr());
    } else {
        CopyInto(outArray, bytes, data);
    }
    return version;
}
