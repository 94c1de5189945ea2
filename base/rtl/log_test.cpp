/*
 * Tests the log from its entry points to what readers and sinks receive: which messages are kept,
 * how they are cut and widened, when repeats are dropped, and how the order holds across threads.
 * Most tests create a reader, log, then drain the reader into owned copies and compare them. The
 * readers, the sink table and the list of recent repeats are shared by the whole process, so the
 * tests destroy the readers they create and remove the sinks they add. Repeats are timed on a
 * clock the fixture moves by hand, and debugger output is caught as exceptions.
 */
#include "base/rtl/log.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/logdebug.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "testsupport/vh_test.h"

namespace {

// Owns a copy of the text, because the pointer from LogQueueGetNext leads into a list node that a
// later call may free.
struct Kept {
    int severity;
    std::wstring text;

    // Lets whole vectors be compared at once, so order, severity and text are checked together.
    bool operator==(const Kept&) const = default;
};

// Everything the reader has left to read.
std::vector<Kept> Drain(LogQueue* reader) {
    std::vector<Kept> kept;
    // Starts at a value no call reports, so the check after the loop proves that the final, empty
    // call wrote the severity too.
    int severity = -1;
    while (const wchar_t* text = LogQueueGetNext(reader, &severity))
        kept.push_back({severity, text});
    // The call that returns null also moves the reader to the tail and clears its returned mark. A
    // message logged later is therefore delivered by the next drain and not skipped as already
    // read.
    EXPECT_EQ(severity, LOG_SEVERITY_NONE);
    return kept;
}

std::vector<std::wstring> Texts(const std::vector<Kept>& kept) {
    std::vector<std::wstring> texts;
    for (const Kept& k : kept)
        texts.push_back(k.text);
    return texts;
}

using Strings = std::vector<std::wstring>;

TEST(LogTest, MessagesAreKeptOnlyWhileAReaderExists) {
    LogMsg(LOG_DIAGNOSTIC, L"before any reader");
    LogQueue* head = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    EXPECT_TRUE(Drain(head).empty());
    LogMsg(LOG_WARNING, L"kept %d", 1);
    LogMsg(LOG_SEVERE, L"kept %s", L"two");
    EXPECT_EQ(Drain(head), (std::vector<Kept>{{LOG_WARNING, L"kept 1"}, {LOG_SEVERE, L"kept two"}}));
    LogQueueDestroy(head);

    // Destroying the only reader unregistered LogQueueSink, so this text reaches no sink and a new
    // head reader finds nothing.
    LogMsg(LOG_DIAGNOSTIC, L"after the last reader");
    head = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    EXPECT_TRUE(Drain(head).empty());
    LogQueueDestroy(head);
}

TEST(LogTest, ATailReaderSeesOnlyLaterMessagesAndAHeadReaderAllKept) {
    LogQueue* keeper = LogQueueCreate(0);  // never reads: keeps everything
    LogMsg(LOG_DIAGNOSTIC, L"one");
    LogQueue* tail = LogQueueCreate(0);
    LogMsg(LOG_DIAGNOSTIC, L"two");
    // The list is now head, keeper, "one", tail, "two". Each reader's view is simply what follows
    // its own node, and reader nodes met on the way are skipped.
    LogQueue* head = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    LogMsg(LOG_DIAGNOSTIC, L"three");

    EXPECT_EQ(Texts(Drain(tail)), (Strings{L"two", L"three"}));
    EXPECT_EQ(Texts(Drain(head)), (Strings{L"one", L"two", L"three"}));
    // Read to the end, a reader sees the next message and nothing twice.
    LogMsg(LOG_DIAGNOSTIC, L"four");
    // Both readers stood at the tail with nothing returned, so "four" is the next node for each of
    // them.
    EXPECT_EQ(Texts(Drain(tail)), (Strings{L"four"}));
    EXPECT_EQ(Texts(Drain(head)), (Strings{L"four"}));
    EXPECT_TRUE(Drain(tail).empty());

    LogQueueDestroy(head);
    LogQueueDestroy(tail);
    LogQueueDestroy(keeper);
}

// Follows the trimming rule: nodes are freed from the front of the list up to the first reader, so
// the slowest reader decides what stays.
TEST(LogTest, AMessageIsFreedOnlyAfterEveryReaderPassedIt) {
    LogQueue* a = LogQueueCreate(0);
    LogQueue* b = LogQueueCreate(0);
    LogMsg(LOG_DIAGNOSTIC, L"first");
    LogMsg(LOG_DIAGNOSTIC, L"second");

    EXPECT_EQ(Texts(Drain(a)), (Strings{L"first", L"second"}));
    // b has not read them: they are still kept, as a new head reader shows.
    LogQueue* probe = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    // The probe starts in front of b. Draining it frees nothing, since trimming stops at b, which
    // still stands before "first".
    EXPECT_EQ(Texts(Drain(probe)), (Strings{L"first", L"second"}));
    LogQueueDestroy(probe);

    // b reads one: the first is passed by all and freed, the second is not.
    int severity = -1;
    EXPECT_EQ(std::wstring(LogQueueGetNext(b, &severity)), L"first");
    // This call moves b from before "first" to before "second" and frees "first". The text just
    // returned stays in the list behind b, which is why the next probe still finds "second".
    EXPECT_EQ(std::wstring(LogQueueGetNext(b, &severity)), L"second");
    probe = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    EXPECT_EQ(Texts(Drain(probe)), (Strings{L"second"}));
    LogQueueDestroy(probe);

    // Destroying b passes the rest.
    LogQueueDestroy(b);
    probe = LogQueueCreate(LOG_QUEUE_AT_HEAD);
    EXPECT_TRUE(Drain(probe).empty());
    LogQueueDestroy(probe);
    LogQueueDestroy(a);
}

TEST(LogTest, TheReturnedTextStaysValidWhileOtherReadersRead) {
    LogQueue* a = LogQueueCreate(0);
    LogQueue* b = LogQueueCreate(0);
    LogMsg(LOG_DIAGNOSTIC, L"shared");
    int severity = -1;
    // The reader a now stands just before "shared". Neither draining b nor destroying it can trim
    // past a, so this pointer holds until a itself moves on or is destroyed.
    const wchar_t* fromA = LogQueueGetNext(a, &severity);
    EXPECT_TRUE(Drain(b).size() == 1);
    EXPECT_EQ(std::wstring(fromA), L"shared");
    LogQueueDestroy(b);
    EXPECT_EQ(std::wstring(fromA), L"shared");
    LogQueueDestroy(a);
}

TEST(LogTest, LongMessagesAreCutTo1023Characters) {
    LogQueue* reader = LogQueueCreate(0);
    const std::wstring longText(2000, L'x');
    LogMsg(LOG_DIAGNOSTIC, L"%s", longText.c_str());
    const std::string longNarrow(2000, 'y');
    LogMsgA(LOG_DIAGNOSTIC, "%s", longNarrow.c_str());
    LogText(LOG_DIAGNOSTIC, longText.c_str());
    // Exactly 1023 characters fit with the terminator, so this text is passed on as it is, while
    // the 2000-character one above goes through the cutting copy.
    LogText(LOG_DIAGNOSTIC, longText.substr(0, 1023).c_str());
    const std::vector<Kept> kept = Drain(reader);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].text, std::wstring(1023, L'x'));
    EXPECT_EQ(kept[1].text, std::wstring(1023, L'y'));
    EXPECT_EQ(kept[2].text, std::wstring(1023, L'x'));
    EXPECT_EQ(kept[3].text, std::wstring(1023, L'x'));
    LogQueueDestroy(reader);
}

