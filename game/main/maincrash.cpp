// The crash-report sender as far as the client has one: it builds the mail's
// record for the configured report server and delivers nothing, and says so
// through the sending thread's exit code, so that the crash dialog tells the
// player that the report was not sent.
//
// Runs while the process is failing: no allocation, no lock, no log.
#include <atomic>
#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "base/services/hostdefaults.h"
#include "game/main/maincli.h"
#include "game/main/maincli_int.h"

namespace {

constexpr uint32_t SEND_FAILED = 1;
constexpr uint32_t DEFAULT_MAIL_PORT = 25;

char s_reportServer[MAIN_CLI_REPORT_CHARS];  // empty: the default
char s_reportSender[MAIN_CLI_REPORT_CHARS];  // empty: the no-reply address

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
    Send* send = (Send*)ThreadGetParam(record);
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

// Splits "host[:port]" into the record.
void SetServer(MainCliMailRecord* record, const char* server) {
    const char* colon = StrChrA(server, ':');
    const unsigned hostChars = colon ? (unsigned)(colon - server) : StrLenA(server);
    StrCopyA(record->server, server,
             hostChars + 1 < sizeof(record->server) ? hostChars + 1 : sizeof(record->server));
    record->port = colon ? StrToUnsignedA(colon + 1, nullptr, 0) : DEFAULT_MAIL_PORT;
}

void BuildRecord(MainCliMailRecord* record, char* buffer, const char* kind, const char* text,
                 const char* path, unsigned line, const char* notes, bool useSender) {
    record->text = buffer;
    SetServer(record, MainCliGetReportServer());
    StrCopyA(record->sender,
             useSender && s_reportSender[0] ? s_reportSender : hostdefaults::CRASH_REPORT_NO_REPLY,
             sizeof(record->sender));
    const char* slash = StrChrRA(path, '\\');
    const char* fileName = slash ? slash + 1 : path;
    const bool hasNotes = notes[0] != 0;
    StrPrintfA(record->subject, sizeof(record->subject), "Error:%s %s (%s:%u)%s", kind, text,
               fileName, line, hasNotes ? " (notes)" : "");
    if (hasNotes)
        StrPrintfA(record->body, sizeof(record->body), "User notes:\r\n%s\r\n", notes);
    else
        record->body[0] = 0;
}

}  // namespace

MainCliMailRecord* IMainCliMailRecordIn(char* buffer, uint32_t bufferBytes) {
    if (!buffer || bufferBytes <= sizeof(MainCliMailRecord) + 8)
        return nullptr;
    uintptr_t start = (uintptr_t)(buffer + bufferBytes - sizeof(MainCliMailRecord));
    start &= ~(uintptr_t)7;
    return (MainCliMailRecord*)start;
}

OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender) {
    (void)server;
    MainCliMailRecord* record = IMainCliMailRecordIn(buffer, bufferBytes);
    if (record) {
        // The report text ends where the record begins.
        ((char*)record)[-1] = 0;
        BuildRecord(record, buffer, kind ? kind : "", text ? text : "", path ? path : "", line,
                    notes ? notes : "", useSender);
    }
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

bool MainCliSetReportServer(const char* server) {
    ASSERT(server);
    const unsigned chars = StrLenA(server);
    if (!chars || chars >= sizeof(s_reportServer))
        return false;
    StrCopyA(s_reportServer, server, sizeof(s_reportServer));
    return true;
}

const char* MainCliGetReportServer() {
    return s_reportServer[0] ? s_reportServer : hostdefaults::CRASH_REPORT_SERVER;
}

void MainCliSetReportSender(const wchar_t* address) {
    ASSERT(address);
    StrToUtf8(s_reportSender, address, sizeof(s_reportSender));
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
