// The socket slots of the exe table and the socket thread.
//
// Every socket reports its Winsock events to one hidden window, owned by the
// "W9xSock" thread, with a window message of its own; the thread turns them
// into calls of the socket's notification procedure. No lock of this module
// is held while a procedure runs, so a procedure may send, disconnect or
// connect further sockets.
#include <winsock2.h>
#include <windows.h>

#include <atomic>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/exesocket.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"

namespace {

constexpr uint32_t RECEIVE_BUFFER_BYTES = 2920;
constexpr uint32_t SEND_BUFFER_GROWTH = 256;

constexpr uint32_t COMMAND_CONNECT = 0;
constexpr uint32_t COMMAND_SEND_NOTIFY = 1;

constexpr uint32_t STATE_CONNECTED = 1;
constexpr uint32_t STATE_DISCONNECTED = 2;

constexpr UINT MSG_CHECK_CONNECTION = WM_USER;
constexpr UINT MSG_SEND_NOTIFICATIONS = WM_USER + 1;
constexpr UINT FIRST_SOCKET_MSG = 0x8000;
constexpr UINT LAST_SOCKET_MSG = 0xBFFF;

struct SocketCommand {
    TLink<SocketCommand> link;
    uint32_t code;
    uint32_t param;
    const void* data;    // SEND_NOTIFY: the caller's bytes
    uint32_t bytes;
    uint32_t firstByte;  // CONNECT: first byte of the initial data, or 0
};

}  // namespace

struct ExeSocket {
    CCritSect lock;                                  // commands and sendBuffer
    LIST_DECLARE(SocketCommand, link) commands;      // oldest first
    TArray<uint8_t> sendBuffer;                      // accepted bytes; those from
                                                     // sendOffset on are not yet with Winsock
    uint32_t sendOffset;                             // bytes at the front already sent
    uint32_t messageId;
    SocketNotifyProc notifyProc;
    uint32_t socketId;
    SOCKET handle;
    std::atomic<uint32_t> state{0};
    uint32_t receiveCount;
    uint32_t userWord;
    uint8_t receiveBuffer[RECEIVE_BUFFER_BYTES];

    bool IsConnected() const { return (state.load() & STATE_CONNECTED) != 0; }
    bool IsDisconnected() const { return (state.load() & STATE_DISCONNECTED) != 0; }
};

namespace {

struct SocketEntry {
    uint32_t socketId;
    SOCKET handle;
    uint32_t messageId;
    ExeSocket* object;
    SocketNotifyProc notifyProc;
};

CStaticCritSect s_tableLock;  // guards everything below
TArray<SocketEntry> s_table;
uint32_t s_socketIdCounter;
uint32_t s_socketCreateCounter;
HWND s_window;
HANDLE s_thread;
HANDLE s_readyEvent;

// ---------------------------------------------------------------------------
// Table and counters (callers hold the table lock).

uint32_t NextSocketId() {
    if (s_socketIdCounter == 0xFFFFFFFF)
        s_socketIdCounter = 0;
    return ++s_socketIdCounter;
}

uint32_t NextMessageId() {
    return ((s_socketCreateCounter++) & 0x3FFF) | FIRST_SOCKET_MSG;
}

int FindEntryById(uint32_t socketId) {
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].socketId == socketId)
            return (int)i;
    }
    return -1;
}

void RemoveEntry(const ExeSocket* socket) {
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].object == socket) {
            s_table.DeleteUnordered(i);
            return;
        }
    }
}

ExeSocket* LookUpSocket(uint32_t socketId) {
    CCritSectLock lock(&s_tableLock.section);
    const int index = FindEntryById(socketId);
    return index < 0 ? nullptr : s_table[(unsigned)index].object;
}

// ---------------------------------------------------------------------------
// Object life.

void FreeSocket(ExeSocket* socket) {
    ASSERT(CritSectIsHeld(&s_tableLock.section));
    RemoveEntry(socket);
    if (socket->handle != INVALID_SOCKET) {
        closesocket(socket->handle);
        socket->handle = INVALID_SOCKET;
    }
    while (SocketCommand* command = socket->commands.Head()) {
        socket->commands.Unlink(command);
        delete command;
    }
    CritSectDelete(&socket->lock);
    delete socket;
}

void PostCloseEvent(ExeSocket* socket) {
    HWND window;
    {
        CCritSectLock lock(&s_tableLock.section);
        window = s_window;
    }
    if (window)
        PostMessageW(window, socket->messageId, (WPARAM)socket->handle,
                     WSAMAKESELECTREPLY(FD_CLOSE, 0));
}

