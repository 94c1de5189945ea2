// Internal to the client connection API and the auth connection: how the
// auth connection's receive handlers reach the transactions, and a reader of
// received messages' unpacked layouts.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/net/cli/gcapi.h"

// The auth messages that belong to transactions and notices (every receive
// row but the keep-alive, hello and data-file chunk). 0 breaks the
// connection. Game thread.
int GcApiOnAuthMessage(uint32_t id, const void* message);

// Posts an event-35 record (tag 0) to the client event context, or to the
// current one before the API started.
void GcApiPost(uint32_t code, const void* data, uint32_t bytes);

// The 92-byte system description sent once per auth connection (version 3,
// size 92, then what the platform layer knows of the machine). A stand-in
// (gcsysreportstandin.cpp) until the platform layer describes the machine.
constexpr unsigned GC_SYSTEM_REPORT_BYTES = 92;
void GcApiGetSystemReport(uint8_t report[GC_SYSTEM_REPORT_BYTES]);

// Reads the fields of a received message's unpacked layout in order: a
// 32-bit id, then each field at the running offset without alignment (a
// text of n characters fills an n-character slot and is terminated; a
// variable block is a 32-bit element count and a slot of its largest size;
// a struct field is a 32-bit repeat count and its slots).
class GcUnpacked {
public:
    explicit GcUnpacked(const void* message)
        : m_p(static_cast<const uint8_t*>(message) + 4) {}

    uint32_t U32() {
        uint32_t value;
        memcpy(&value, m_p, 4);
        m_p += 4;
        return value;
    }
    const uint8_t* Block(unsigned bytes) {
        const uint8_t* p = m_p;
        m_p += bytes;
        return p;
    }
    // Copies a text slot of slotChars characters into out (outChars with the
    // terminator), cut to fit.
    void Text(unsigned slotChars, wchar_t* out, unsigned outChars) {
        unsigned n = 0;
        while (n + 1 < outChars && n < slotChars) {
            uint16_t c;
            memcpy(&c, m_p + 2 * n, 2);
            if (!c)
                break;
            out[n++] = (wchar_t)c;
        }
        out[n] = 0;
        m_p += 2 * slotChars;
    }
    void SkipText(unsigned slotChars) { m_p += 2 * slotChars; }
    // A variable block of at most maxElements elements of elementBytes:
    // its bytes (*bytes) and where they are.
    const uint8_t* Var(unsigned maxElements, unsigned elementBytes, uint32_t* bytes) {
        const uint32_t count = U32();
        *bytes = (count <= maxElements ? count : maxElements) * elementBytes;
        const uint8_t* p = m_p;
        m_p += maxElements * elementBytes;
        return p;
    }

private:
    const uint8_t* m_p;
};

// The character list as the log shows it: the listed names (deleted ones
// left out) separated by ", ", control characters as '?', ended with "..."
// where the next name would not fit in chars (terminator included; at
// least 4 to hold any name). Returns the number of listed characters.
unsigned IGcApiCharacterListText(const GcCharSummary* list, unsigned count, wchar_t* out, unsigned chars);

// Marks a login as waiting in the login client, as GcApiLogin does (tests
// without the library).
void IGcApiSetLoginInPortal(bool on);
bool IGcApiLoginInPortal();
