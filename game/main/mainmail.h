// The crash-report mail's SMTP dialogue, apart from the connection: the
// reply matcher, the commands and the message text. The connection and the
// thread are the crash-report sender's (maincli.h); this part only sees a
// transport, so that it runs against any byte stream.
//
// Runs while the process is failing: no allocation, no lock, no log.
#pragma once

#include <cstdint>

// Received replies are collected in a buffer of this size; a buffer filled
// without a complete line ends the mail.
constexpr uint32_t MAIN_MAIL_REPLY_BYTES = 1460;

enum MainMailReply : int {
    MAIN_MAIL_REPLY_MORE = 0,     // no complete line matches yet: receive more
    MAIN_MAIL_REPLY_MATCH = 1,    // a line matched
    MAIN_MAIL_REPLY_REFUSED = 2,  // a final reply line ("ddd " or "ddd") that does not match
    MAIN_MAIL_REPLY_FULL = 3,     // the buffer is full and holds no complete line
};

// Looks through the received bytes for a line that begins with pattern, in
// which '?' matches any character and a blank also matches the end of the
// line (a reply code without text). Lines end with LF (a CR before it is
// part of the line end). Complete lines before the match that do not match,
// such as the continuation lines "250-..." of a multi-line reply, are
// dropped; a final reply line of another code refuses. *consumed receives
// the bytes to drop from the front of the buffer (the lines looked at,
// through the matching one); a partial last line stays.
MainMailReply MainMailMatchReply(const char* buffer, uint32_t bytes, const char* pattern,
                                 uint32_t* consumed);

// What the mail says. Every string is terminated; none may be null.
struct MainMailParts {
    const char* domain;      // the no-reply address's mail domain: the greeting's
    const char* noReply;     // the envelope sender and the From header
    const char* recipients;  // addresses separated by ';' (blanks around them ignored)
    const char* subject;
    const char* report;      // the crash report text
    const char* sender;      // the player's address, or the no-reply one
    const char* body;        // the notes part, or empty
};

// The connection: send returns false when the connection failed; receive
// returns the bytes received (at most `bytes`), 0 when the server closed the
// connection, or a negative number when receiving failed.
struct MainMailTransport {
    bool (*send)(void* context, const void* data, uint32_t bytes);
    int (*receive)(void* context, void* buffer, uint32_t bytes);
    void* context;
};

// Runs the dialogue on a connected transport: greeting, "helo", "mail
// from", one "rcpt to" per recipient, "data", the message, "quit". Command
// and header pieces lose their control characters (so that nothing in them
// can start another command or header); the message's text lines end with
// CR LF, and every line of the message that begins with "." gets a second
// one, whichever piece begins it (the sender's line too). 0 when the
// server accepted the message (a 2xx reply to its end), else 1: a refused
// reply, a full reply buffer, no recipient, or a connection that failed or
// closed before the acceptance.
uint32_t MainMailConverse(const MainMailParts& parts, const MainMailTransport& transport);
