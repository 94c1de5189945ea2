// Writes the seed corpora of the fuzz targets: small valid inputs of each
// kind, made with the modules' own writers where they have one.
//   fuzz_make_seeds <corpus folder>   (tools/fuzz/corpus)
#include <cstdio>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "testsupport/memarchivefile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before the seed functions run, since Write builds each path from it.
std::string s_root;

// The folder for the target must exist beforehand, because fopen creates the file but no folders.
// A file that cannot be opened is reported and skipped, and the remaining seeds are still written.
// Binary mode keeps the bytes exact, with no line-end translation.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string path = s_root + "/" + target + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Adds no terminating zero; callers that need one push it themselves.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The two arguments must be different vectors, because inserting a vector's own range into itself
// is undefined.
void Append(Bytes* to, const Bytes& from) {
    to->insert(to->end(), from.begin(), from.end());
}

// Low byte first, with bits above 15 dropped: 900 (0x384) becomes 84 03.
void Put16(Bytes* to, unsigned value) {
    to->push_back((uint8_t)value);
    to->push_back((uint8_t)(value >> 8));
}

// Repeatable text: the seed steps with unsigned wraparound and bits 16 to 18 pick the word. Equal
// seeds give equal beginnings, so Sample(1, 1200) starts with all of Sample(1, 900), which the
// delta_grown case relies on.
Bytes Sample(unsigned seed, unsigned size) {
    const std::string words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog "};
    Bytes bytes;
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        Append(&bytes, Text(words[(seed >> 16) % 8]));
    }
    // The last word may run past the size, so the excess is cut off.
    bytes.resize(size);
    return bytes;
}

void DecompressSeeds() {
    struct Case {
        const char* name;
        Bytes source;
        // Empty when the case is compressed without an earlier version; this also decides the flag
        // byte and whether the old bytes are written.
        Bytes old;
    };
    Bytes edited = Sample(1, 900);
    // Changes single bytes at 100, 197 and so on up to 876, nine in all, so that long stretches
    // still match the old bytes.
    for (size_t i = 100; i < edited.size(); i += 97)
        edited[i] = (uint8_t)('A' + i % 26);
    const Case cases[] = {
        {"window_text", Sample(1, 900), {}},
        {"window_runs", Bytes(600, 'a'), {}},
        {"delta_edit", edited, Sample(1, 900)},
        {"delta_grown", Sample(1, 1200), Sample(1, 900)},
    };
    for (const Case& c : cases) {
        Bytes block(c.source.size());
        uint32_t bytes = 0;
        CmpCompress(block.data(), &bytes, c.source.data(), (uint32_t)c.source.size(),
                    c.old.empty() ? nullptr : c.old.data(), (uint32_t)c.old.size(), 0);
        // The block starts at the source's length and is cut to the count that CmpCompress stored.
        block.resize(bytes);
        // Layout: a flag byte, the 16-bit source size, then for flag 1 the 16-bit old size and the
        // old bytes, and last the block. For delta_grown that is 01, B0 04, 84 03, 900 old bytes,
        // block.
        Bytes input;
        input.push_back(c.old.empty() ? 0 : 1);
        Put16(&input, (unsigned)c.source.size());
        if (!c.old.empty()) {
            Put16(&input, (unsigned)c.old.size());
            Append(&input, c.old);
        }
        Append(&input, block);
        Write("decompress", c.name, input);
    }
    Bytes stored = {0, 5, 0};
    Append(&stored, Text("plain"));
    Write("decompress", "stored", stored);
}

