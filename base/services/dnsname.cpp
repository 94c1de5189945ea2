/*
 * Builds server host names and holds the base domains they end in. DnsNameBuild reads the base
 * through a table of pointers, which start at the built-in defaults. DnsNameSetBase checks a new
 * domain, copies it into static storage and redirects the pointer, so the caller's string need not
 * outlive the call.
 */
#include "base/services/dnsname.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/str.h"
#include "base/services/hostdefaults.h"

namespace {

// The defaults, or the copies the client set.
const char* s_dnsBaseNames[] = {
    hostdefaults::DNS_BASE_NETWORK,
    hostdefaults::DNS_BASE_PLATFORM,
};
// The array takes its size from its initialisers, so a base added to the enum without a default
// stops the build.
static_assert(arrsize(s_dnsBaseNames) == DNS_BASES);

char s_dnsBaseCopies[DNS_BASES][DNS_BASE_CHARS];

// The longest label of a host name.
constexpr unsigned DNS_LABEL_CHARS = 63;

}  // namespace

unsigned DnsNameBuild(int dnsBase, const wchar_t* prefix, unsigned number, unsigned instance,
                      unsigned chars, wchar_t* out, unsigned flags) {
    // The cast turns a negative index into a huge one, so one comparison covers both ends.
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(prefix);
    ASSERT(out);
    // Room for "." and any 32-bit number: a cut instance would name
    // another server.
    wchar_t instancePart[12] = L"";
    if (instance != 1 || (flags & DNS_NAME_ALWAYS_INSTANCE))
        StrPrintf(instancePart, (unsigned)arrsize(instancePart), L".%u", instance);
    const int written = StrPrintf(out, chars, L"%s%u%s.%S%s", prefix, number, instancePart,
                                  s_dnsBaseNames[dnsBase],
                                  (flags & DNS_NAME_FULLY_QUALIFIED) ? L"." : L"");
    return written > 0 ? (unsigned)written : 0;
}

bool DnsNameIsValidBase(const char* domain) {
    ASSERT(domain);
    unsigned length = 0;
    unsigned label = 0;
    for (const char* p = domain; *p; ++p) {
        // Leaves room for the terminator: 255 characters pass, the 256th fails.
        if (++length >= DNS_BASE_CHARS)
            return false;
        const char c = *p;
        if (c == '.') {
            if (!label)
                return false;
            label = 0;
            continue;
        }
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-')
            return false;
        if (++label > DNS_LABEL_CHARS)
            return false;
    }
    // Zero here means an empty string or a trailing dot.
    return label != 0;
}

bool DnsNameSetBase(int dnsBase, const char* domain) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(domain);
    if (!DnsNameIsValidBase(domain))
        return false;
    StrCopyA(s_dnsBaseCopies[dnsBase], domain, DNS_BASE_CHARS);
    s_dnsBaseNames[dnsBase] = s_dnsBaseCopies[dnsBase];
    return true;
}
