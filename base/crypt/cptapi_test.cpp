/*
 * Checks the digests, the RC4 keys and the key derivation against known answers, and checks that
 * broken preconditions assert with the expected text. Small helpers turn hex tables and TArray
 * results into byte vectors, so that each comparison is a plain vector equality. The digest
 * answers run twice, with the processor's SHA instructions allowed and disabled, through a feature
 * mask that every such test sets and then clears. The stream cipher tests go through handles,
 * including a duplicated one and one of a foreign type. The table-driven cases take their input as
 * spans of one shared byte pool.
 */
#include "base/crypt/cptapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/cpu.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One known answer: the message is the span of s_vectorPool that starts at offset and is bytes
// long, and both digests are hex strings.
struct DigestCase {
    unsigned offset;
    unsigned bytes;
    const char* sha1;    // standard byte order
    const char* sha256;
};

// One derivation answer: the key material is a span of s_vectorPool, and key is the expected
// derived key in hex.
struct DeriveCase {
    unsigned offset;
    unsigned bytes;
    const char* key;
};

#include "base/crypt/cpt_vectors.inc"

Bytes FromHex(const char* hex) {
    Bytes out;
    // Both digits are tested before they are read, so an odd last digit is dropped and the
    // terminator is never passed. "0102" gives the bytes 1 and 2.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoul(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// SHA-1 delivers its words in machine order: each 4-byte group of the
// standard digest reversed.
Bytes Sha1MachineOrder(const Bytes& standard) {
    Bytes out(standard.size());
    // The index keeps the group and mirrors the place within it: 0 reads 3, 1 reads 2, 5 reads 6.
    // The size must be a multiple of 4, or the last group would read past the end.
    for (size_t i = 0; i < standard.size(); ++i)
        out[i] = standard[(i & ~(size_t)3) + 3 - (i & 3)];
    return out;
}

Bytes Hash(unsigned algorithm, const void* data, unsigned bytes) {
    // Any number other than CRYPT_SHA1 gets the 32-byte buffer, so a new digest algorithm needs
    // its size added here and in HashParts.
    Bytes digest(algorithm == CRYPT_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES);
    CryptHash(algorithm, digest.data(), bytes, data);
    return digest;
}

Bytes HashParts(unsigned algorithm, const std::vector<Bytes>& parts) {
    Bytes digest(algorithm == CRYPT_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES);
    std::vector<unsigned> sizes;
    std::vector<const void*> pointers;
    for (const Bytes& part : parts) {
        sizes.push_back((unsigned)part.size());
        // An empty part goes in as a null pointer with size 0, so splits with empty pieces also
        // cover the rule that null is allowed when there are no bytes.
        pointers.push_back(part.empty() ? nullptr : part.data());
    }
    // The pointers refer into parts, which outlives the call. With no parts the count is 0 and the
    // arrays may be null.
    CryptHashMulti(algorithm, digest.data(), (unsigned)parts.size(), sizes.data(), pointers.data());
    return digest;
}

Bytes ToBytes(const TArray<uint8_t>& array) {
    return Bytes(array.Ptr(), array.Ptr() + array.Count());
}

// The messages and answers of the standard's examples.
struct StandardCase {
    // A std::string carries its own length and lets the million-letter message be built instead of
    // written out.
    std::string message;
    const char* sha1;
    const char* sha256;
};

// The sizes are chosen around the 64-byte block: 3 bytes fit in one block with their padding, 56
// bytes push the padding into a second block, and 1,000,000 bytes fill exactly 15,625 blocks, so
// the padding gets a block of its own. StandardExamples refers to the second row by index, so the
// order matters.
const StandardCase STANDARD_CASES[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};

// The digests' known answers are checked on both paths: the SHA
// instructions where the processor has them, and the portable code.
class CryptHashPath : public ::testing::TestWithParam<uint32_t> {
protected:
    // The parameter is the mask of features to switch off: 0 leaves them all on, CPU_FEATURE_SHA
    // forces the portable code.
    void SetUp() override { CpuSetDisabledFeatures(GetParam()); }
    // Without this reset the mask would carry over into tests that run later and do not set one
    // themselves.
    void TearDown() override { CpuSetDisabledFeatures(0); }
};

// On a processor without the SHA instructions both instances run the portable code, so a pass
// there says nothing about the other path.
INSTANTIATE_TEST_SUITE_P(Paths, CryptHashPath, ::testing::Values(0u, CPU_FEATURE_SHA),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The names must differ and use only letters, digits or underscores,
                             // as GoogleTest builds the test names from them.
                             return std::string(info.param ? "Portable" : "Fastest");
                         });