void ShutDown(ExeSocket* socket) {
    if (socket->handle != INVALID_SOCKET)
        shutdown(socket->handle, SD_BOTH);
}

// Hands bytes to Winsock until all are taken, it would block, or it fails.
// A partial send does not re-arm the write event, so the loop goes on until
// Winsock either takes everything or says it would block (which re-arms it).
// Returns the bytes taken; *error is 0, or the Winsock error that stopped it.
uint32_t SendToWinsock(ExeSocket* socket, const uint8_t* data, uint32_t bytes, int* error) {
    *error = 0;
    uint32_t sent = 0;
    while (sent < bytes) {
        const int result = send(socket->handle, (const char*)data + sent, (int)(bytes - sent), 0);
        if (result == SOCKET_ERROR) {
            *error = WSAGetLastError();
            break;
        }
        if (result == 0)
            break;
        sent += (uint32_t)result;
    }
    return sent;
}

// The bytes of the send buffer not yet with Winsock (caller holds the
// socket's lock).
uint32_t PendingBytes(const ExeSocket* socket) {
    return socket->sendBuffer.Count() - socket->sendOffset;
}

// Appends bytes to the send buffer (caller holds the socket's lock). The
// buffer grows by doubling and its sent front is dropped only once it is at
// least as large as what is left, so that a large backlog costs each byte a
// constant number of copies, not one per send or per write event.
void AppendToSendBuffer(ExeSocket* socket, const uint8_t* data, uint32_t bytes) {
    TArray<uint8_t>& buffer = socket->sendBuffer;
    const uint32_t pending = PendingBytes(socket);
    if (socket->sendOffset && socket->sendOffset >= pending) {
        MemMove(buffer.Ptr(), buffer.Ptr() + socket->sendOffset, pending);
        buffer.Truncate(pending);
        socket->sendOffset = 0;
    }
    const uint32_t count = buffer.Count();
    const uint32_t total = count + bytes;
    buffer.SetCount(total > 2 * count ? total : 2 * count, total);
    MemCopy(buffer.Ptr() + count, data, bytes);
}

// Empties the send buffer and frees its storage (caller holds the lock).
void ClearSendBuffer(ExeSocket* socket) {
    socket->sendBuffer = TArray<uint8_t>();
    socket->sendBuffer.SetChunkSize(SEND_BUFFER_GROWTH);
    socket->sendOffset = 0;
}

// ---------------------------------------------------------------------------
// The socket thread's handling.

void CloseHandling(ExeSocket* socket);

void RunSendNotifications(ExeSocket* socket) {
    if (!socket->IsConnected() || socket->IsDisconnected())
        return;
    for (;;) {
        SocketCommand* command;
        {
            CCritSectLock lock(&socket->lock);
            command = socket->commands.Head();
            if (!command)
                return;
            socket->commands.Unlink(command);
        }
        ASSERT_TEXT(command->code == COMMAND_SEND_NOTIFY,
                    "No valid case for switch variable 'command->code'");
        SocketDataView view = {command->param, 0, (const uint8_t*)command->data, command->bytes, 0};
        if (!socket->notifyProc(socket, SOCKET_NOTIFY_SENT, &view, &socket->userWord))
            ShutDown(socket);
        delete command;
    }
}

void CheckConnection(ExeSocket* socket) {
    if (socket->IsConnected())
        return;
    SocketCommand* command;
    {
        CCritSectLock lock(&socket->lock);
        command = socket->commands.Head();
        if (!command || command->code != COMMAND_CONNECT)
            return;
        socket->commands.Unlink(command);
    }

    int error = 0;
    int length = sizeof(error);
    if (getsockopt(socket->handle, SOL_SOCKET, SO_ERROR, (char*)&error, &length) == SOCKET_ERROR)
        error = WSAGetLastError();

    SocketConnectView view = {};
    view.connectParam = command->param;
    view.firstByte = command->firstByte;
    sockaddr_in peer = {};
    int peerLength = sizeof(peer);
    if (getpeername(socket->handle, (sockaddr*)&peer, &peerLength) == 0) {
        MemCopy(&view.peer, &peer, sizeof(peer));
    } else if (WSAGetLastError() == WSAENOTCONN) {
        error = WSAENOTCONN;
    }

    const uint32_t code = error ? SOCKET_NOTIFY_CONNECT_FAILED : SOCKET_NOTIFY_CONNECTED;
    const int keep = socket->notifyProc(error ? nullptr : socket, code, &view, &socket->userWord);
    delete command;

    if (error) {
        CCritSectLock lock(&s_tableLock.section);
        FreeSocket(socket);
        return;
    }

    {
        // Under the socket's lock, so that a concurrent SocketSend either sees
        // the socket unconnected and queues, or connected with the queue as
        // the write event leaves it.
        CCritSectLock lock(&socket->lock);
        socket->state.fetch_or(STATE_CONNECTED);
    }
    if (!keep) {
        ShutDown(socket);
        PostCloseEvent(socket);
        CloseHandling(socket);
    }
}

