// The crash-report sender: packs the report into a record at the tail of the
// report buffer and mails it to the configured report server over SMTP, on a
// plain thread of its own, with the operating system's sockets (the exe API
// may be what failed).
//
// Runs while the process is failing: no allocation, no lock, no log.
#include "base/os/oserr.h"
#include "base/os/osnet.h"
#include "base/rtl/str.h"
#include "base/services/hostdefaults.h"
#include "game/main/maincli.h"
#include "game/main/maincli_int.h"
#include "game/main/mainmail.h"

namespace {

// Both the exit code of a send thread and the result of IMainCliMailReport, so a caller sees the
// same value whether the network start, the connection or the lead byte failed.
constexpr uint32_t SEND_FAILED = 1;
constexpr uint32_t DEFAULT_MAIL_PORT = 25;
// A report server on another port is a relay that expects this byte first.
constexpr char RELAY_LEAD_BYTE = 0x08;
constexpr unsigned MAX_ADDRESSES = 16;

// The settings sit in fixed arrays, so reading one while the process fails allocates nothing. A
// zero first character marks a setting as unset.
char s_reportServer[MAIN_CLI_REPORT_CHARS];        // empty: the default
char s_reportSender[MAIN_CLI_REPORT_CHARS];        // empty: the no-reply address
char s_noReply[MAIN_CLI_REPORT_CHARS];             // empty: the default
char s_domain[MAIN_CLI_REPORT_CHARS];              // empty: the default
char s_recipients[MAIN_CLI_RECIPIENTS_CHARS];      // empty: the default

// What a send returns when no thread could be started: finished, failed.
char s_failedSend;
// The address of a static byte serves as a handle that belongs to no thread. MainCliThreadFinished
// and MainCliThreadKill must compare against it before they hand a handle to the system.
OsThread FailedSend() {
    return &s_failedSend;
}

const char* NoReply() {
    return s_noReply[0] ? s_noReply : hostdefaults::CRASH_REPORT_NO_REPLY;
}
const char* Domain() {
    return s_domain[0] ? s_domain : hostdefaults::CRASH_REPORT_DOMAIN;
}
const char* Recipients() {
    return s_recipients[0] ? s_recipients : hostdefaults::CRASH_REPORT_RECIPIENTS;
}

// Splits "host[:port]" into the record.
void SetServer(MainCliMailRecord* record, const char* server) {
    const char* colon = StrChrA(server, ':');
    const unsigned hostChars = colon ? (unsigned)(colon - server) : StrLenA(server);
    StrCopyA(record->server, server,
             hostChars + 1 < sizeof(record->server) ? hostChars + 1 : sizeof(record->server));
    // Base 0 lets the prefix choose the number base: "host:0x19" gives port 25, as does a setting
    // with no colon.
    record->port = colon ? StrToUnsignedA(colon + 1, nullptr, 0) : DEFAULT_MAIL_PORT;
}

void BuildRecord(MainCliMailRecord* record, char* buffer, const char* kind, const char* text,
                 const char* path, unsigned line, const char* notes, bool useSender) {
    // The text is referenced, not copied, so the buffer must stay alive and unchanged until the
    // send has ended.
    record->text = buffer;
    SetServer(record, MainCliGetReportServer());
    StrCopyA(record->sender, useSender && s_reportSender[0] ? s_reportSender : NoReply(),
             sizeof(record->sender));
    // The file name: after the last separator of either kind (the build
    // names sources with "/").
    const char* fileName = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            fileName = p + 1;
    }
    const bool hasNotes = notes[0] != 0;
    StrPrintfA(record->subject, sizeof(record->subject), "Error:%s %s (%s:%u)%s", kind, text,
               fileName, line, hasNotes ? " (notes)" : "");
    // The record lies over old buffer contents, so the body has to be emptied explicitly when
    // there are no notes. Notes too long for the body are cut.
    if (hasNotes)
        StrPrintfA(record->body, sizeof(record->body), "User notes:\r\n%s\r\n", notes);
    else
        record->body[0] = 0;
}

bool SocketSend(void* context, const void* data, uint32_t bytes) {
    return OsNetSendAll(*(OsNetSocket*)context, data, bytes);
}

int SocketReceive(void* context, void* buffer, uint32_t bytes) {
    return OsNetReceive(*(OsNetSocket*)context, buffer, bytes);
}

// Connects to the first address of the server that answers.
bool Connect(const MainCliMailRecord* record, OsNetSocket* socket) {
    uint32_t addresses[MAX_ADDRESSES];
    const unsigned count = OsNetResolve(record->server, addresses, MAX_ADDRESSES);
    // The port was parsed as 32 bits. Without this check the cast below would turn 65561 into 25.
    if (record->port > 0xFFFF)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        // Only a refusal moves on to the next address; when no socket can be created, the
        // remaining addresses are not tried.
        switch (OsNetConnect(addresses[i], (uint16_t)record->port, socket)) {
        case OS_NET_CONNECTED:
            return true;
        case OS_NET_NO_SOCKET_CREATED:
            return false;
        case OS_NET_REFUSED:
            break;
        }
    }
    return false;
}

uint32_t ReportThread(void* param) {
    return IMainCliMailReport((const MainCliMailRecord*)param);
}

uint32_t FailThread(void*) {
    return SEND_FAILED;
}