TEST(LogTest, AFormattedMessageIsNeverFormattedAgain) {
    LogQueue* reader = LogQueueCreate(0);
    // Holds conversions that would read missing arguments, or write through one in the case of %n,
    // if any later step used the finished text as a format.
    const wchar_t* const percent = L"100% %d %s %n";
    LogMsg(LOG_DIAGNOSTIC, L"%s", percent);
    LogMsgA(LOG_DIAGNOSTIC, "%s", "50% %d %S");
    LogMsgFileLine(LOG_DIAGNOSTIC, __FILE__, __LINE__, L"%s", percent);
    LogMsgFileLineA(LOG_DIAGNOSTIC, __FILE__, __LINE__, "%s", "25% %x %s");
    LogText(LOG_WARNING, percent);
    const std::vector<Kept> kept = Drain(reader);
    EXPECT_EQ(Texts(kept), (Strings{percent, L"50% %d %S", percent, L"25% %x %s", percent}));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[4].severity, LOG_WARNING);
    LogQueueDestroy(reader);
}

TEST(LogTest, NarrowMessagesAreWidened) {
    LogQueue* reader = LogQueueCreate(0);
    // In a narrow format %s takes narrow text and %S wide text, so the argument types here are the
    // reverse of those for LogMsg.
    LogMsgA(LOG_WARNING, "%s=%d, %S", "count", 42, L"wide");
    LogMsgFileLineA(LOG_SEVERE, __FILE__, __LINE__, "0x%08X", 0xBEEFu);
    EXPECT_EQ(Drain(reader), (std::vector<Kept>{{LOG_WARNING, L"count=42, wide"}, {LOG_SEVERE, L"0x0000BEEF"}}));
    LogQueueDestroy(reader);
}

