// The socket slots of the exe table and the socket thread.
//
// Every socket reports its Winsock events to one hidden window, owned by the
// "W9xSock" thread, with a window message of its own; the thread turns them
// into calls of the socket's notification procedure. No lock of this module
// is held while a procedure runs, so a procedure may send, disconnect or
// connect further sockets.
//
// Received bytes are read from Winsock 36 KB at a time into a fixed staging
// buffer and offered to the procedure a receive buffer's worth (2,920 bytes)
// at a time, straight from the staging buffer; only bytes the procedure
// leaves for later are kept in the receive buffer, and the next ones join
// them there. Under Wine a read costs a call to the Wine server whatever its
// size, so reading a receive buffer's worth at a time held a fast sender to a
// tenth of the loopback's speed. 36 KB holds a file server's largest packet (32,772
// bytes, its whole window) with room to spare: with 32 KB every window took
// two reads, and the second re-armed the read event for a third that only
// heard "would block", each a trip to the Wine server before the window's
// acknowledgement could leave.
//
// Bytes Winsock cannot take at once wait in a chain of blocks that never
// move: whichever thread holds the sender's part (the caller sending into an
// empty queue, or the socket thread after a write event) hands them to Winsock
// with the socket's lock left, so a caller queueing more bytes never waits for
// a Winsock call, and the socket thread never waits for a caller's copy.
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
constexpr uint32_t STAGING_BYTES = 36864;         // bytes read from Winsock at once
constexpr uint32_t SEND_BLOCK_BYTES = 4096;       // least size of a send block
constexpr DWORD SEND_GATHER_BLOCKS = 16;          // blocks handed over in one call

constexpr uint32_t COMMAND_CONNECT = 0;
constexpr uint32_t COMMAND_SEND_NOTIFY = 1;

constexpr uint32_t STATE_CONNECTED = 1;
constexpr uint32_t STATE_DISCONNECTED = 2;
constexpr uint32_t STATE_SHUT_DOWN = 4;  // this side ended the connection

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

// Queued bytes [begin, end) of data; a block is freed once sent.
struct SendBlock {
    SendBlock* next;
    uint8_t* data;
    uint32_t begin;
    uint32_t end;
    uint32_t capacity;
};

}  // namespace

struct ExeSocket {
    CCritSect lock;                                  // commands and the send queue
    LIST_DECLARE(SocketCommand, link) commands;      // oldest first
    SendBlock* sendHead;                             // bytes not yet with Winsock,
    SendBlock* sendTail;                             // oldest first; null when none
    bool sending;                                    // a thread holds the sender's
                                                     // part (in a Winsock call
                                                     // without the lock)
    bool writeMissed;                                // a write event came meanwhile
    uint32_t messageId;
    SocketNotifyProc notifyProc;
    uint32_t socketId;
    SOCKET handle;
    std::atomic<uint32_t> state{0};
    uint32_t receiveCount;
    uint32_t userWord;
    uint8_t receiveBuffer[RECEIVE_BUFFER_BYTES];
    uint32_t stagedBegin;  // bytes read from Winsock, not yet offered:
    uint32_t stagedEnd;    // [stagedBegin, stagedEnd) of staging
    uint8_t staging[STAGING_BYTES];

    bool IsConnected() const { return (state.load() & STATE_CONNECTED) != 0; }
    bool IsDisconnected() const { return (state.load() & STATE_DISCONNECTED) != 0; }
    bool IsShutDown() const { return (state.load() & STATE_SHUT_DOWN) != 0; }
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
HANDLE s_exeSocketThread;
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

// A block holding a copy of bytes, with room for more up to its capacity.
SendBlock* NewSendBlock(const uint8_t* data, uint32_t bytes) {
    SendBlock* block = new SendBlock{};
    block->capacity = bytes > SEND_BLOCK_BYTES ? bytes : SEND_BLOCK_BYTES;
    block->data = new uint8_t[block->capacity];
    MemCopy(block->data, data, bytes);
    block->end = bytes;
    return block;
}

void FreeSendBlock(SendBlock* block) {
    delete[] block->data;
    delete block;
}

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
    while (SendBlock* block = socket->sendHead) {
        socket->sendHead = block->next;
        FreeSendBlock(block);
    }
    CritSectDelete(&socket->lock);
    delete socket;
}

// Posts a Winsock event of the socket's own to the socket thread.
void PostSocketEvent(ExeSocket* socket, long event) {
    HWND window;
    {
        CCritSectLock lock(&s_tableLock.section);
        window = s_window;
    }
    if (window)
        PostMessageW(window, socket->messageId, (WPARAM)socket->handle,
                     WSAMAKESELECTREPLY(event, 0));
}

void PostCloseEvent(ExeSocket* socket) {
    PostSocketEvent(socket, FD_CLOSE);
}