// Copies the value only if it passes every check, so a refused value leaves dst as it was. Empty
// is refused because it would mean "unset", and control characters because a line break would end
// a mail command early.
bool SetAddressSetting(char* dst, unsigned dstChars, const char* value) {
    ASSERT(value);
    const unsigned chars = StrLenA(value);
    if (!chars || chars >= dstChars)
        return false;
    for (const char* p = value; *p; ++p) {
        // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being refused as
        // control characters.
        if ((unsigned char)*p < 0x20 || *p == 0x7F)
            return false;
    }
    StrCopyA(dst, value, dstChars);
    return true;
}

}  // namespace

MainCliMailRecord* IMainCliMailRecordIn(char* buffer, uint32_t bufferBytes) {
    // Rounding down below moves the start by at most 7 bytes, so the extra 8 guarantee a byte
    // before the record for the text's terminator.
    if (!buffer || bufferBytes <= sizeof(MainCliMailRecord) + 8)
        return nullptr;
    uintptr_t start = (uintptr_t)(buffer + bufferBytes - sizeof(MainCliMailRecord));
    // Rounds down to a multiple of 8, for example from an address ending in 0x1D to 0x18. Rounding
    // up could push the record past the buffer's end.
    start &= ~(uintptr_t)7;
    return (MainCliMailRecord*)start;
}

uint32_t IMainCliMailReport(const MainCliMailRecord* record) {
    if (!OsNetStartup())
        return SEND_FAILED;
    uint32_t result = SEND_FAILED;
    OsNetSocket socket = OS_NET_NO_SOCKET;
    if (Connect(record, &socket)) {
        // Port 25 skips the lead byte. On another port it must go out before the conversation,
        // which is not begun if that send fails.
        const bool led = record->port == DEFAULT_MAIL_PORT ||
                         OsNetSendAll(socket, &RELAY_LEAD_BYTE, 1);
        if (led) {
            const MainMailParts parts = {Domain(),          NoReply(),      Recipients(),
                                         record->subject,   record->text,   record->sender,
                                         record->body};
            result = MainMailConverse(parts, {SocketSend, SocketReceive, &socket});
        }
        OsNetClose(socket);
    }
    OsNetCleanup();
    return result;
}

// Overwrites the buffer's tail, so report text reaching that far is cut. Returns null if the
// buffer is too small for a record.
MainCliMailRecord* IMainCliBuildReport(const char* kind, const char* text, const char* path,
                                       unsigned line, const char* notes, uint32_t bufferBytes,
                                       char* buffer, bool useSender) {
    MainCliMailRecord* record = IMainCliMailRecordIn(buffer, bufferBytes);
    if (record) {
        // The report text ends where the record begins.
        ((char*)record)[-1] = 0;
        BuildRecord(record, buffer, kind ? kind : "", text ? text : "", path ? path : "", line,
                    notes ? notes : "", useSender);
    }
    return record;
}

// A synchronous send returns null whatever its outcome, and MainCliThreadFinished reports null as
// finished with 0. An asynchronous send never returns null, and its buffer must outlive the
// thread.
OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender) {
    (void)server;
    MainCliMailRecord* record =
        IMainCliBuildReport(kind, text, path, line, notes, bufferBytes, buffer, useSender);
    if (synchronous) {
        if (record)
            IMainCliMailReport(record);
        return nullptr;
    }
    // Without a record a thread that just fails is started, so the caller polls for the failure as
    // for any other send.
    OsNetThread thread = OsNetThreadStart(record ? ReportThread : FailThread, record);
    return thread ? (OsThread)thread : FailedSend();
}

bool MainCliSetReportServer(const char* server) {
    return SetAddressSetting(s_reportServer, sizeof(s_reportServer), server);
}

const char* MainCliGetReportServer() {
    return s_reportServer[0] ? s_reportServer : hostdefaults::CRASH_REPORT_SERVER;
}

bool MainCliSetReportAddresses(const char* noReply, const char* domain, const char* recipients) {
    ASSERT(noReply);
    ASSERT(domain);
    ASSERT(recipients);
    // All three values are checked into local copies first, so one bad value leaves every stored
    // address unchanged.
    char checked[3][MAIN_CLI_RECIPIENTS_CHARS];
    if (!SetAddressSetting(checked[0], MAIN_CLI_REPORT_CHARS, noReply) ||
        !SetAddressSetting(checked[1], MAIN_CLI_REPORT_CHARS, domain) ||
        !SetAddressSetting(checked[2], MAIN_CLI_RECIPIENTS_CHARS, recipients))
        return false;
    StrCopyA(s_noReply, checked[0], sizeof(s_noReply));
    StrCopyA(s_domain, checked[1], sizeof(s_domain));
    StrCopyA(s_recipients, checked[2], sizeof(s_recipients));
    return true;
}

void IMainCliResetReportSettings() {
    s_reportServer[0] = s_reportSender[0] = s_noReply[0] = s_domain[0] = s_recipients[0] = 0;
}

// An empty address is accepted here and brings back the no-reply address as sender.
void MainCliSetReportSender(const wchar_t* address) {
    ASSERT(address);
    StrToUtf8(s_reportSender, address, sizeof(s_reportSender));
}

bool MainCliThreadFinished(OsThread thread, uint32_t* exitCode) {
    ASSERT(exitCode);
    if (!thread) {
        *exitCode = 0;
        return true;
    }
    if (thread == FailedSend()) {
        *exitCode = SEND_FAILED;
        return true;
    }
    return OsNetThreadExitCode(thread, exitCode);
}

void MainCliThreadKill(OsThread thread) {
    if (!thread || thread == FailedSend())
        return;
    OsNetThreadKill(thread);
}
