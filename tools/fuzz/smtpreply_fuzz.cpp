// The crash-report mail's reply matcher and dialogue over hostile server
// bytes: no reply may make it read or write outside its buffers, drop more
// than it was given, or end the dialogue with anything but 0 or 1; a mail
// counts as sent only after the message and its end line went out.
//
// Input: one byte steering the matcher's pattern, one byte of the largest
// piece a receive hands out (0: 1460), then the server's bytes.
#include <cstring>
#include <string>
#include <vector>

#include "game/main/mainmail.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct Server {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    size_t piece = 0;
    std::string sent;
};

bool Send(void* context, const void* data, uint32_t bytes) {
    ((Server*)context)->sent.append((const char*)data, bytes);
    return true;
}

int Receive(void* context, void* buffer, uint32_t bytes) {
    Server* server = (Server*)context;
    size_t n = server->bytes.size() - server->pos;
    if (n > server->piece)
        n = server->piece;
    if (n > bytes)
        n = bytes;
    if (n)
        memcpy(buffer, server->bytes.data() + server->pos, n);
    server->pos += n;
    return (int)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t steer = input.Byte();
    const uint8_t piece = input.Byte();
    Server server;
    server.bytes = input.Rest();
    server.piece = piece ? piece : MAIN_MAIL_REPLY_BYTES;

    // The matcher alone, on a buffer of exactly the bytes given.
    const size_t held = server.bytes.size() < MAIN_MAIL_REPLY_BYTES ? server.bytes.size()
                                                                     : MAIN_MAIL_REPLY_BYTES;
    std::vector<char> replies(server.bytes.begin(), server.bytes.begin() + held);
    uint32_t consumed = 0;
    const MainMailReply reply = MainMailMatchReply(replies.data(), (uint32_t)held,
                                                   (steer & 1) ? "354 " : "2?? ", &consumed);
    FUZZ_CHECK(consumed <= held);
    FUZZ_CHECK(reply >= MAIN_MAIL_REPLY_MORE && reply <= MAIN_MAIL_REPLY_FULL);
    FUZZ_CHECK(reply != MAIN_MAIL_REPLY_FULL || (held == MAIN_MAIL_REPLY_BYTES && consumed == 0));
    FUZZ_CHECK(reply == MAIN_MAIL_REPLY_MORE || reply == MAIN_MAIL_REPLY_FULL || consumed > 0);

    // The whole dialogue.
    const MainMailParts parts = {"d.test", "n@d.test", "r@d.test; s@d.test", "subject",
                                 "report\r\n.line\r\n", "n@d.test", "notes"};
    const uint32_t result = MainMailConverse(parts, {Send, Receive, &server});
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0)
        FUZZ_CHECK(server.sent.find("\r\n..line\r\n") != std::string::npos &&
                   server.sent.find("notes\r\n.\r\n") != std::string::npos);
    return 0;
}