void ShutDown(ExeSocket* socket) {
    socket->state.fetch_or(STATE_SHUT_DOWN);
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

// Appends bytes to the send queue (caller holds the socket's lock): into the
// room left in the last block, the rest into a new one. Bytes already queued
// never move, so the sender may read them without the lock.
void AppendToSendQueue(ExeSocket* socket, const uint8_t* data, uint32_t bytes) {
    if (SendBlock* tail = socket->sendTail) {
        const uint32_t room = tail->capacity - tail->end;
        const uint32_t part = room < bytes ? room : bytes;
        MemCopy(tail->data + tail->end, data, part);
        tail->end += part;
        data += part;
        bytes -= part;
    }
    if (!bytes)
        return;
    SendBlock* block = NewSendBlock(data, bytes);
    if (socket->sendTail)
        socket->sendTail->next = block;
    else
        socket->sendHead = block;
    socket->sendTail = block;
}

// Puts bytes in front of the send queue (caller holds the socket's lock): the
// unsent rest of a send made while others queued behind it.
void PrependToSendQueue(ExeSocket* socket, const uint8_t* data, uint32_t bytes) {
    SendBlock* block = NewSendBlock(data, bytes);
    block->next = socket->sendHead;
    socket->sendHead = block;
    if (!socket->sendTail)
        socket->sendTail = block;
}

// Drops bytes sent from the front of the send queue (caller holds the lock).
// Only the last block can have grown since the bytes were handed over, and
// only a block handed over whole is followed by sent bytes of the next.
void DropSentBytes(ExeSocket* socket, uint32_t sent) {
    while (sent) {
        SendBlock* block = socket->sendHead;
        const uint32_t available = block->end - block->begin;
        const uint32_t part = sent < available ? sent : available;
        block->begin += part;
        sent -= part;
        if (block->begin == block->end) {
            socket->sendHead = block->next;
            if (!socket->sendHead)
                socket->sendTail = nullptr;
            FreeSendBlock(block);
        }
    }
}

// Hands the send queue to Winsock, several blocks a call, until it is empty,
// Winsock would block (with no write event come meanwhile) or fails. The
// caller holds the lock and the sender's part; the lock is left during each
// Winsock call. Returns with the lock held and the sender's part given up: 0,
// or the Winsock error that stopped it. A partial send does not re-arm the
// write event, so it goes on until Winsock either takes everything or says it
// would block (which re-arms it).
int PumpSendQueue(ExeSocket* socket) {
    ASSERT(socket->sending);
    int error = 0;
    while (socket->sendHead) {
        WSABUF buffers[SEND_GATHER_BLOCKS];
        DWORD count = 0;
        for (SendBlock* block = socket->sendHead; block && count < SEND_GATHER_BLOCKS;
             block = block->next) {
            buffers[count].buf = (char*)block->data + block->begin;
            buffers[count].len = block->end - block->begin;
            ++count;
        }
        socket->writeMissed = false;
        CritSectLeave(&socket->lock);
        DWORD sent = 0;
        if (WSASend(socket->handle, buffers, count, &sent, 0, nullptr, nullptr) == SOCKET_ERROR) {
            error = WSAGetLastError();
            sent = 0;
        }
        CritSectEnter(&socket->lock);
        DropSentBytes(socket, (uint32_t)sent);
        if (error == WSAEWOULDBLOCK) {
            error = 0;
            // The write event of the socket thread found this thread sending
            // and left the bytes to it.
            if (socket->writeMissed)
                continue;
            break;
        }
        if (error || !sent)
            break;
    }
    socket->sending = false;
    return error;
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

// Reads and offers the bytes to the procedure, a receive buffer's room at a
// time. A read event's pass ends when the bytes of a read that left room in
// the staging buffer have all been offered: Winsock had no more at that
// moment, and the read re-armed the read event for what comes later (a
// further read only to hear "would block" costs each message a round trip to
// the network stack). A pass for the close event reads on to the end of the
// stream. Returns false when the connection ended or was shut down here: after
// a read or close failure the disconnection has been reported (unless the
// pass is the close event's, which reports it itself).
bool ReadPass(ExeSocket* socket, bool toTheEnd) {
    bool drained = false;  // the last read left room: Winsock had no more
    for (;;) {
        const uint32_t room = RECEIVE_BUFFER_BYTES - socket->receiveCount;
        if (!room) {
            // The procedure left the buffer full: the connection cannot go on.
            if (!toTheEnd)
                EndAfterError(socket);
            return false;
        }
        if (socket->stagedBegin == socket->stagedEnd) {
            if (!toTheEnd && drained)
                return true;
            const int result = recv(socket->handle, (char*)socket->staging, (int)STAGING_BYTES, 0);
            if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
                return true;
            if (result == SOCKET_ERROR || result == 0) {
                if (!toTheEnd)
                    EndAfterError(socket);
                return false;
            }
            socket->stagedBegin = 0;
            socket->stagedEnd = (uint32_t)result;
            drained = (uint32_t)result < STAGING_BYTES;
        }
        const uint32_t staged = socket->stagedEnd - socket->stagedBegin;
        const uint32_t part = staged < room ? staged : room;
        const uint8_t* offered;
        if (socket->receiveCount) {
            // Bytes left over from before: the new ones join them.
            MemCopy(socket->receiveBuffer + socket->receiveCount,
                    socket->staging + socket->stagedBegin, part);
            socket->receiveCount += part;
            offered = socket->receiveBuffer;
        } else {
            // Nothing left over: the bytes are offered where they were read,
            // and only what the procedure leaves is kept in the buffer.
            offered = socket->staging + socket->stagedBegin;
            socket->receiveCount = part;
        }
        socket->stagedBegin += part;

        SocketDataView view = {0, 0, offered, socket->receiveCount, 0};
        const int keep = socket->notifyProc(socket, SOCKET_NOTIFY_DATA, &view, &socket->userWord);
        if (view.consumed >= socket->receiveCount) {
            socket->receiveCount = 0;
        } else {
            MemMove(socket->receiveBuffer, offered + view.consumed,
                    socket->receiveCount - view.consumed);
            socket->receiveCount -= view.consumed;
        }
        if (!keep) {
            ShutDown(socket);
            return false;
        }
        if (socket->IsShutDown() && socket->stagedBegin != socket->stagedEnd) {
            // Disconnected from within the procedure: the staged bytes are
            // not offered, as a further read would have failed.
            if (!toTheEnd)
                EndAfterError(socket);
            return false;
        }
    }
}

void ReadEvent(ExeSocket* socket) {
    ReadPass(socket, false);
}

// The other side closed, or the connection broke. Winsock may report the
// close while bytes sent before it still wait to be read, with no read event
// to come for them: they are read and offered first (after a reset the read
// only fails). A connection this side shut down is not read further: its
// procedure asked for no more bytes, or its owner disconnected it.
void CloseEvent(ExeSocket* socket) {
    if (socket->IsConnected() && !socket->IsDisconnected() && !socket->IsShutDown())
        ReadPass(socket, true);
    CloseHandling(socket);
}

void WriteEvent(ExeSocket* socket) {
    if (!socket->IsConnected() || socket->IsDisconnected())
        return;
    int error = 0;
    {
        CCritSectLock lock(&socket->lock);
        if (socket->sending) {
            socket->writeMissed = true;
            return;
        }
        if (!socket->sendHead)
            return;
        socket->sending = true;
        error = PumpSendQueue(socket);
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
            CloseEvent(socket);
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
        if (!s_exeSocketThread) {
            ASSERT(!s_readyEvent);
            s_readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!s_readyEvent)
                ErrFatalPrintf("CreateEvent %#x", (unsigned)GetLastError());
            s_exeSocketThread = ThreadCreate(SocketThread, nullptr, L"W9xSock");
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
    object->sendHead = nullptr;
    object->sendTail = nullptr;
    object->sending = false;
    object->writeMissed = false;
    object->notifyProc = notifyProc;
    object->handle = handle;
    object->receiveCount = 0;
    object->stagedBegin = 0;
    object->stagedEnd = 0;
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
    const uint8_t* bytePtr = (const uint8_t*)data;
    int error = 0;
    {
        CCritSectLock lock(&socket->lock);
        if (socket->IsDisconnected())
            return 0;
        if (!socket->IsConnected() || socket->sendHead || socket->sending) {
            AppendToSendQueue(socket, bytePtr, bytes);
            return 1;
        }
        // Nothing queued: the bytes go to Winsock from here, without the lock.
        socket->sending = true;
        socket->writeMissed = false;
        CritSectLeave(&socket->lock);
        const uint32_t sent = SendToWinsock(socket, bytePtr, bytes, &error);
        CritSectEnter(&socket->lock);
        if (sent < bytes)
            PrependToSendQueue(socket, bytePtr + sent, bytes - sent);
        const bool refused = error == WSAEWOULDBLOCK;
        if (refused)
            error = 0;
        if (refused && !socket->writeMissed) {
            // The write event, re-armed by this refusal, sends the rest.
            socket->sending = false;
        } else if (error) {
            socket->sending = false;
        } else {
            // Bytes queued behind these while they were sent, or a write
            // event that found this thread sending.
            error = PumpSendQueue(socket);
        }
    }
    // A failure is the socket thread's to report: its write event meets it.
    if (error)
        PostSocketEvent(socket, FD_WRITE);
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
    ShutDown(socket);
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
    if (s_exeSocketThread) {
        HANDLE thread = s_exeSocketThread;
        s_exeSocketThread = nullptr;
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