void CloseHandling(ExeSocket* socket) {
    if (!socket->IsConnected()) {
        CheckConnection(socket);
        return;
    }
    if (socket->IsDisconnected())
        return;
    RunSendNotifications(socket);
    {
        CCritSectLock lock(&s_tableLock.section);
        RemoveEntry(socket);
    }
    socket->state.fetch_or(STATE_DISCONNECTED);
    socket->notifyProc(socket, SOCKET_NOTIFY_DISCONNECTED, nullptr, &socket->userWord);
}

void EndAfterError(ExeSocket* socket) {
    ShutDown(socket);
    PostCloseEvent(socket);
    CloseHandling(socket);
}

void ReadEvent(ExeSocket* socket) {
    for (;;) {
        const int result = recv(socket->handle, (char*)socket->receiveBuffer + socket->receiveCount,
                                (int)(RECEIVE_BUFFER_BYTES - socket->receiveCount), 0);
        if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        if (result == SOCKET_ERROR || result == 0) {
            // Also the end of a connection whose procedure left the buffer
            // full: the read asked for 0 bytes.
            EndAfterError(socket);
            return;
        }
        socket->receiveCount += (uint32_t)result;

        SocketDataView view = {0, 0, socket->receiveBuffer, socket->receiveCount, 0};
        const int keep = socket->notifyProc(socket, SOCKET_NOTIFY_DATA, &view, &socket->userWord);
        if (view.consumed >= socket->receiveCount) {
            socket->receiveCount = 0;
        } else if (view.consumed) {
            MemMove(socket->receiveBuffer, socket->receiveBuffer + view.consumed,
                    socket->receiveCount - view.consumed);
            socket->receiveCount -= view.consumed;
        }
        if (!keep) {
            ShutDown(socket);
            return;
        }
    }
}

void WriteEvent(ExeSocket* socket) {
    if (!socket->IsConnected() || socket->IsDisconnected())
        return;
    int error = 0;
    {
        CCritSectLock lock(&socket->lock);
        const uint32_t count = PendingBytes(socket);
        if (!count)
            return;
        const uint32_t sent =
            SendToWinsock(socket, socket->sendBuffer.Ptr() + socket->sendOffset, count, &error);
        if (error == WSAEWOULDBLOCK)
            error = 0;
        if (sent == count)
            ClearSendBuffer(socket);
        else
            socket->sendOffset += sent;
    }
    if (error)
        EndAfterError(socket);
}

void SocketEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    ExeSocket* socket = nullptr;
    {
        CCritSectLock lock(&s_tableLock.section);
        for (unsigned i = 0; i < s_table.Count(); ++i) {
            if (s_table[i].messageId == message && s_table[i].handle == (SOCKET)wParam) {
                socket = s_table[i].object;
                break;
            }
        }
    }
    ASSERT_TEXT(!socket || !socket->IsDisconnected(), "!object || !object->IsDisconnected()");
    if (!socket)
        return;
    switch (WSAGETSELECTEVENT(lParam)) {
        case FD_READ:
            ReadEvent(socket);
            break;
        case FD_WRITE:
            WriteEvent(socket);
            break;
        case FD_CONNECT:
            CheckConnection(socket);
            break;
        case FD_CLOSE:
            CloseHandling(socket);
            break;
        default:
            break;
    }
}