void RiffSeeds() {
    HRiff riff = RiffCreate(3);
    // Read low byte first, the first two ids spell "head" and "data".
    const std::pair<uint32_t, std::string> chunks[] = {
        {0x64616568, "header"}, {0x61746164, "some data bytes"}, {7, std::string(40, 'x')}};
    for (const auto& [id, text] : chunks) {
        TArray<uint8_t>* buffer = RiffChunkWriteLock(riff, id);
        for (char ch : text)
            buffer->Add((uint8_t)ch);
        RiffChunkWriteUnlock(riff, id);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    HandleClose(riff);
    const Bytes image(saved.Ptr(), saved.Ptr() + saved.Count());
    Write("riff", "three_chunks", image);
    Write("riff", "truncated", Bytes(image.begin(), image.end() - 5));
    Bytes duplicate = image;
    // Each chunk is a 32-bit id and a 32-bit size, low byte first, then the data: size 2 with
    // "hi", then id 9 with size 0.
    const Bytes again = {0x68, 0x65, 0x61, 0x64, 2, 0, 0, 0, 'h', 'i', 9, 0, 0, 0, 0, 0, 0, 0};
    Append(&duplicate, again);  // a second "head" chunk, then a zero-byte chunk
    Write("riff", "duplicate_and_empty", duplicate);
}

void CmdlineSeeds() {
    const Bytes separator = {1, 1};
    Write("cmdline", "switches", Text("data.bin -f -n5 -level=7 -scale:1.5 -name \"Bob Smith\" 12 -Exact x"));
    Write("cmdline", "grouped", Text("/F -fwindowed- -windowed+ -n -3 \"quoted \"\"file\"\"\" extra more"));
    Bytes nested = Text("@r0 -f");
    Append(&nested, separator);
    Append(&nested, Text("-n 4\r\n\"two words\" @r1"));
    Append(&nested, separator);
    const std::string wide = "-name=Wide -level 9";
    // The UTF-16 mark for low byte first, so each ASCII character is followed by its zero byte.
    Bytes utf16 = {0xFF, 0xFE};
    for (char ch : wide) {
        utf16.push_back((uint8_t)ch);
        utf16.push_back(0);
    }
    Append(&nested, utf16);
    Write("cmdline", "response_files", nested);
    Bytes swapped = Text("@r0");
    Append(&swapped, separator);
    // The opposite byte order mark, so here the zero comes before each character.
    swapped.push_back(0xFE);
    swapped.push_back(0xFF);
    for (char ch : std::string("file -f @r0")) {
        swapped.push_back(0);
        swapped.push_back((uint8_t)ch);
    }
    Write("cmdline", "swapped_self", swapped);
}

void SmallSeeds() {
    Write("bitio", "fields", Bytes{4, 1, 7, 32, 12, 0xA5, 0x5A, 0xFF, 0x00, 0x13, 0x37, 0xC0, 0xDE, 0x42});
    Write("bitio", "wide_fields", Bytes{2, 32, 31, 1, 2, 3, 4, 5, 6, 7, 8});
    Bytes narrow = Text("first");
    narrow.push_back(0);
    Append(&narrow, Text("second"));
    narrow.push_back(0);
    // A second zero in a row makes an empty string; "tail" after it stays unterminated.
    narrow.push_back(0);
    Append(&narrow, Text("tail"));
    Write("strlist", "strings", narrow);
    Bytes wide;
    for (char ch : std::string("ab|cde||f"))
        Put16(&wide, ch == '|' ? 0 : (unsigned)ch);
    Write("strlist", "wide_strings", wide);
    // The leading byte is the number of zero-terminated keywords that follow, so it must change
    // with the list below.
    Bytes tokens = {5};
    for (const char* keyword : {"b", "bold", "italic", "i", "Colour"}) {
        Append(&tokens, Text(keyword));
        tokens.push_back(0);
    }
    Append(&tokens, Text("BOLD italic colour b=3 Italics"));
    Write("tokentable", "keywords", tokens);
}

void ProfileSeeds() {
    // Covers a key ahead of any section, and a section that returns in other case with a second
    // value for width.
    Write("profile", "plain", Text("; settings\r\nloose=1\r\n[Video]\r\nwidth=1024\r\nheight = 768 ; comment\r\n"
                                   "gamma=1.5,2.5,,x\r\n[Audio]\r\nvolume=0x40\r\nmute\r\n[video]\r\nwidth=800\r\n"));
    Bytes first = Text("[Names]\nquoted=\"a, b\",\"say \"\"hi\"\"\",plain;text\n[Open\nkey=\"unterminated");
    // Two 1 bytes divide the first file from the second, which sets the same key in the same
    // section again.
    first.push_back(1);
    first.push_back(1);
    Append(&first, Text("[Names]\nquoted=override\n"));
    Write("profile", "quotes_and_second_file", first);
    Bytes wide = {0xFF, 0xFE};
    for (char ch : std::string("[W]\r\nk=v1,v2\r\n"))
        Put16(&wide, (unsigned)ch);
    Write("profile", "utf16", wide);
}

// A stream's stored bytes as the trailer target reads them: extraBytes,
// then the content and the trailer.
void TrailerSeeds() {
    const Bytes source = Sample(5, 700);
    Bytes stored;
    // No extra bytes, so everything after this field is content.
    Put16(&stored, 0);
    Append(&stored, source);
    Write("trailer", "stored", stored);

    Bytes block(source.size());
    uint32_t bytes = 0;
    CmpCompress(block.data(), &bytes, source.data(), (uint32_t)source.size(), nullptr, 0, 0);
    block.resize(bytes);
    Bytes compressed;
    // The trailer is one 8-byte record: length 8, tag 0x8001 with bit 15 set, then the source size
    // in 32 bits.
    Put16(&compressed, 8);
    Append(&compressed, block);
    Append(&compressed, Bytes{0x08, 0x00, 0x01, 0x80});
    Put16(&compressed, (unsigned)source.size());
    // The cast applies before the shift, so this is the size's upper half: 700 gives BC 02 00 00
    // in total.
    Put16(&compressed, (unsigned)source.size() >> 16);
    Write("trailer", "compressed", compressed);

    // An optional record (bit 15 clear) ahead of the compressed one.
    Bytes optional;
    // 14 is the 6-byte optional record plus the 8-byte record copied from the end of the
    // compressed seed.
    Put16(&optional, 14);
    Append(&optional, block);
    Append(&optional, Bytes{0x06, 0x00, 0x22, 0x00, 0xAB, 0xCD});
    Append(&optional, Bytes(compressed.end() - 8, compressed.end()));
    Write("trailer", "optional_record", optional);

    // A mandatory record of an unknown tag: corrupt.
    Bytes bad;
    Put16(&bad, 8);
    Append(&bad, Text("content"));
    Append(&bad, Bytes{0x08, 0x00, 0x02, 0x80, 0, 0, 0, 0});
    Write("trailer", "bad_tag", bad);
}

void ArchiveSeeds() {
    vhtest::MemArchiveFile file;
    ArchiveMgr* mgr = vhtest::MemArchiveOpen(&file, true);
    if (!mgr) {
        fprintf(stderr, "cannot create an archive\n");
        return;
    }
    file.CompleteAll();
    Write("archive", "empty", file.Current());
    const Bytes first = Sample(3, 300);
    const Bytes second = Text("a second stream with a trailer");
    ArchiveMgrWriteStream(mgr, 17, 0, first.data(), (uint32_t)first.size(), 0);
    ArchiveMgrWriteStream(mgr, 18, 1, second.data(), (uint32_t)second.size(), 4);
    // Id 19 is linked to 17 instead of being written, so two streams give three ids.
    ArchiveMgrLinkFile(mgr, 19, 17);
    ArchiveMgrSetAutoFlush(mgr, true);
    file.CompleteAll();
    ArchiveMgrClose(mgr);
    // Run again after the close, so that the image is taken only once the close's own file work is
    // completed.
    file.CompleteAll();
    Write("archive", "three_ids", file.Current());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    s_root = argv[1];
    DecompressSeeds();
    RiffSeeds();
    CmdlineSeeds();
    SmallSeeds();
    ProfileSeeds();
    TrailerSeeds();
    ArchiveSeeds();
    return 0;
}
