// The crash-report mail's SMTP dialogue over a transport.
#include "game/main/mainmail.h"

#include <cstring>

namespace {

constexpr uint32_t MAIL_DELIVERED = 0;
constexpr uint32_t MAIL_FAILED = 1;

bool IsControl(unsigned char ch) {
    return ch < 0x20 || ch == 0x7F;
}

// Whether line (chars long, without its line end) begins with pattern.
bool LineMatches(const char* line, uint32_t chars, const char* pattern) {
    for (uint32_t i = 0; pattern[i]; ++i) {
        if (i >= chars)
            return pattern[i] == ' ' && !pattern[i + 1];
        if (pattern[i] != '?' && pattern[i] != line[i])
            return false;
    }
    return true;
}

// A final reply line: three digits, then a blank or the end of the line.
bool IsFinalReply(const char* line, uint32_t chars) {
    if (chars < 3)
        return false;
    for (uint32_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    return chars == 3 || line[3] == ' ';
}

// The outgoing text, sent in pieces of the buffer's size.
class CMailOut {
public:
    explicit CMailOut(const MainMailTransport& transport) : m_transport(transport) {}

    // Text as it is (the commands' fixed words and the message's layout).
    void Raw(const char* text) {
        while (*text)
            Put(*text++);
    }
    // A piece of a command or header: control characters are left out.
    void Field(const char* text) {
        for (; *text; ++text) {
            if (!IsControl((unsigned char)*text))
                Put(*text);
        }
    }
    // Message text: every line end becomes CR LF.
    void Text(const char* text) {
        for (; *text; ++text) {
            const char ch = *text;
            if (ch == '\r' || ch == '\n') {
                if (ch == '\r' && text[1] == '\n')
                    ++text;
                Put('\r');
                Put('\n');
                continue;
            }
            Put(ch);
        }
    }
    // Between "data" and the end line, whatever begins a line with "." gets
    // another in front, whichever piece put it there (a sender of ".", say,
    // would otherwise end the message early).
    void SetStuffing(bool on) { m_stuffing = on; }
    bool Flush() {
        if (m_used && !m_failed)
            m_failed = !m_transport.send(m_transport.context, m_buffer, m_used);
        m_used = 0;
        return !m_failed;
    }

private:
    void Put(char ch) {
        if (m_stuffing && m_lineStart && ch == '.')
            Append('.');
        Append(ch);
    }
    void Append(char ch) {
        if (m_used == sizeof(m_buffer))
            Flush();
        m_buffer[m_used++] = ch;
        m_lineStart = ch == '\n';
    }

    const MainMailTransport& m_transport;
    char m_buffer[1024];
    uint32_t m_used = 0;
    bool m_failed = false;
    bool m_lineStart = true;
    bool m_stuffing = false;
};

// The next recipient of the list at *cursor, copied into dst without the
// blanks around it; false when none is left.
bool NextRecipient(const char** cursor, char* dst, uint32_t dstBytes) {
    const char* p = *cursor;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return false;
        const char* end = p;
        while (*end && *end != ';')
            ++end;
        const char* last = end;
        while (last > p && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        *cursor = *end ? end + 1 : end;
        if (last > p) {
            uint32_t chars = (uint32_t)(last - p);
            if (chars >= dstBytes)
                chars = dstBytes - 1;
            memcpy(dst, p, chars);
            dst[chars] = 0;
            return true;
        }
        p = *cursor;
    }
}

void WriteMessage(CMailOut* out, const MainMailParts& parts) {
    out->SetStuffing(true);
    out->Raw("From: ");
    out->Field(parts.noReply);
    out->Raw(" <");
    out->Field(parts.noReply);
    out->Raw(">\r\nTo: ");
    out->Field(parts.recipients);
    out->Raw("\r\nSubject: ");
    out->Field(parts.subject);
    out->Raw("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    out->Text(parts.report);
    out->Raw("\r\n*--> Email from <--*\r\n");
    out->Field(parts.sender);
    out->Raw("\r\n\r\n");
    out->Text(parts.body);
    out->Raw("\r\n");
    out->SetStuffing(false);
    out->Raw(".\r\n");
}

enum MailState {
    STATE_GREETING,
    STATE_HELO_SENT,
    STATE_RECIPIENTS,
    STATE_DATA,
    STATE_DATA_SENT,
    STATE_MESSAGE_SENT,
    STATE_QUIT_SENT,
};

}  // namespace

MainMailReply MainMailMatchReply(const char* buffer, uint32_t bytes, const char* pattern,
                                 uint32_t* consumed) {
    uint32_t start = 0;
    for (;;) {
        const void* found = start < bytes ? memchr(buffer + start, '\n', bytes - start) : nullptr;
        if (!found) {
            *consumed = start;
            if (bytes == MAIN_MAIL_REPLY_BYTES && start == 0)
                return MAIN_MAIL_REPLY_FULL;
            return MAIN_MAIL_REPLY_MORE;
        }
        const uint32_t lineEnd = (uint32_t)((const char*)found - buffer);
        uint32_t chars = lineEnd - start;
        if (chars && buffer[lineEnd - 1] == '\r')
            --chars;
        const char* line = buffer + start;
        start = lineEnd + 1;
        if (LineMatches(line, chars, pattern)) {
            *consumed = start;
            return MAIN_MAIL_REPLY_MATCH;
        }
        if (IsFinalReply(line, chars)) {
            *consumed = start;
            return MAIN_MAIL_REPLY_REFUSED;
        }
    }
}

uint32_t MainMailConverse(const MainMailParts& parts, const MainMailTransport& transport) {
    char replies[MAIN_MAIL_REPLY_BYTES];
    uint32_t held = 0;
    const char* recipients = parts.recipients;
    char recipient[256];
    if (!NextRecipient(&recipients, recipient, sizeof(recipient)))
        return MAIL_FAILED;
    bool haveRecipient = true;
    bool accepted = false;
    MailState state = STATE_GREETING;
    CMailOut out(transport);

    for (;;) {
        // Every reply already held is taken before more is received.
        uint32_t consumed = 0;
        const MainMailReply reply = MainMailMatchReply(
            replies, held, state == STATE_DATA_SENT ? "354 " : "2?? ", &consumed);
        memmove(replies, replies + consumed, held - consumed);
        held -= consumed;
        if (state == STATE_QUIT_SENT) {
            // Whatever the server says to "quit", the mail is delivered.
            if (reply != MAIN_MAIL_REPLY_MORE)
                held = 0;
        } else if (reply == MAIN_MAIL_REPLY_REFUSED || reply == MAIN_MAIL_REPLY_FULL) {
            return MAIL_FAILED;
        } else if (reply == MAIN_MAIL_REPLY_MATCH) {
            switch (state) {
            case STATE_GREETING:
                out.Raw("helo ");
                out.Field(parts.domain);
                out.Raw("\r\n");
                state = STATE_HELO_SENT;
                break;
            case STATE_HELO_SENT:
                out.Raw("mail from:<");
                out.Field(parts.noReply);
                out.Raw(">\r\n");
                state = STATE_RECIPIENTS;
                break;
            case STATE_RECIPIENTS:
                out.Raw("rcpt to:<");
                out.Field(recipient);
                out.Raw(">\r\n");
                haveRecipient = NextRecipient(&recipients, recipient, sizeof(recipient));
                if (!haveRecipient)
                    state = STATE_DATA;
                break;
            case STATE_DATA:
                out.Raw("data\r\n");
                state = STATE_DATA_SENT;
                break;
            case STATE_DATA_SENT:
                WriteMessage(&out, parts);
                state = STATE_MESSAGE_SENT;
                break;
            case STATE_MESSAGE_SENT:
                accepted = true;
                out.Raw("quit\r\n");
                state = STATE_QUIT_SENT;
                break;
            case STATE_QUIT_SENT:
                break;
            }
            if (!out.Flush())
                return accepted ? MAIL_DELIVERED : MAIL_FAILED;
            continue;
        }
        const int received = transport.receive(transport.context, replies + held,
                                               MAIN_MAIL_REPLY_BYTES - held);
        if (received <= 0)
            return accepted ? MAIL_DELIVERED : MAIL_FAILED;
        held += (uint32_t)received;
    }
}
