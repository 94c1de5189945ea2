// The game-control instance: a game control or window keeps one object per
// frame, derived from UiCtlInstance, in its class slot. UiCtlInstanceRun<T>
// makes it on FRAME_MSG_CREATE, turns the frame messages into calls of its
// virtual operations (UiCtlInstance::Dispatch) and deletes it on
// FRAME_MSG_DESTROY. A procedure built on it handles its own control
// messages (>= FRAME_MSG_EX) and its class query first, reading the object
// with UiCtlInstanceFromMsg, and hands every other message to
// UiCtlInstanceRun<T>. Game thread only.
#pragma once

#include <cstdint>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame.h"

class UiCtlInstance {
public:
    // The frame the object belongs to; the template sets it right after
    // construction.
    uint32_t frameId = 0;

    // Calls the operation of the message's row (none for codes outside the
    // table) and then always passes the message on with FrameDefProc, whose
    // result it returns: an operation neither stops a message nor changes
    // its result.
    int Dispatch(const FrameMsgHdr* hdr, void* data, void* out);

    // Each operation gets the message's data unless its comment says
    // otherwise; every default does nothing.
    virtual void OnUpdate(void* data) { (void)data; }           // broadcast 60
    virtual void OnTick(void* data) { (void)data; }             // broadcast 61
    virtual void OnLayerRect(void* data) { (void)data; }        // 1
    virtual void OnChar(void* data) { (void)data; }             // 3
    virtual void OnQueryClose(void* out) { (void)out; }         // 7: the int veto word
    virtual void OnPaint(void* data) { (void)data; }            // 8
    virtual void OnCreate(void* data) { (void)data; }           // 9: the create parameter record
    virtual void Reserved7() {}                                  // never called
    virtual void OnDestroy() {}                                  // 11
    virtual void OnEnable(void* data) { (void)data; }           // 12
    virtual void OnGetInsets(void* out) { (void)out; }          // 19: the FrameInsets record
    virtual void Reserved11() {}                                 // never called
    virtual void Reserved12() {}                                 // never called
    virtual void OnKeyDown(void* data) { (void)data; }          // 30
    virtual void OnKeyRemap() {}                                 // broadcast 63
    virtual void OnLanguage(void* data) { (void)data; }         // broadcast 64
    virtual void OnMouseDown(void* data) { (void)data; }        // 34
    virtual void OnMouseHover(void* data) { (void)data; }       // 35
    virtual void OnMouseMove(void* data) { (void)data; }        // 42
    virtual void OnMouseUp(void* data) { (void)data; }          // 44
    virtual void OnEventMessage(void* data) { (void)data; }     // broadcast 66
    virtual void OnNotify(void* data) { (void)data; }           // 46
    virtual void OnNotifySelf(void* data, void* out) {           // 47
        (void)data;
        (void)out;
    }
    virtual void OnMoved(void* data) { (void)data; }            // 48
    virtual void OnPreRender(void* data) { (void)data; }        // broadcast 67
    virtual void OnRenderCacheDraw(void* data) { (void)data; }  // 49
    virtual void OnShow(void* data) { (void)data; }             // 50
    virtual void OnLayout(void* data) { (void)data; }           // 51
    virtual void OnMeasure(void* data) { (void)data; }          // 52
    virtual void OnText(void* data) { (void)data; }             // 54
    virtual void OnTimer(void* data) { (void)data; }            // 55

protected:
    // Objects are deleted as their own class by the template, never
    // through this base.
    ~UiCtlInstance() = default;
};

// The object in the message's class slot: a missing slot ("hdr.param") or
// an empty one ("ptr") is a caller fault.
UiCtlInstance* UiCtlInstanceFromMsg(const FrameMsgHdr* hdr);

// Steps of the template for the messages T's procedure leaves to it:
// FRAME_MSG_CREATE makes the object ("!*hdr.param") before dispatching,
// FRAME_MSG_DESTROY deletes it after, and every message reaches the object
// (when there is one) through Dispatch.
template <typename T>
int UiCtlInstanceRun(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERT_TEXT(hdr->param, "hdr.param");
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        T* obj = new (MEM_ALLOC(sizeof(T), 0)) T();
        *hdr->param = static_cast<UiCtlInstance*>(obj);
        UiCtlInstanceFromMsg(hdr)->frameId = hdr->frameId;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    UiCtlInstance* base = static_cast<UiCtlInstance*>(*hdr->param);
    const int result = base->Dispatch(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        T* obj = static_cast<T*>(base);
        obj->~T();
        MemFree(obj);
        *hdr->param = nullptr;
    }
    return result;
}