TEST_P(CryptHashPath, StandardExamples) {
    // Guards the table itself: if a row is moved or the text is mistyped, this fails before a
    // digest mismatch has to be puzzled out.
    ASSERT_EQ(STANDARD_CASES[1].message.size(), 56u);  // the 448-bit message
    for (const StandardCase& c : STANDARD_CASES) {
        // Cut to 60 characters, because one of the messages is a million long and would flood the
        // failure output.
        SCOPED_TRACE(c.message.substr(0, 60));
        EXPECT_EQ(Hash(CRYPT_SHA1, c.message.data(), (unsigned)c.message.size()),
                  Sha1MachineOrder(FromHex(c.sha1)));
        EXPECT_EQ(Hash(CRYPT_SHA256, c.message.data(), (unsigned)c.message.size()),
                  FromHex(c.sha256));
    }
}

TEST(CryptHashTest, Sha1DeliversMachineOrderWords) {
    uint32_t words[5];
    // The length 3 leaves out the literal's terminating zero. The digest is written straight into
    // the word array, as a caller that wants words would do.
    CryptHash(CRYPT_SHA1, words, 3, "abc");
    const uint32_t expected[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(words[i], expected[i]) << i;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    // Looks at the same memory bytewise: the word 0xA9993E36 lies as 36 3E 99 A9 on a
    // little-endian machine, which is why Sha1MachineOrder has to reverse each group of the
    // standard digest.
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0x36, 0x3E, 0x99, 0xA9, 0x6A, 0x81, 0x06, 0x47}));
}

TEST_P(CryptHashPath, EveryLengthFrom0To300MatchesHashlib) {
    for (const DigestCase& c : s_digestCases) {
        SCOPED_TRACE(c.bytes);
        // Many of these spans start at differing places in the pool, if the table says so; the
        // digest must depend on the bytes alone.
        const uint8_t* data = s_vectorPool + c.offset;
        EXPECT_EQ(Hash(CRYPT_SHA1, data, c.bytes), Sha1MachineOrder(FromHex(c.sha1)));
        EXPECT_EQ(Hash(CRYPT_SHA256, data, c.bytes), FromHex(c.sha256));
    }
    // An empty message may come as a null buffer.
    EXPECT_EQ(Hash(CRYPT_SHA1, nullptr, 0), Sha1MachineOrder(FromHex(s_digestCases[0].sha1)));
    // Relies on the first row of the table being the empty message; another row there would make
    // both null-buffer checks fail.
    EXPECT_EQ(Hash(CRYPT_SHA256, nullptr, 0), FromHex(s_digestCases[0].sha256));
}

TEST_P(CryptHashPath, BuffersSplitAnywhereEqualOneShot) {
    // 150 bytes are two full blocks and 22 bytes more, so the cuts fall before, on and after block
    // boundaries and leave partly filled blocks of every size to be continued.
    const Bytes message(s_vectorPool, s_vectorPool + 150);
    for (unsigned algorithm : {CRYPT_SHA1, CRYPT_SHA256}) {
        SCOPED_TRACE(algorithm);
        const Bytes whole = Hash(algorithm, message.data(), (unsigned)message.size());
        // Every cut into three pieces, empty pieces included.
        for (size_t p = 0; p <= message.size(); ++p) {
            // Starting q at p keeps the pieces in order and allows an empty middle one. With 151
            // cut positions this makes 151 * 152 / 2 = 11,476 splits for each algorithm.
            for (size_t q = p; q <= message.size(); ++q) {
                const std::vector<Bytes> parts = {
                    Bytes(message.begin(), message.begin() + p),
                    Bytes(message.begin() + p, message.begin() + q),
                    Bytes(message.begin() + q, message.end())};
                // ASSERT rather than EXPECT stops at the first bad split, where a broken update
                // could otherwise report thousands. The two numbers printed are the cuts p and q.
                ASSERT_EQ(HashParts(algorithm, parts), whole) << p << " " << q;
            }
        }
        // No buffers at all must equal one empty buffer, which takes the count 0 route through
        // CryptHashMulti.
        EXPECT_EQ(HashParts(algorithm, {}), Hash(algorithm, nullptr, 0));
    }
    EXPECT_EQ(HashParts(CRYPT_SHA1, {Bytes{'a', 'b'}, Bytes{'c'}}), Hash(CRYPT_SHA1, "abc", 3));
}

