/*
 * Creates, finds and frees the connection table of a property context. The creator and destroyer
 * are registered as a side effect of initializing two static variables, whose values are not used.
 */
#include "net/msg/msgprop.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/prop.h"
#include "net/msg/msg_int.h"

namespace {

constexpr unsigned MSG_CONNS_GROWTH = 64;

void* MsgPropCreate() {
    MsgPropContext* prop = new (MEM_ALLOC(sizeof(MsgPropContext), MEM_FLAG_ZERO)) MsgPropContext();
    prop->msgConns.SetChunkSize(MSG_CONNS_GROWTH);
    return prop;
}

void MsgPropDestroy(void* state) {
    MsgPropContext* prop = static_cast<MsgPropContext*>(state);
    // The object was built by placement new in allocated memory, so its destructor runs by hand
    // before the memory is freed.
    prop->~MsgPropContext();
    MemFree(prop);
}

[[maybe_unused]] const int s_createSlot = PropSetCreateProc(PROP_SLOT_MSG_PROPERTIES, MsgPropCreate);
[[maybe_unused]] const int s_destroySlot =
    PropSetDestroyProc(PROP_SLOT_MSG_PROPERTIES, MsgPropDestroy);

}  // namespace

MsgPropContext* IMsgPropGet() {
    return static_cast<MsgPropContext*>(PropGet(PROP_SLOT_MSG_PROPERTIES));
}

void MsgPropRemoveConn(MsgConn* mc, unsigned playerId) {
    MsgPropContext* prop = IMsgPropGet();
    ASSERT_TEXT(prop, "prop");
    ASSERT_TEXT(playerId < prop->msgConns.Count() && prop->msgConns[playerId] == mc,
                "prop->msgConns[playerId] == msgConn");
    // The table keeps its length, so other players' ids still index their own entries.
    prop->msgConns[playerId] = nullptr;
}
