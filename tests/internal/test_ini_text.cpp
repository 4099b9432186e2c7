// The INI engine's text layer: encoding detection (also of the bytes that an edit makes), exact
// decoding and encoding, the search for line breaks, and case folding of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "os/Platform.h"
#include "os/System.h"
#include "rules/CaseFold.h"
#include "rules/Utf.h"
#include "rules/Windows1252.h"
#include "util/ini/Codec.h"
#include "util/ini/Document.h"
#include "util/ini/Edits.h"
#include "util/ini/LineBreakScan.h"

using namespace TarvoSDK::ini;
using namespace TarvoSDK::text;

namespace {

const TarvoSDK::os::TextConventions kPosix{false, false, false};
const TarvoSDK::os::TextConventions kWindows{true, true, true};
constexpr std::size_t kAtEnd = ~std::size_t(0);

} // namespace

TEST(Detection, ByMarkThenByContent) {
    struct Row {
        std::string bytes;
        Encoding posix;
        Encoding windows;
    };
    const Row rows[] = {
        {"\xEF\xBB\xBF[s]", Encoding::Utf8Bom, Encoding::Utf8Bom},
        {std::string("\xFF\xFE[\0", 4), Encoding::Utf16Le, Encoding::Utf16Le},
        {std::string("\xFE\xFF\0[", 4), Encoding::Utf16Be, Encoding::Utf16Be},
        {"[s]\nk=v\n", Encoding::Utf8, Encoding::Ansi},         // plain ASCII
        {"", Encoding::Utf8, Encoding::Ansi},                   // empty
        {"k=\xC3\xA4", Encoding::Utf8, Encoding::Utf8},         // valid UTF-8
        {"k=\xE4", Encoding::Ansi, Encoding::Ansi},             // not UTF-8
        {"k=\xC3", Encoding::Ansi, Encoding::Ansi},             // cut sequence
        {"k=\xED\xA0\x80", Encoding::Ansi, Encoding::Ansi},     // encoded surrogate
        {"k=\xC0\x80", Encoding::Ansi, Encoding::Ansi},         // overlong
        {"k=\xF4\x90\x80\x80", Encoding::Ansi, Encoding::Ansi}, // past U+10FFFF
        // Not valid as a whole: UTF-8 when one line is valid UTF-8 beyond ASCII.
        {"a=\xC3\xA4\r\nb=\xE4", Encoding::Utf8, Encoding::Utf8},
        {"a=\xE4\rb=\xC3\xA4", Encoding::Utf8, Encoding::Utf8},
        {"a=\xC3\xA4\xE4", Encoding::Ansi, Encoding::Ansi}, // one line, not valid
        {"a=1\nb=\xE4", Encoding::Ansi, Encoding::Ansi},    // only ASCII is valid
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DetectEncoding(row.bytes, kPosix), row.posix) << row.bytes;
        EXPECT_EQ(DetectEncoding(row.bytes, kWindows), row.windows) << row.bytes;
    }
}

TEST(Detection, EachLineOfAUtf8FileReadsAsValidUtf8OrInTheCodePage) {
    EXPECT_EQ(LineEncoding(Encoding::Utf8, "k=\xC3\xA4"), Encoding::Utf8);
    EXPECT_EQ(LineEncoding(Encoding::Utf8, "k=\xC3\xA4\xFF"), Encoding::Ansi);
    EXPECT_EQ(LineEncoding(Encoding::Utf8Bom, "k=\xFF"), Encoding::Utf8Bom);
    EXPECT_EQ(LineEncoding(Encoding::Ansi, "k=\xC3\xA4"), Encoding::Ansi);
    // A file's text is the text of its lines: "Gr\xF6\xDF" "e" in Windows-1252, "\xC3\xBC" in
    // UTF-8, the stray byte's line in Windows-1252 whole.
    std::wstring text;
    std::string ansi;
    if (!TarvoSDK::os::Real().WideToAnsi(L"\u00F6\u00DF\u00FF", ansi) || ansi != "\xF6\xDF\xFF")
        GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    DecodeAppend(Encoding::Utf8,
                 "Gr\xF6\xDF"
                 "e=1\r\nu=\xC3\xBC\n\nx=\xC3\xBC\xFF",
                 text);
    EXPECT_EQ(text, L"Gr\u00F6\u00DFe=1\r\nu=\u00FC\n\nx=\u00C3\u00BC\u00FF");
}

