// The crash-report sender as far as the client has one: it delivers nothing,
// and says so through the sending thread's exit code, so that the crash
// dialog tells the player that the report was not sent.
#include <atomic>

#include "base/os/err.h"
#include "game/main/maincli.h"

namespace {

constexpr uint32_t SEND_FAILED = 1;

// The sends of this process: a thread counts as ended once its body is done,
// so that a poll needs no operating-system call.
struct Send {
    std::atomic<OsThread> thread{nullptr};
    std::atomic<bool> ended{false};
};
constexpr unsigned SEND_SLOTS = 8;
Send s_sends[SEND_SLOTS];
std::atomic<unsigned> s_nextSend{0};

uint32_t SendThread(ThreadRecord* record) {
    Send* send = (Send*)record->param;
    send->ended.store(true);
    return SEND_FAILED;
}

Send* FindSend(OsThread thread) {
    for (Send& send : s_sends) {
        if (send.thread.load() == thread)
            return &send;
    }
    return nullptr;
}

}  // namespace

OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender) {
    (void)kind, (void)server, (void)text, (void)path, (void)line, (void)notes;
    (void)bufferBytes, (void)buffer, (void)useSender;
    if (synchronous)
        return nullptr;
    Send* send = &s_sends[s_nextSend.fetch_add(1) % SEND_SLOTS];
    send->thread.store(nullptr);
    send->ended.store(false);
    // The record must name the thread before its body can be polled for.
    OsThread thread = ThreadCreate(SendThread, send, L"CrashReport");
    send->thread.store(thread);
    return thread;
}

bool MainCliThreadFinished(OsThread thread, uint32_t* exitCode) {
    if (!thread) {
        *exitCode = 0;
        return true;
    }
    Send* send = FindSend(thread);
    if (send && !send->ended.load())
        return false;
    *exitCode = SEND_FAILED;
    return true;
}

void MainCliThreadKill(OsThread thread) {
    if (!thread)
        return;
    if (Send* send = FindSend(thread))
        send->thread.store(nullptr);
    // The body returns at once; waiting for it is stopping it.
    ThreadWaitAndClose(thread);
}