LRESULT CALLBACK SelectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MSG_CHECK_CONNECTION) {
        if (ExeSocket* socket = LookUpSocket((uint32_t)lParam))
            CheckConnection(socket);
        return 0;
    }
    if (message == MSG_SEND_NOTIFICATIONS) {
        if (ExeSocket* socket = LookUpSocket((uint32_t)lParam))
            RunSendNotifications(socket);
        return 0;
    }
    if (message >= FIRST_SOCKET_MSG && message <= LAST_SOCKET_MSG) {
        SocketEvent(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

uint32_t SocketThread(ThreadRecord*) {
    HWND window;
    {
        CCritSectLock lock(&s_tableLock.section);
        ASSERT(!s_window);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = SelectWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"IoSelectWindow";
        RegisterClassW(&windowClass);  // fails harmlessly when already registered
        window = CreateWindowW(L"IoSelectWindow", L"IoSelectWindow", 0, 0, 0, 0, 0, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window)
            ErrFatalPrintf("CreateWindow %#x", (unsigned)GetLastError());
        s_window = window;
        SetEvent(s_readyEvent);
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_CLOSE)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    CCritSectLock lock(&s_tableLock.section);
    DestroyWindow(window);
    if (s_window == window)
        s_window = nullptr;
    return 0;
}

// Starts the socket thread if needed and returns its window. Caller holds the
// table lock; it is left while waiting for the thread.
HWND EnsureSocketThread() {
    ASSERT(CritSectIsHeld(&s_tableLock.section));
    if (!s_window) {
        if (!s_thread) {
            ASSERT(!s_readyEvent);
            s_readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!s_readyEvent)
                ErrFatalPrintf("CreateEvent %#x", (unsigned)GetLastError());
            s_thread = ThreadCreate(SocketThread, nullptr, L"W9xSock");
        }
        HANDLE ready = s_readyEvent;
        CritSectLeave(&s_tableLock.section);
        WaitForSingleObject(ready, INFINITE);
        CritSectEnter(&s_tableLock.section);
    }
    return s_window;
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots.

int IExeSocketConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                      uint32_t, uint32_t connectParam, const void* initialData,
                      uint32_t initialBytes, uint32_t, uint32_t, uint32_t sendBufferBytes,
                      uint32_t receiveBufferBytes) {
    ASSERT(socketId);
    ASSERT(address);
    ASSERT(notifyProc);
    ExeApiInitialize();

    HWND window;
    {
        CCritSectLock lock(&s_tableLock.section);
        window = EnsureSocketThread();
    }

    *socketId = 0;
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return WSAGetLastError();
    if (sendBufferBytes) {
        int size = (int)sendBufferBytes;
        setsockopt(handle, SOL_SOCKET, SO_SNDBUF, (const char*)&size, sizeof(size));
    }
    if (receiveBufferBytes) {
        int size = (int)receiveBufferBytes;
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof(size));
    }

    ExeSocket* object = new ExeSocket;
    CritSectInit(&object->lock);
    object->sendBuffer.SetChunkSize(SEND_BUFFER_GROWTH);
    object->sendOffset = 0;
    object->notifyProc = notifyProc;
    object->handle = handle;
    object->receiveCount = 0;
    object->userWord = 0;
    {
        CCritSectLock lock(&s_tableLock.section);
        object->socketId = NextSocketId();
        object->messageId = NextMessageId();
        *socketId = object->socketId;
        ASSERT_TEXT(!object->IsConnected() && !object->IsDisconnected(),
                    "!IsConnected() && !IsDisconnected()");
        s_table.Add(SocketEntry{object->socketId, handle, object->messageId, object, notifyProc});
    }
    const uint32_t id = object->socketId;

    SocketCommand* connectCommand = new SocketCommand{};
    connectCommand->code = COMMAND_CONNECT;
    connectCommand->param = connectParam;
    connectCommand->firstByte = (initialData && initialBytes) ? *(const uint8_t*)initialData : 0;
    {
        CCritSectLock lock(&object->lock);
        object->commands.Link(connectCommand, LIST_LINK_BEFORE, nullptr);
    }
    if (initialBytes)
        IExeSocketSend(object, initialData, initialBytes);

    WSAAsyncSelect(handle, window, object->messageId, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE);

    sockaddr_in target;
    MemCopy(&target, address, sizeof(target));
    // From here the socket thread may already have reported and freed the
    // object; only the id is used below.
    int error = 0;
    if (connect(handle, (const sockaddr*)&target, sizeof(target)) == SOCKET_ERROR)
        error = WSAGetLastError();
    if (error && error != WSAEWOULDBLOCK) {
        // Winsock reports no connect event for a connect that failed at once;
        // the connection check reports the failure and frees the socket.
        PostMessageW(window, MSG_CHECK_CONNECTION, 0, (LPARAM)id);
    }
    return error;
}