TEST(Detection, AValueChangedInPlaceReadsAsAFreshReaderReadsTheNewBytes) {
    // The edited document must stand for its bytes: the encoding that detection finds for
    // them, and the same names and values, whichever class of text (ASCII, UTF-8 beyond
    // ASCII, not UTF-8) the old and the new line have.
    struct Row {
        const char* name;
        std::string bytes;
        const wchar_t* key;
        const wchar_t* value;
        bool windows;
    };
    const Row rows[] = {
        {"UTF-8 stays UTF-8 through another line", "[s]\na=\xC3\xA4\nb=\xC3\xBC\n", L"a", L"x",
         false},
        {"the last UTF-8 line made ASCII", "[s]\na=\xC3\xA4\nb=1\n", L"a", L"x", false},
        {"the last UTF-8 line made ASCII, ASCII is ANSI", "[s]\na=\xC3\xA4\nb=1\n", L"a", L"x",
         true},
        {"ASCII stays ASCII, ASCII is ANSI", "[s]\na=1\nb=2\n", L"a", L"3", true},
        {"ANSI stays ANSI", "[s]\na=\xE4\nb=\xE4\n", L"a", L"\u00FC", false},
        {"the last ANSI line made ASCII", "[s]\na=\xE4\nb=1\n", L"a", L"x", false},
        {"ANSI bytes that read as UTF-8", "[s]\na=\xE4\nb=\xE4\n", L"a", L"\u00C3\u00A4", false},
        {"a code page line of a UTF-8 file made UTF-8", "[s]\na=\xC3\xA4\nb=\xE4\n", L"b",
         L"\u00F6", false},
        {"the UTF-8 line of a mixed file made ASCII", "[s]\na=\xC3\xA4\nb=\xE4\n", L"a", L"x",
         false},
        {"with a byte order mark", "\xEF\xBB\xBF[s]\na=\xC3\xA4\n", L"a", L"x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TarvoSDK::os::TextConventions& conventions = row.windows ? kWindows : kPosix;
        const auto document = Document::Parse(row.bytes, conventions);
        EditRequest request;
        request.section = L"s";
        request.key = row.key;
        request.value = row.value;
        const EditResult edit = ApplyEdit(*document, request, conventions);
        ASSERT_EQ(edit.outcome, EditOutcome::Changed);
        const Document& edited = *edit.document;
        const auto fresh = Document::Parse(edited.Bytes(), conventions);
        EXPECT_EQ(edited.TextEncoding(), fresh->TextEncoding());
        ASSERT_EQ(edited.Lines().size(), fresh->Lines().size());
        std::wstring mine;
        std::wstring theirs;
        for (std::uint32_t i = 0; i < edited.Lines().size(); ++i) {
            EXPECT_EQ(edited.NameOf(i, mine), fresh->NameOf(i, theirs)) << "line " << i;
            EXPECT_EQ(edited.ValueOf(i, mine), fresh->ValueOf(i, theirs)) << "line " << i;
        }
        const std::uint32_t section = fresh->FindSection(L"s");
        ASSERT_NE(section, kNotFound);
        const std::uint32_t line = fresh->FindKey(section, row.key, theirs);
        ASSERT_NE(line, kNotFound);
        EXPECT_EQ(fresh->ValueOf(line, theirs), row.value);
    }
}

TEST(Conversion, EveryByteSequenceRoundTripsExactly) {
    // Any bytes decode to a text that encodes back to the same bytes: nothing is lost when a
    // file is rewritten through its text. In a BOM-less UTF-8 file that holds for each line in
    // its own encoding (an untouched line keeps its bytes; a changed one is written in UTF-8).
    std::string ansi;
    const bool ansiIs1252 = TarvoSDK::os::Real().WideToAnsi(L"\u20AC", ansi) && ansi == "\x80";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(static_cast<std::size_t>(round % 40) * 2, '\0');
        for (char& c : bytes)
            c = static_cast<char>(round % 3 == 0 ? high(random) : byte(random));
        for (const Encoding e : {Encoding::Utf8Bom, Encoding::Utf16Le, Encoding::Utf16Be}) {
            std::wstring text;
            DecodeAppend(e, bytes, text);
            std::string back;
            ASSERT_TRUE(EncodeAppend(e, text, back)) << static_cast<int>(e);
            ASSERT_EQ(back, bytes) << static_cast<int>(e);
        }
        std::string line = bytes;
        line.erase(
            std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }),
            line.end());
        if (ansiIs1252) {
            std::wstring text;
            DecodeAppend(Encoding::Utf8, line, text);
            std::string back;
            const Encoding own = LineEncoding(Encoding::Utf8, line);
            ASSERT_TRUE(EncodeAppend(own, text, back));
            ASSERT_EQ(back, line);
        }
        std::wstring text;
        TarvoSDK::text::Windows1252ToWide(bytes, text);
        std::string back;
        ASSERT_TRUE(TarvoSDK::text::WideToWindows1252(text, back));
        ASSERT_EQ(back, bytes);
    }
}