TEST(CryptHashTest, BrokenPreconditions) {
    uint8_t digest[32];
    // CRYPT_RC4 is a valid number but not a digest, so it must be refused like the unknown ones.
    // The casts give the list a single element type.
    for (unsigned algorithm : {(unsigned)CRYPT_RC4, 3u, 0xFFFFFFFFu})
        EXPECT_ASSERTS(CryptHash(algorithm, digest, 3, "abc"),
                       "No valid case for switch variable 'algorithm'");
    // CryptHash passes the addresses of its own parameters, so the array check in CryptHashMulti
    // holds even here. The null data is caught further down, in the hash's update, hence the
    // different text.
    EXPECT_ASSERTS(CryptHash(CRYPT_SHA1, digest, 1, nullptr), "buffer || !bytes");
    EXPECT_ASSERTS(CryptHash(CRYPT_SHA256, digest, 1, nullptr), "buffer || !bytes");
    EXPECT_ASSERTS(CryptHash(CRYPT_SHA1, nullptr, 3, "abc"), "digest");

    ShsInfo shsInfo;
    EXPECT_ASSERTS(ShsInit(nullptr, digest), "shsInfo");
    EXPECT_ASSERTS(ShsInit(&shsInfo, nullptr), "digest");
    // A proper init comes first, so that the null argument is the only thing wrong in each of the
    // calls below.
    ShsInit(&shsInfo, digest);
    EXPECT_ASSERTS(ShsUpdate(nullptr, digest, "a", 1), "shsInfo");
    EXPECT_ASSERTS(ShsUpdate(&shsInfo, nullptr, "a", 1), "digest");
    EXPECT_ASSERTS(ShsFinal(&shsInfo, nullptr), "digest");
}

// RC4 keystream from RFC 6229: {key, offset, 16 keystream bytes}.
struct Rc4Case {
    const char* key;
    // Position in the keystream of the first of the 16 expected bytes, counted from 0.
    unsigned offset;
    const char* stream;
};

