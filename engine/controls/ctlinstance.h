// The control-instance template: a control keeps its per-frame object in
// its class slot of the frame, made on FRAME_MSG_CREATE and freed on
// FRAME_MSG_DESTROY; every other message finds it from the header.
#pragma once

#include <new>
#include <utility>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame.h"

// The instance of the message's class. A class slot that is missing or
// empty is a caller fault.
template <typename T>
T* CtlInstanceFromMsg(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(*hdr->param, "*hdr.param");
    return static_cast<T*>(*hdr->param);
}

// Makes the instance into the empty slot ("!*hdr.param").
template <typename T, typename... Args>
T* CtlInstanceCreate(const FrameMsgHdr* hdr, Args&&... args) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(!*hdr->param, "!*hdr.param");
    T* obj = new (MEM_ALLOC(sizeof(T), 0)) T(std::forward<Args>(args)...);
    *hdr->param = obj;
    return obj;
}

// Frees the instance and empties the slot; nothing when it is empty.
template <typename T>
void CtlInstanceDestroy(const FrameMsgHdr* hdr) {
    if (T* obj = static_cast<T*>(*hdr->param)) {
        obj->~T();
        MemFree(obj);
        *hdr->param = nullptr;
    }
}