// A name or value decoded alone reads as the same part of the whole line read in the line's
// encoding: lines of ASCII, valid sequences and stray bytes, cut at every kind of place.
TEST(Conversion, APartOfALineReadsAsInTheWholeLine) {
    const char* const pieces[] = {
        "a",    "=",    " ",        "\xC3\xA4", "\xE2\x82\xAC", "Z", "\"", "\xF0\x9F\x98\x80",
        "\xFF", "\x80", "\xE2\x82", "\xC3"};
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> pieceCount(0, 12);
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        for (int n = pieceCount(random); n > 0; --n)
            line += pieces[piece(random)];
        std::uniform_int_distribution<std::size_t> place(0, line.size());
        std::size_t first = place(random);
        std::size_t end = place(random);
        if (end < first)
            std::swap(first, end);
        const std::string_view part = std::string_view(line).substr(first, end - first);
        for (const Encoding e : {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Ansi}) {
            std::wstring expected;
            DecodeAppend(LineEncoding(e, line), part, expected);
            std::wstring text = L"earlier text";
            DecodeUnits(e, line, first, part.size(), text);
            ASSERT_EQ(text, expected) << static_cast<int>(e) << " [" << line << "] from " << first
                                      << ", " << part.size() << " bytes";
        }
    }
}

TEST(Conversion, TextThatCannotBeHeldIsRefused) {
    std::string out = "keep";
    // Two byte escapes that would read back as one character.
    const std::wstring joined{static_cast<wchar_t>(0xDCC3), static_cast<wchar_t>(0xDCA4)};
    EXPECT_FALSE(EncodeAppend(Encoding::Utf8, joined, out));
    EXPECT_FALSE(EncodeAppend(Encoding::Utf8, std::wstring(1, static_cast<wchar_t>(0xD800)), out));
    EXPECT_EQ(out, "keep");
    EXPECT_FALSE(TarvoSDK::text::WideToWindows1252(L"\u03A9", out));
    EXPECT_TRUE(EncodeAppend(Encoding::Utf16Le, L"\U0001F600", out));
    EXPECT_EQ(out, std::string("keep\x3D\xD8\x00\xDE", 8));
}

TEST(CaseFold, NamesMatchWithoutRegardToCase) {
    struct Row {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    };
    const Row rows[] = {
        {L"Directories", L"DIRECTORIES", true},
        {L"\u00E4\u00F6\u00FC", L"\u00C4\u00D6\u00DC", true}, // Latin-1
        {L"\u0101\u0107", L"\u0100\u0106", true},             // Latin Extended pairs
        {L"\u03B1\u03C9", L"\u0391\u03A9", true},             // Greek
        {L"\u0436", L"\u0416", true},                         // Cyrillic
        {L"\uFF41", L"\uFF21", true},                         // full-width
        {L"\u00DF", L"SS", false},                            // no one-to-many folding
        {L"a", L"b", false},
        {L"ab", L"a", false},
        {L"[", L"{", false}, // only letters fold
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EqualFolded(row.a, row.b), row.equal);
        if (row.equal) {
            EXPECT_EQ(FoldedHash(row.a), FoldedHash(row.b));
        }
    }
}

