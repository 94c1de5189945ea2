/*
 * Turns a frame message into one call on the object kept in the frame's class slot, then hands the
 * same message to the class below. The object always acts first, and the value returned is the one
 * from below.
 */
#include "game/ui/controls/uictlinstance.h"

UiCtlInstance* UiCtlInstanceFromMsg(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    void* ptr = *hdr->param;
    ASSERT_TEXT(ptr, "ptr");
    // The slot must hold a UiCtlInstance pointer, as UiCtlInstanceRun stores it. Storing the
    // derived pointer unconverted would break this cast for a class whose base does not lie at its
    // start.
    return static_cast<UiCtlInstance*>(ptr);
}

// The operations return nothing, so one that has an answer writes it through the record it was
// given. FrameDefProc gets the same records afterwards and can still change them.
int UiCtlInstance::Dispatch(const FrameMsgHdr* hdr, void* data, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: OnLayerRect(data); break;
    case FRAME_MSG_CHAR: OnChar(data); break;
    case FRAME_MSG_QUERY_CLOSE: OnQueryClose(out); break;
    case FRAME_MSG_PAINT: OnPaint(data); break;
    case FRAME_MSG_CREATE: OnCreate(data); break;
    case FRAME_MSG_DESTROY: OnDestroy(); break;
    case FRAME_MSG_ENABLE: OnEnable(data); break;
    case FRAME_MSG_GET_INSETS: OnGetInsets(out); break;
    case FRAME_MSG_KEY_DOWN: OnKeyDown(data); break;
    case FRAME_MSG_MOUSE_DOWN: OnMouseDown(data); break;
    case FRAME_MSG_MOUSE_HOVER: OnMouseHover(data); break;
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove(data); break;
    case FRAME_MSG_MOUSE_UP: OnMouseUp(data); break;
    case FRAME_MSG_NOTIFY: OnNotify(data); break;
    case FRAME_MSG_NOTIFY_SELF: OnNotifySelf(data, out); break;
    case FRAME_MSG_PLACED: OnMoved(data); break;
    case FRAME_MSG_RENDER: OnRenderCacheDraw(data); break;
    case FRAME_MSG_SHOW: OnShow(data); break;
    case FRAME_MSG_LAYOUT: OnLayout(data); break;
    case FRAME_MSG_MEASURE: OnMeasure(data); break;
    case FRAME_MSG_TEXT: OnText(data); break;
    case FRAME_MSG_TIMER: OnTimer(data); break;
    case FRAME_MSG_UPDATE: OnUpdate(data); break;
    case FRAME_MSG_TICK: OnTick(data); break;
    case FRAME_MSG_KEY_REMAP: OnKeyRemap(); break;
    case FRAME_MSG_LANGUAGE: OnLanguage(data); break;
    case FRAME_MSG_EVENT_MESSAGE: OnEventMessage(data); break;
    case FRAME_MSG_PRE_RENDER: OnPreRender(data); break;
    default: break;
    }
    return FrameDefProc(hdr, data, out);
}
