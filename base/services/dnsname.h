// Host names of the program's servers: a service prefix, a number, an
// optional instance and a base domain, e.g. "Auth1.net.example" or
// "File3.2.net.example.".
//
// The base domains are configuration with harmless defaults
// (hostdefaults.h); the client sets its own with DnsNameSetBase at start-up,
// on one thread, before any name is built (the setter takes no lock).
#pragma once

#include <cstdint>

// Base domains.
enum : int {
    DNS_BASE_NETWORK = 0,   // the maker's network
    DNS_BASE_PLATFORM = 1,  // the publisher's platform
    DNS_BASES
};

// Flags of DnsNameBuild.
enum : unsigned {
    DNS_NAME_FULLY_QUALIFIED = 1,  // end the name with "."
    DNS_NAME_ALWAYS_INSTANCE = 2,  // write the instance part for instance 1 too
};

// The longest base domain, terminator included.
constexpr unsigned DNS_BASE_CHARS = 256;

// Prints prefix, number, the instance part ("." and the instance number, left
// out when instance is 1 and DNS_NAME_ALWAYS_INSTANCE is clear), "." and the
// base domain into out (chars characters, cut to fit, terminated). Returns
// the characters written. Fatal: "(unsigned)dnsBase <
// arrsize(s_dnsBaseNames)", "prefix", "out".
unsigned DnsNameBuild(int dnsBase, const wchar_t* prefix, unsigned number, unsigned instance,
                      unsigned chars, wchar_t* out, unsigned flags);

// Whether domain can be a base domain: labels of ASCII letters, digits and
// '-' joined by single '.', no label empty (so no leading, trailing or
// doubled '.') and none longer than 63 characters, the whole shorter than
// DNS_BASE_CHARS. Fatal: "domain".
bool DnsNameIsValidBase(const char* domain);

// Replaces a base domain. False, with the old one kept, when domain is not
// a valid base domain (DnsNameIsValidBase). Fatal: "(unsigned)dnsBase <
// arrsize(s_dnsBaseNames)", "domain".
bool DnsNameSetBase(int dnsBase, const char* domain);