// The vector searches for line breaks against the plain ones, and what they answer where a
// break, a CR LF, a byte >= 0x80, a NUL or an '=' lies at the edge of a block of sixteen bytes
// (the line search of a byte encoding: of 64 bytes).
TEST(LineBreaks, FoundWhereTheyLieAtEveryBlockEdge) {
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t from;
        std::size_t at;
        std::size_t high;         // the first high byte; kAtEnd: none before the break
        std::size_t nul = kAtEnd; // kAtEnd: none before the break
        std::size_t equals = kAtEnd;
    };
    const std::string a15(15, 'a');
    const std::string a16(16, 'a');
    const std::string a40(40, 'a');
    const std::string nul(1, '\0');
    const std::vector<Row> rows = {
        {"empty", "", 0, 0, kAtEnd},
        {"no break", a40, 0, 40, kAtEnd},
        {"last of a block", a15 + "\n" + a16, 0, 15, kAtEnd},
        {"first of the next block", a16 + "\r\n", 0, 16, kAtEnd},
        {"from inside a line", "ab\ncd\ref", 3, 5, kAtEnd},
        {"high byte after the break", a15 + "\n\xC3\xA4", 0, 15, kAtEnd},
        {"high byte just before it", a15 + "\xA4\n", 0, 16, 15},
        {"high byte in an earlier block", "\x80" + a40 + "\r" + a16, 0, 41, 0},
        {"high bytes in two blocks", a16 + "a\xC3\xA4" + a16 + "\x80\n", 0, 36, 17},
        {"high byte in the tail", a16 + "\xFF", 0, 17, 16},
        {"high byte from inside", "\xC3\xA4\nab\xC3\xA4", 3, 7, 5},
        {"= and NUL last of a block", "a=" + std::string(13, 'a') + nul + "\n", 0, 16, kAtEnd, 15,
         1},
        {"= first of the next block", a16 + "=a=\n", 0, 19, kAtEnd, kAtEnd, 16},
        {"= and NUL after the break", a15 + "\n=" + nul, 0, 15, kAtEnd},
        {"= just before the break", a15 + "=\r", 0, 16, kAtEnd, kAtEnd, 15},
        {"NUL before the first =", nul + a40 + "=" + "\n", 0, 42, kAtEnd, 0, 41},
        {"= in the tail only", a16 + "ab=", 0, 19, kAtEnd, kAtEnd, 18},
        {"= and NUL from inside", "==\n" + nul + "a=b", 3, 7, kAtEnd, 3, 5},
        {"last of a 64-byte block", a40 + a16 + "aaaaaaa\n" + a16, 0, 63, kAtEnd},
        {"first of the next 64-byte block", a40 + a40 + "\n", 0, 80, kAtEnd},
        {"from the last of a 64-byte block", a40 + a16 + "aaaaaaa=\n", 63, 64, kAtEnd, kAtEnd, 63},
        {"from the first of the next one", a40 + a16 + "aaaaaaa\n=\n", 64, 65, kAtEnd, kAtEnd, 64},
        {"firsts in three blocks", a40 + a40 + "\xC3\xA4" + a40 + "=" + nul + "\r\n", 1, 124, 80,
         123, 122},
        {"over two blocks into the tail", a40 + a40 + a40 + a16 + "ab=c", 3, 140, kAtEnd, kAtEnd,
         138},
    };
    const auto blockSearch = [](const char* p, std::size_t from, std::size_t end) {
        return ByteLineSearch(p, end).Next(from);
    };
    const auto plainBlockSearch = [](const char* p, std::size_t from, std::size_t end) {
        return ByteLineSearch(p, end, true).Next(from);
    };
    using ByteSearch = LineScan (*)(const char*, std::size_t, std::size_t);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const ByteSearch search :
             {static_cast<ByteSearch>(ScanLineBytes), static_cast<ByteSearch>(ScanLineBytesPlain),
              static_cast<ByteSearch>(blockSearch), static_cast<ByteSearch>(plainBlockSearch)}) {
            const LineScan found = search(row.bytes.data(), row.from, row.bytes.size());
            EXPECT_EQ(found.end, row.at);
            EXPECT_EQ(found.high, row.high == kAtEnd ? row.at : row.high);
            EXPECT_EQ(found.nul, row.nul == kAtEnd ? row.at : row.nul);
            EXPECT_EQ(found.equals, row.equals == kAtEnd ? row.at : row.equals);
        }
    }
    // UTF-16: a unit whose other byte is 0x0A, 0x0D, 0x3D or 0 is no break, '=' or NUL (U+0A0D,
    // U+0D00, U+3D00, U+003D is); a surrogate is seen in either byte order.
    const auto unitsOf = [](std::u16string_view text, bool bigEndian) {
        std::string bytes;
        for (const char16_t unit : text) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    };
    struct UnitRow {
        const char* name;
        std::u16string text;
        std::size_t at;        // in units
        std::size_t surrogate; // the first surrogate; kAtEnd: none before the break
        std::size_t nul = kAtEnd;
        std::size_t equals = kAtEnd;
    };
    const std::vector<UnitRow> unitRows = {
        {"units that hold break bytes", u"a\u0A0D\u0D00bcdefg\nh", 9, kAtEnd},
        {"= hidden in a unit", u"\u3D00\u0100abcdefgh=\n", 11, kAtEnd, kAtEnd, 10},
        {"= and NUL last of a block", std::u16string(u"abcdef") + u'\0' + u"=\r", 8, kAtEnd, 6, 7},
        {"surrogate first of the next block", u"abcdefgh\xD83D\xDE00=\n", 11, 8, kAtEnd, 10},
        {"surrogate after the break", u"abcdefg\n\xD800", 7, kAtEnd},
        {"lone low surrogate in the tail", u"abcdefghi\xDC00", 10, 9},
    };
    for (const UnitRow& row : unitRows) {
        SCOPED_TRACE(row.name);
        for (const bool bigEndian : {false, true}) {
            const std::string bytes = unitsOf(row.text, bigEndian);
            for (const auto search : {ScanLineUnits, ScanLineUnitsPlain}) {
                const LineScan found = search(bytes.data(), 0, bytes.size(), bigEndian);
                EXPECT_EQ(found.end, 2 * row.at);
                EXPECT_EQ(found.high, 2 * (row.surrogate == kAtEnd ? row.at : row.surrogate));
                EXPECT_EQ(found.nul, 2 * (row.nul == kAtEnd ? row.at : row.nul));
                EXPECT_EQ(found.equals, 2 * (row.equals == kAtEnd ? row.at : row.equals));
            }
        }
    }
    const std::string units = unitsOf(u"a\u0A0D\u0D00bcdefg\nh", false);
    EXPECT_EQ(CountFeedUnits(units.data(), 0, units.size(), false), 1u);
    // More feeds than a byte counts, in blocks and in the tail.
    const std::string feeds(16 * 600 + 7, '\n');
    EXPECT_EQ(CountFeedBytes(feeds.data(), 1, feeds.size()), feeds.size() - 1);
    EXPECT_EQ(CountFeedUnits(feeds.data(), 1, feeds.size() - 1, false), 0u);
    std::string unitFeeds;
    for (int i = 0; i < 8 * 600 + 3; ++i)
        unitFeeds.append("\n\0", 2);
    EXPECT_EQ(CountFeedUnits(unitFeeds.data(), 0, unitFeeds.size(), false), 8u * 600 + 3);
    EXPECT_EQ(CountFeedUnits(unitFeeds.data(), 0, unitFeeds.size(), true), 0u);
}