// Rows come mostly in neighbouring pairs: 240 and 256 together cover bytes 240 to 271, across the
// point where RC4's 8-bit index wraps. The deepest rows need 4096 + 16 = 4112 bytes of stream.
const Rc4Case RFC6229[] = {
    // 40-bit key
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    // 56-bit key
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 16, "e620f1390d19bd84e2e0fd752031afc1"},
    {"01020304050607", 240, "914f02531c9218810df60f67e338154c"},
    {"01020304050607", 256, "d0fdb583073ce85ab83917740ec011d5"},
    {"01020304050607", 1520, "d2aa902bd42d0d7cfd340cd45810529f"},
    {"01020304050607", 1536, "78b272c96e42eab4c60bd914e39d06e3"},
    {"01020304050607", 4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
    {"01020304050607", 4096, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    // 64-bit key
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 16, "8263efdb45c4a18684ef87e6b19e5b09"},
    {"0102030405060708", 240, "9636ebc9841926f4f7d1f362bddf6e18"},
    {"0102030405060708", 256, "d0a990ff2c05fef5b90373c9ff4b870a"},
    {"0102030405060708", 1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
    {"0102030405060708", 1536, "8369e1a965610be887fbd0c79162aafb"},
    {"0102030405060708", 4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
    {"0102030405060708", 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    // 80-bit key
    {"0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 16, "03516ba78f413beb223aa5d4d2df6711"},
    {"0102030405060708090a", 240, "3cfd6cb58ee0fdde640176ad0000044d"},
    {"0102030405060708090a", 256, "48532b21fb6079c9114c0ffd9c04a1ad"},
    {"0102030405060708090a", 1520, "bdae85924b3cb1d0a2e33a30c6d79599"},
    {"0102030405060708090a", 1536, "8a0feddbac865a09bcd127fb562ed60a"},
    {"0102030405060708090a", 4080, "1f135ed14ce60a91369d2322bef25e3c"},
    {"0102030405060708090a", 4096, "08b6be45124a43e2eb77953f84dc8553"},
    // 128-bit key
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    // 192-bit key
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 16, "dfde31344a1af769c74f070aee9e2326"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 240, "b06b9b1e195d13d8f4a7995c4553ac05"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 256, "6bd2378ec341c9a42f37ba79f88a32ff"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1520, "96c248610aadedfeaf8978c03de8205a"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1536, "0e317b3d1c73b9e9a4688f296d133a19"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4080, "29a0b8aed54a132324c62e423f54b4c8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4096, "3cb0f3b5020a98b82af9fe154484a168"},
    // 256-bit key
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16,
     "cfa45c9f7e714b54bdfa80027cb14380"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 240,
     "114ae344ded71b35f2e60febad727fd8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 256,
     "02e1e7056b0f623900496422943e97b6"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1520,
     "40f250b26d1f096a4afd4c340a588815"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1536,
     "3e34135c79db010200767651cf263073"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4080,
     "a13a7c79c7e119b5ab0296ab28c300b9"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
     "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    // The second set's 40-bit and 128-bit keys
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
    {"833222772a", 240, "faa148e99046181fec6b2085f3b20ed9"},
    {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 16, "c366fdeacf9ca80436be7c358424d20b"},
    {"ebb46227c6cc8b37641910833222772a", 1520, "3c70047e8cbc038e3b9820db601da495"},
    {"ebb46227c6cc8b37641910833222772a", 4096, "5bbeb4787d59e5373fdbea6c6f75c29b"},
};

// The keystream's first `bytes` bytes (processing zeros yields the stream).
Bytes Keystream(const Bytes& key, unsigned bytes) {
    // A new key on every call makes the stream start at position 0. A key kept between calls would
    // go on from where the last one stopped.
    HCryptKey handle = CryptKeyCreate(CRYPT_RC4, (unsigned)key.size(), key.data());
    const Bytes zeros(bytes);
    TArray<uint8_t> out;
    CryptKeyProcess(handle, &out, bytes, zeros.data());
    HandleClose(handle);
    return ToBytes(out);
}

TEST(CryptRc4Test, Rfc6229Keystreams) {
    for (const Rc4Case& c : RFC6229) {
        SCOPED_TRACE(std::string(c.key) + " @" + std::to_string(c.offset));
        // The cipher cannot jump to an offset, so the stream is made from its beginning and all
        // but the last 16 bytes are thrown away.
        const Bytes stream = Keystream(FromHex(c.key), c.offset + 16);
        EXPECT_EQ(Bytes(stream.begin() + c.offset, stream.end()), FromHex(c.stream));
    }
}

TEST(CryptRc4Test, CallsContinueOneKeystream) {
    const Bytes key = FromHex("0102030405060708090a0b0c0d0e0f10");
    const Bytes plain(s_vectorPool, s_vectorPool + 600);
    HCryptKey whole = CryptKeyCreate(CRYPT_RC4, (unsigned)key.size(), key.data());
    TArray<uint8_t> expected;
    // The reference result: all 600 bytes in a single call, which the pieces below must reproduce
    // when joined.
    CryptKeyProcess(whole, &expected, (unsigned)plain.size(), plain.data());
    HandleClose(whole);

    // Pieces of 5 and 7, then growing pieces (some empty), through the key
    // and a duplicate of its handle alternately: both share one keystream.
    HCryptKey first = CryptKeyCreate(CRYPT_RC4, (unsigned)key.size(), key.data());
    // The duplicate refers to the same key object. If it had a keystream position of its own, the
    // second piece would be enciphered from position 0 and the joined bytes would differ.
    HCryptKey second = HandleDuplicate(first);
    Bytes joined;
    TArray<uint8_t> out;
    unsigned at = 0;
    for (unsigned piece = 0; at < plain.size(); ++piece) {
        // The sizes run 5, 7, then 6, 9, 12 up to 39, wrap to 1, 4 up to 40, and wrap again to 2.
        // Their changing remainders make calls begin and end at many different keystream
        // positions.
        const unsigned size = piece == 0 ? 5 : piece == 1 ? 7 : (piece * 3) % 41;
        // The last piece is cut to what is left: after 595 bytes the formula gives 14, but only 5
        // remain.
        const unsigned bytes = std::min<unsigned>(size, (unsigned)plain.size() - at);
        // Even pieces go through the original handle and odd ones through the duplicate. out is
        // reused, so every call has to set its count afresh, which the next check confirms.
        CryptKeyProcess(piece % 2 ? second : first, &out, bytes, plain.data() + at);
        ASSERT_EQ(out.Count(), bytes);
        joined.insert(joined.end(), out.Ptr(), out.Ptr() + bytes);
        at += bytes;
    }
    // Only one of the two handles is closed here; the key stays alive through the duplicate until
    // the end of the test.
    HandleClose(first);
    EXPECT_EQ(joined, ToBytes(expected));

    // Deciphering is enciphering again from the start.
    HCryptKey again = CryptKeyCreate(CRYPT_RC4, (unsigned)key.size(), key.data());
    // The old handles stand at position 600 of their stream, so deciphering with either would give
    // noise. That is why a new key from the same bytes is needed.
    CryptKeyProcess(again, &out, (unsigned)joined.size(), joined.data());
    EXPECT_EQ(ToBytes(out), plain);
    HandleClose(again);
    HandleClose(second);
}

HANDLE_DECLARE(HOtherTest);

// An object with no behaviour, just enough to put something other than a stream key behind a
// handle.
class COtherTest : public CHandleObject {};

TEST(CryptRc4Test, BrokenPreconditions) {
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    // The digest numbers are valid elsewhere in the interface but have no key, so they must fail
    // here in the same way as an unknown number.
    for (unsigned algorithm : {(unsigned)CRYPT_SHA1, (unsigned)CRYPT_SHA256, 3u})
        EXPECT_ASSERTS(CryptKeyCreate(algorithm, 5, key),
                       "No valid case for switch variable 'algorithm'");
    // CryptKeyCreate itself checks nothing but the algorithm; these two texts are raised by the
    // code it calls to build the key.
    EXPECT_ASSERTS(CryptKeyCreate(CRYPT_RC4, 0, key), "bytes");
    EXPECT_ASSERTS(CryptKeyCreate(CRYPT_RC4, 5, nullptr), "data");

    TArray<uint8_t> out;
    EXPECT_ASSERTS(CryptKeyProcess(nullptr, &out, 1, key), "key");
    HCryptKey handle = CryptKeyCreate(CRYPT_RC4, 5, key);
    EXPECT_ASSERTS(CryptKeyProcess(handle, &out, 1, nullptr), "data || !bytes");
    // Null data is allowed once the size is 0. The output must then be empty, not left as it was.
    CryptKeyProcess(handle, &out, 0, nullptr);
    EXPECT_EQ(out.Count(), 0u);
    // Neither the refused call nor the empty one may spoil the key: it still reports that it is
    // ready.
    EXPECT_EQ(static_cast<CCryptRc4*>(HandleGetObject(handle, CRYPT_KEY_ACCESS))->IsReady(), 1);
    HandleClose(handle);

    // A handle of another type fails the access-key check.
    auto* other = new COtherTest;
    // The access key packs four letters into a word with the first one highest: "file" is
    // 0x66696c65 and "cryp" is 0x63727970, the two numbers in the expected message.
    HOtherTest otherHandle = HandleCreate<HOtherTest>(other, "HOtherTest", HANDLE_KEY("file"));
    // Going through the record changes the handle's static type, so the call compiles and the
    // mismatch is left for the run-time check to find.
    HCryptKey wrong = HandleFromRec<HCryptKey>(HandleToRec(otherHandle));
    auto failure = vhtest::CatchAssertion([&] { CryptKeyProcess(wrong, &out, 1, key); });
    // Must stop the test on failure, because the next check dereferences the result.
    ASSERT_TRUE(failure.has_value());
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(failure->expression.rfind("accessKey (0x63727970) != rec->accessKey (0x66696c65)", 0), 0u)
        << failure->expression;
    // Closed once only: wrong is another name for the same record, not a second handle.
    HandleClose(otherHandle);
}

TEST(CryptKeyDeriveTest, MatchesTheIndependentDerivation) {
    TArray<uint8_t> out;
    for (const DeriveCase& c : s_deriveCases) {
        SCOPED_TRACE(c.bytes);
        // out keeps the previous case's key until it is overwritten, so a derivation that left old
        // bytes behind would show up from the second case on.
        CryptKeyDerive(CRYPT_RC4, 0, c.bytes, s_vectorPool + c.offset, &out);
        EXPECT_EQ(ToBytes(out), FromHex(c.key));
    }
}

TEST(CryptKeyDeriveTest, FoldsMaterialInto20Bytes) {
    TArray<uint8_t> a, b;
    // 8 bytes are repeated to 8 + 8 + 4: the same key as those 20 bytes.
    const Bytes eight(s_vectorPool, s_vectorPool + 8);
    Bytes repeated = eight;
    repeated.insert(repeated.end(), eight.begin(), eight.end());
    repeated.insert(repeated.end(), eight.begin(), eight.begin() + 4);
    CryptKeyDerive(CRYPT_RC4, 0, 8, eight.data(), &a);
    // 20 bytes pass through the fold unchanged, since k % 20 is k and there is nothing beyond to
    // XOR in. The second key therefore shows the mixing alone, and equality proves how the 8 bytes
    // were folded.
    CryptKeyDerive(CRYPT_RC4, 0, 20, repeated.data(), &b);
    EXPECT_EQ(a.Count(), CRYPT_DERIVED_KEY_BYTES);
    EXPECT_EQ(ToBytes(a), ToBytes(b));

    // Material beyond 20 bytes is XORed in: 47 bytes fold to these 20.
    const Bytes long47(s_vectorPool + 100, s_vectorPool + 147);
    Bytes folded(long47.begin(), long47.begin() + 20);
    // Bytes 20 to 39 land on places 0 to 19 and bytes 40 to 46 on places 0 to 6, so the first
    // seven places combine three input bytes and the others two.
    for (size_t k = 20; k < long47.size(); ++k)
        folded[k % 20] ^= long47[k];
    CryptKeyDerive(CRYPT_RC4, 0, 47, long47.data(), &a);
    CryptKeyDerive(CRYPT_RC4, 0, 20, folded.data(), &b);
    EXPECT_EQ(ToBytes(a), ToBytes(b));

    // The mixing changes the folded bytes.
    EXPECT_NE(ToBytes(b), folded);
}

TEST(CryptKeyDeriveTest, TheGameTextOrderOfUse) {
    const uint8_t stringKey[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const char text[] = "A line of game text";
    TArray<uint8_t> key, cipher, plain;
    CryptKeyDerive(CRYPT_RC4, 0, 8, stringKey, &key);
    // The cipher is keyed with the 20 derived bytes, not with the 8-byte string key itself.
    HCryptKey handle = CryptKeyCreate(CRYPT_RC4, key.Count(), key.Ptr());
    // sizeof counts the terminating zero, so 20 bytes are enciphered: 19 characters and the
    // terminator.
    CryptKeyProcess(handle, &cipher, sizeof(text), text);
    HandleClose(handle);
    EXPECT_NE(memcmp(cipher.Ptr(), text, sizeof(text)), 0);

    // The first key has already used up 20 keystream bytes, so deciphering needs a new one made
    // from the same derived key.
    handle = CryptKeyCreate(CRYPT_RC4, key.Count(), key.Ptr());
    CryptKeyProcess(handle, &plain, cipher.Count(), cipher.Ptr());
    HandleClose(handle);
    // Both strings are built with an explicit length, so the terminating zero is compared too.
    EXPECT_EQ(std::string((const char*)plain.Ptr(), plain.Count()), std::string(text, sizeof(text)));
}

TEST(CryptKeyDeriveTest, BrokenPreconditions) {
    TArray<uint8_t> out;
    const uint8_t data[4] = {1, 2, 3, 4};
    // The algorithm is checked before the other arguments, and the remaining arguments are valid
    // here, so only the number can be what fails.
    for (unsigned algorithm : {(unsigned)CRYPT_SHA1, (unsigned)CRYPT_SHA256, 7u})
        EXPECT_ASSERTS(CryptKeyDerive(algorithm, 0, 4, data, &out),
                       "No valid case for switch variable 'algorithm'");
    // Empty material is refused even with a valid pointer, unlike in CryptKeyProcess, because the
    // fold has nothing to repeat.
    EXPECT_ASSERTS(CryptKeyDerive(CRYPT_RC4, 0, 0, data, &out), "bytes");
    EXPECT_ASSERTS(CryptKeyDerive(CRYPT_RC4, 0, 4, nullptr, &out), "data");
}

}  // namespace