// Supplies LogMsgV with a real argument list, which can only be started inside a variadic
// function.
void LogV(int severity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

TEST(LogTest, BrokenCallsAreFatal) {
    const wchar_t* noFormat = nullptr;
    const char* noFormatA = nullptr;
    EXPECT_ASSERTS(LogMsg(LOG_DIAGNOSTIC, noFormat), "format");
    EXPECT_ASSERTS(LogMsgA(LOG_DIAGNOSTIC, noFormatA), "format");
    EXPECT_ASSERTS(LogV(LOG_DIAGNOSTIC, noFormat), "format");
    EXPECT_ASSERTS(LogMsgFileLine(LOG_DIAGNOSTIC, __FILE__, __LINE__, noFormat), "format");
    EXPECT_ASSERTS(LogMsgFileLineA(LOG_DIAGNOSTIC, __FILE__, __LINE__, noFormatA), "format");
    // The expected condition is "format" although the argument is a text, because LogText shares
    // the check used by the formatting calls.
    EXPECT_ASSERTS(LogText(LOG_DIAGNOSTIC, noFormat), "format");
    // The last two values are both 4, the mark of reader nodes. A message kept with that severity
    // would be taken for a reader, so it would be skipped and would stop the trimming.
    for (int severity : {-1, LOG_NUM_LOGTYPES, LOG_SEVERITY_NONE}) {
        const char* text = "severity >= 0 && severity < LOG_NUM_LOGTYPES";
        EXPECT_ASSERTS(LogMsg(severity, L"x"), text);
        EXPECT_ASSERTS(LogMsgA(severity, "x"), text);
        EXPECT_ASSERTS(LogV(severity, L"x"), text);
        EXPECT_ASSERTS(LogMsgFileLine(severity, __FILE__, __LINE__, L"x"), text);
        EXPECT_ASSERTS(LogMsgFileLineA(severity, __FILE__, __LINE__, "x"), text);
        EXPECT_ASSERTS(LogQueueSink(severity, L"x"), text);
        EXPECT_ASSERTS(LogText(severity, L"x"), text);
    }
    // The format and the severity are checked first, so both must be valid here for the argument
    // list check to be the one that fires.
    va_list none = nullptr;
    EXPECT_ASSERTS(LogMsgV(LOG_DIAGNOSTIC, L"x", none), "argListPtr");
    EXPECT_ASSERTS(LogQueueDestroy(nullptr), "logQ");
}

// Messages with a source position on a context clock the test moves.
class LogDuplicateTest : public testing::Test {
protected:
    // The context is made current before the clock is switched to it and set, and the reader comes
    // last, so each test starts with an empty reader at a known time.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
        // The counter starts 4096 ms before it wraps. After 9999 ms it reads 5903, and the
        // unsigned difference is still 9999, so the age of a message stays right across the wrap.
        TimeSetReal(TIME_EPOCH_FILETIME, 0xFFFFF000u);  // wraps during the test
        m_reader = LogQueueCreate(0);
    }

    void TearDown() override {
        LogQueueDestroy(m_reader);
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Having one __FILE__ expansion here gives every call the same path pointer, which the repeat
    // check compares by address. The line is passed in so that several calls can share one
    // position.
    void LogAt(int line, const wchar_t* text) {
        LogMsgFileLine(LOG_DIAGNOSTIC, __FILE__, line, L"%s", text);
    }

    PropContext* m_context = nullptr;
    LogQueue* m_reader = nullptr;
};

TEST_F(LogDuplicateTest, TheSameMessageFromTheSamePlaceIsKeptOncePer10Seconds) {
    const int line = __LINE__;
    LogAt(line, L"repeated");
    TimeAdvance(9999);
    LogAt(line, L"repeated");                 // within 10 s: dropped
    LogAt(line, L"other text");               // same place, other text: kept
    LogAt(line + 1, L"repeated");             // other line: kept
    LogMsgFileLine(LOG_DIAGNOSTIC, "another/file.cpp", line, L"repeated");  // other file: kept
    LogMsg(LOG_DIAGNOSTIC, L"repeated");      // no position: never de-duplicated
    LogMsg(LOG_DIAGNOSTIC, L"repeated");
    TimeAdvance(1);                           // 10000 ms after the first
    LogAt(line, L"repeated");                 // kept again
    LogAt(line, L"other text");               // 1 ms after its first: dropped
    // Seven remain: the first, the other text, the other line, the other file, the two without a
    // position, and the one logged at 10000 ms.
    EXPECT_EQ(Texts(Drain(m_reader)),
              (Strings{L"repeated", L"other text", L"repeated", L"repeated", L"repeated", L"repeated",
                       L"repeated"}));
}

TEST_F(LogDuplicateTest, ADroppedRepeatDoesNotExtendTheWindow) {
    const int line = __LINE__;
    LogAt(line, L"again");
    // Ages are measured from the kept message: 2500, 5000, 7500, then 10000. If a dropped repeat
    // renewed the time, the age would never pass 2500 and only one message would be kept.
    for (int i = 0; i < 4; ++i) {
        TimeAdvance(2500);
        LogAt(line, L"again");  // dropped at 2.5, 5, 7.5 s; kept at 10 s
    }
    EXPECT_EQ(Texts(Drain(m_reader)), (Strings{L"again", L"again"}));
}

TEST_F(LogDuplicateTest, TheFileIsComparedByItsAddress) {
    const int line = __LINE__;
    // Two named arrays have distinct addresses, whereas equal string literals may share one.
    static const char pathA[] = "base/rtl/same.cpp";
    static const char pathB[] = "base/rtl/same.cpp";
    ASSERT_NE((const void*)pathA, (const void*)pathB);
    LogMsgFileLine(LOG_DIAGNOSTIC, pathA, line, L"x");
    LogMsgFileLine(LOG_DIAGNOSTIC, pathB, line, L"x");
    LogMsgFileLine(LOG_DIAGNOSTIC, pathA, line, L"x");
    EXPECT_EQ(Texts(Drain(m_reader)), (Strings{L"x", L"x"}));
}

// A sink that counts what reaches it.
int g_sinkCount = 0;
void CountingSink(int, const wchar_t*) {
    ++g_sinkCount;
}
void OtherSink(int, const wchar_t*) {}

TEST(LogTest, SinksReceiveEveryMessageAndTheTableHasFourEntries) {
    g_sinkCount = 0;
    // Holds only if no sink or reader is left over from an earlier test.
    EXPECT_FALSE(LogHasSink());
    ASSERT_TRUE(LogSinkAdd(CountingSink));
    EXPECT_TRUE(LogHasSink());
    LogMsg(LOG_DIAGNOSTIC, L"to the sink");
    LogMsgA(LOG_DIAGNOSTIC, "to the sink");
    LogText(LOG_DIAGNOSTIC, L"to the sink");
    EXPECT_EQ(g_sinkCount, 3);
    // The same sink may take several entries: CountingSink and three of these fill all four, so
    // the fifth add fails.
    EXPECT_TRUE(LogSinkAdd(OtherSink));
    EXPECT_TRUE(LogSinkAdd(OtherSink));
    EXPECT_TRUE(LogSinkAdd(OtherSink));
    EXPECT_FALSE(LogSinkAdd(OtherSink));
    // Clears all three entries at once; otherwise LogHasSink would still be true after
    // CountingSink is removed.
    LogSinkRemove(OtherSink);
    EXPECT_TRUE(LogHasSink());
    LogSinkRemove(CountingSink);
    EXPECT_FALSE(LogHasSink());
    LogMsg(LOG_DIAGNOSTIC, L"to no sink");
    LogText(LOG_DIAGNOSTIC, L"to no sink");
    EXPECT_EQ(g_sinkCount, 3);
    // A reader's sink counts.
    LogQueue* reader = LogQueueCreate(0);
    EXPECT_TRUE(LogHasSink());
    LogQueueDestroy(reader);
    EXPECT_FALSE(LogHasSink());
}

// Writers log numbered messages while a reader on another thread reads: every
// message arrives once, and each writer's in the order it wrote them.
TEST(LogTest, AReaderOnAnotherThreadLosesAndReordersNothing) {
    constexpr int WRITERS = 4;
    constexpr int PER_WRITER = 3000;
    LogQueue* reader = LogQueueCreate(0);

    // Filled only by the reader thread and read after it is joined, so it needs no lock.
    std::vector<std::vector<int>> seen(WRITERS);
    int malformed = 0;
    std::thread readerThread([&] {
        int total = 0;
        // Malformed messages count towards the 12000 as well, so bad text cannot keep the loop
        // running. A lost message would, and the test would then hang at the join.
        while (total < WRITERS * PER_WRITER) {
            int severity = -1;
            const wchar_t* text = LogQueueGetNext(reader, &severity);
            // Null only means that the reader has caught up for now; the writers may still be
            // logging.
            if (!text) {
                std::this_thread::yield();
                continue;
            }
            int writer = -1;
            int index = -1;
            if (swscanf(text, L"writer %d message %d", &writer, &index) != 2 || writer < 0 ||
                writer >= WRITERS || severity != writer % LOG_NUM_LOGTYPES) {
                ++malformed;
            } else {
                seen[writer].push_back(index);
            }
            ++total;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < PER_WRITER; ++i) {
                // Alternates the wide and narrow entry points, so the order is checked across
                // both.
                if (i % 2)
                    LogMsg(w % LOG_NUM_LOGTYPES, L"writer %d message %d", w, i);
                else
                    LogMsgA(w % LOG_NUM_LOGTYPES, "writer %d message %d", w, i);
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    readerThread.join();

    EXPECT_EQ(malformed, 0);
    for (int w = 0; w < WRITERS; ++w) {
        // Stops the test on a wrong count before the loop below indexes by message number.
        ASSERT_EQ(seen[w].size(), (size_t)PER_WRITER) << "writer " << w;
        for (int i = 0; i < PER_WRITER; ++i)
            ASSERT_EQ(seen[w][i], i) << "writer " << w;
    }
    int severity = -1;
    // Shows that nothing arrived beyond the expected total, such as a message delivered twice.
    EXPECT_EQ(LogQueueGetNext(reader, &severity), nullptr);
    LogQueueDestroy(reader);
}

// The debugger-output sink: what a debugger (or Wine's +debugstr channel)
// receives is what the debug-output exception carries; a vectored handler
// sees it as a debugger would.
std::vector<std::wstring>* s_debugLines;

LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // Exceptions that arrive while no test is collecting, or that carry too few parameters to hold
    // a text pointer, are left to other handlers.
    if (!s_debugLines || r->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (r->ExceptionCode == 0x4001000A) {  // DBG_PRINTEXCEPTION_WIDE_C
        s_debugLines->push_back((const wchar_t*)r->ExceptionInformation[1]);
        // Resumes the code that raised the exception, as if a debugger had taken the text.
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (r->ExceptionCode == 0x40010006) {  // DBG_PRINTEXCEPTION_C
        const char* text = (const char*)r->ExceptionInformation[1];
        s_debugLines->push_back(std::wstring(text, text + strlen(text)));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(LogDebugOutput, EveryMessageReachesTheDebuggerOutput) {
    std::vector<std::wstring> lines;
    s_debugLines = &lines;
    void* handler = AddVectoredExceptionHandler(1, CatchDebugOutput);
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(LogSinkAdd(LogDebugOutputSink));
    LogMsgA(LOG_SEVERE, "disk %s full", "C:");
    LogMsg(LOG_WARNING, L"file %u missing", 376457u);
    // Formatting turns %% into a single %, and the sink must pass that on without formatting it
    // again.
    LogMsgA(LOG_DIAGNOSTIC, "100%% done");
    LogMsg(LOG_VERBOSE, L"%s", std::wstring(2000, L'x').c_str());
    LogSinkRemove(LogDebugOutputSink);
    LogMsgA(LOG_WARNING, "after the sink went");
    // The handler goes before the pointer is cleared, and both before the local vector ends, so no
    // later debug output is stored in it.
    RemoveVectoredExceptionHandler(handler);
    s_debugLines = nullptr;

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"Vh severe: disk C: full\n");
    EXPECT_EQ(lines[1], L"Vh warning: file 376457 missing\n");
    EXPECT_EQ(lines[2], L"Vh diagnostic: 100% done\n");
    EXPECT_EQ(lines[3], L"Vh verbose: " + std::wstring(LOG_MAX_CHARS - 1, L'x') + L"\n");
}

}  // namespace