// The UTF-8 check of a line against the general decoding of one sequence after another, on
// sequences at the edges of validity (overlong, surrogates, beyond U+10FFFF, cut short).
TEST(Utf8Check, AgreesWithTheDecodingOfEachSequence) {
    const std::vector<std::string> pieces = {"a",
                                             "\xC3\xA4",
                                             "\xC1\xBF",
                                             "\xE2\x80\x93",
                                             "\xE0\xA0\x80",
                                             "\xE0\x9F\xBF",
                                             "\xED\x9F\xBF",
                                             "\xED\xA0\x80",
                                             "\xEF\xBF\xBF",
                                             "\xF0\x9F\x98\x80",
                                             "\xF4\x90\x80\x80",
                                             "\xF4\x8F\xBF\xBF",
                                             "\xF0\x8F\xBF\xBF",
                                             "\xF5\x80\x80\x80",
                                             "\xDF\xBF",
                                             "\xC2",
                                             "\xE2\x82",
                                             "\x80",
                                             "\xFF",
                                             "01234567"};
    const auto plainCheck = [](std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            char32_t cp = 0;
            const std::size_t length = Utf8SequenceAt(bytes, i, cp);
            if (length == 0)
                return false;
            i += length;
        }
        return true;
    };
    std::mt19937 random(3);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        for (std::size_t count = random() % 6; count > 0; --count)
            bytes += pieces[random() % pieces.size()];
        ASSERT_EQ(ReadsAsUtf8(Encoding::Utf8, bytes), plainCheck(bytes)) << round;
    }
}