void IExeSocketCancelConnect(SocketNotifyProc notifyProc, uint32_t socketId) {
    CCritSectLock lock(&s_tableLock.section);
    if (!s_window)
        return;
    if (socketId) {
        PostMessageW(s_window, MSG_CHECK_CONNECTION, 0, (LPARAM)socketId);
        return;
    }
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].notifyProc == notifyProc)
            PostMessageW(s_window, MSG_CHECK_CONNECTION, 0, (LPARAM)s_table[i].socketId);
    }
}

int IExeSocketSend(ExeSocket* socket, const void* data, uint32_t bytes) {
    ASSERT(socket);
    CCritSectLock lock(&socket->lock);
    if (socket->IsDisconnected())
        return 0;
    uint32_t sent = 0;
    if (socket->IsConnected() && !PendingBytes(socket)) {
        int error;
        sent = SendToWinsock(socket, (const uint8_t*)data, bytes, &error);
    }
    if (sent < bytes)
        AppendToSendBuffer(socket, (const uint8_t*)data + sent, bytes - sent);
    return 1;
}

int IExeSocketSendNotify(ExeSocket* socket, const void* data, uint32_t bytes, uint32_t param) {
    if (!IExeSocketSend(socket, data, bytes))
        return 0;
    ASSERT_TEXT(!socket->IsDisconnected(), "!IsDisconnected()");
    SocketCommand* command = new SocketCommand{};
    command->code = COMMAND_SEND_NOTIFY;
    command->param = param;
    command->data = data;
    command->bytes = bytes;
    {
        CCritSectLock lock(&socket->lock);
        socket->commands.Link(command, LIST_LINK_BEFORE, nullptr);
    }
    CCritSectLock lock(&s_tableLock.section);
    if (s_window)
        PostMessageW(s_window, MSG_SEND_NOTIFICATIONS, 0, (LPARAM)socket->socketId);
    return 1;
}

void IExeSocketDisconnect(ExeSocket* socket, int post) {
    ASSERT(socket);
    if (socket->handle == INVALID_SOCKET)
        return;
    shutdown(socket->handle, SD_BOTH);
    if (post)
        PostCloseEvent(socket);
}

void IExeSocketDelete(ExeSocket* socket) {
    CCritSectLock lock(&s_tableLock.section);
    if (!socket)
        return;
    ASSERT_TEXT(socket->IsDisconnected() || !socket->IsConnected(),
                "IsDisconnected() || !IsConnected()");
    FreeSocket(socket);
}

void IExeSocketSetNagle(ExeSocket* socket, int on) {
    ASSERT(socket);
    BOOL noDelay = on ? FALSE : TRUE;
    setsockopt(socket->handle, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
}

void ExeSocketShutdown() {
    CCritSectLock lock(&s_tableLock.section);
    if (s_window) {
        PostMessageW(s_window, WM_CLOSE, 0, 0);
        s_window = nullptr;
    }
    if (s_thread) {
        HANDLE thread = s_thread;
        s_thread = nullptr;
        CritSectLeave(&s_tableLock.section);
        ThreadWaitAndClose(thread);
        CritSectEnter(&s_tableLock.section);
    }
    if (s_readyEvent) {
        CloseHandle(s_readyEvent);
        s_readyEvent = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Public entry points: through the exe table.

int SocketConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                  uint32_t reserved1, uint32_t connectParam, const void* initialData,
                  uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                  uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    return IExeGetApi()->socketConnect(socketId, address, notifyProc, reserved1, connectParam,
                                       initialData, initialBytes, reserved2, reserved3,
                                       sendBufferBytes, receiveBufferBytes);
}

void SocketCancelConnect(SocketNotifyProc notifyProc, uint32_t socketId) {
    IExeGetApi()->socketCancelConnect(notifyProc, socketId);
}

int SocketSend(ExeSocket* socket, const void* data, uint32_t bytes) {
    return IExeGetApi()->socketSend(socket, data, bytes);
}

int SocketSendNotify(ExeSocket* socket, const void* data, uint32_t bytes, uint32_t param) {
    return IExeGetApi()->socketSendNotify(socket, data, bytes, param);
}

void SocketDisconnect(ExeSocket* socket, int post) {
    IExeGetApi()->socketDisconnect(socket, post);
}

void SocketDelete(ExeSocket* socket) {
    IExeGetApi()->socketDelete(socket);
}

void SocketSetNagle(ExeSocket* socket, int on) {
    IExeGetApi()->socketSetNagle(socket, on);
}