namespace {

void expectSameScan(const LineScan& vector, const LineScan& plain) {
    ASSERT_EQ(vector.end, plain.end);
    ASSERT_EQ(vector.nul, plain.nul);
    ASSERT_EQ(vector.equals, plain.equals);
    ASSERT_EQ(vector.high, plain.high);
}

// Fewer than `limit` bytes, each drawn from `alphabet`.
std::string RandomBytes(std::mt19937& random, std::size_t limit, std::string_view alphabet) {
    std::string bytes(random() % limit, 'a');
    for (char& c : bytes)
        c = alphabet[random() % alphabet.size()];
    return bytes;
}

} // namespace

TEST(LineBreaks, VectorAndPlainSearchesAgreeOnRandomBytes) {
    std::mt19937 random(17);
    const std::string_view alphabet("a\n\r\0\x80\xFF=\xD8\xDC\x0A\x0Dz", 12);
    for (int round = 0; round < 400; ++round) {
        const std::string bytes = RandomBytes(random, 80, alphabet);
        const char* p = bytes.data();
        const std::size_t n = bytes.size();
        for (std::size_t from = 0; from <= n; ++from) {
            SCOPED_TRACE(testing::Message() << round << " " << from);
            expectSameScan(ScanLineBytes(p, from, n), ScanLineBytesPlain(p, from, n));
            ASSERT_EQ(CountFeedBytes(p, from, n), CountFeedBytesPlain(p, from, n));
            const std::size_t last = n - (n - from) % 2;
            for (const bool bigEndian : {false, true}) {
                expectSameScan(ScanLineUnits(p, from, last, bigEndian),
                               ScanLineUnitsPlain(p, from, last, bigEndian));
                ASSERT_EQ(CountFeedUnits(p, from, last, bigEndian),
                          CountFeedUnitsPlain(p, from, last, bigEndian));
            }
        }
    }
}

// The block-wise search of a byte encoding, stepping from line to line as the scanner does and
// jumping back and forth, against the plain search of each line; and its blocks' masks in both
// forms. Short lines, and lines of some 30 to 100 bytes that end near or beyond 64 bytes from
// their start.
TEST(LineBreaks, BlockSearchAgreesWithThePlainOneLineByLine) {
    std::mt19937 random(29);
    const std::string_view alphabets[] = {
        std::string_view("aaaa\n\r\0\x80\xFF=z", 11),
        std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n=\x80\0\r",
                         62)};
    for (int round = 0; round < 600; ++round) {
        const std::string bytes = RandomBytes(random, 400, alphabets[round % 2]);
        const char* p = bytes.data();
        const std::size_t n = bytes.size();
        SCOPED_TRACE(round);
        for (std::size_t base = 0; base <= n; base += 64) {
            ByteBlockMasks vector;
            ByteBlockMasks plain;
            ClassifyByteBlock(p, base, n, vector);
            ClassifyByteBlockPlain(p, base, n, plain);
            ASSERT_EQ(vector.breaks, plain.breaks);
            ASSERT_EQ(vector.equals, plain.equals);
            ASSERT_EQ(vector.nulOrHigh, plain.nulOrHigh);
            ASSERT_EQ(vector.high, plain.high);
        }
        for (const bool plainBlocks : {false, true}) {
            ByteLineSearch search(p, n, plainBlocks);
            for (std::size_t from = 0; from < n;) {
                SCOPED_TRACE(from);
                const LineScan found = search.Next(from);
                expectSameScan(found, ScanLineBytesPlain(p, from, n));
                from = found.end + 1;
            }
            for (int jump = 0; jump < 20; ++jump) {
                const std::size_t from = random() % (n + 1);
                SCOPED_TRACE(from);
                expectSameScan(search.Next(from), ScanLineBytesPlain(p, from, n));
            }
        }
    }
}
