// The INI engine's document: the key tables that a section gets at its first lookup (shared by
// threads, kept by copies), lines too long for the offsets of their parts, and the split of
// each line by the scanner's fast paths against the split of its decoded text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rules/LineSyntax.h"
#include "util/ini/Codec.h"
#include "util/ini/Document.h"

using namespace TarvoSDK::ini;

namespace {

const TarvoSDK::os::TextConventions kPosix{false, false, false};

std::string encoded(Encoding encoding, const std::wstring& text) {
    std::string bytes(ByteOrderMark(encoding));
    EXPECT_TRUE(EncodeAppend(encoding, text, bytes));
    return bytes;
}

struct Query {
    std::wstring section;
    std::wstring key;
    std::wstring value; // what the key reads
};

// Sections of many keys, some of them in two blocks under headers that differ in case, each with
// a later line of a key's name in other case (which must not win) and lines that are no keys.
std::wstring sectionsFile(int sections, int keys, std::vector<Query>& queries) {
    std::wstring text = L"top=before any header\n";
    std::wstring secondBlocks;
    for (int s = 0; s < sections; ++s) {
        const std::wstring section = L"Section" + std::wstring(std::to_wstring(s));
        text += L"[" + section + L"]\n; a comment\nno value here\n";
        for (int k = 0; k < keys; ++k) {
            const std::wstring key = L"key" + std::to_wstring(k);
            const std::wstring value = L"v" + std::to_wstring(s) + L"." + std::to_wstring(k);
            text += key + L" = " + value + L"\n";
            queries.push_back({section, k % 2 ? L"KEY" + std::to_wstring(k) : key, value});
        }
        text += L"KEY0=later, not read\n";
        if (s % 4 == 0) {
            secondBlocks += L"[SECTION" + std::to_wstring(s) + L"]\nkey1=later block\n";
            secondBlocks += L";hidden" + std::to_wstring(s) + L"=h\n";
            queries.push_back({section, L";hidden" + std::to_wstring(s), L"h"});
        }
    }
    return text + secondBlocks;
}

std::wstring valueOf(const Document& document, const Query& query) {
    std::wstring scratch;
    const std::uint32_t line =
        document.FindKey(document.FindSection(query.section), query.key, scratch);
    if (line == kNotFound)
        return L"(absent)";
    return std::wstring(document.ValueOf(line, scratch));
}

} // namespace

TEST(KeyTables, ThreadsLookingUpAtOnceFindTheFirstLineOfEachName) {
    constexpr int kRounds = 8;
    constexpr int kThreads = 6;
    std::vector<Query> queries;
    const std::string bytes = encoded(Encoding::Utf8, sectionsFile(48, 24, queries));
    queries.push_back({L"Section3", L"absent", L"(absent)"});
    queries.push_back({L"no such section", L"key1", L"(absent)"});
    for (int round = 0; round < kRounds; ++round) {
        const auto document = Document::Parse(bytes, kPosix);
        std::atomic<int> waiting{kThreads};
        std::vector<std::vector<std::wstring>> answers(kThreads);
        std::vector<std::vector<std::size_t>> orders(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            orders[t].resize(queries.size());
            for (std::size_t i = 0; i < queries.size(); ++i)
                orders[t][i] = i;
            std::shuffle(orders[t].begin(), orders[t].end(), std::mt19937(round * 100 + t));
            answers[t].resize(queries.size());
            threads.emplace_back([&, t] {
                // All start together, so that the first lookups of a section meet.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (const std::size_t i : orders[t])
                    answers[t][i] = valueOf(*document, queries[i]);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            for (std::size_t i = 0; i < queries.size(); ++i)
                ASSERT_EQ(answers[t][i], queries[i].value)
                    << queries[i].section << " " << queries[i].key << " thread " << t;
    }
}

// The first lookup of a section reads its lines in turn and the later ones use its table: each
// key as the first lookup of its section and again after it, and keys that are absent.
TEST(KeyTables, FirstLookupOfASectionFindsWhatItsTableFinds) {
    std::vector<Query> queries;
    const std::string bytes = encoded(Encoding::Utf8, sectionsFile(5, 6, queries));
    queries.push_back({L"Section1", L"absent", L"(absent)"});
    queries.push_back({L"section4", L"KEY0", L"v4.0"});
    queries.push_back({L"Section0", L"key1", L"v0.1"}); // not the later block's line
    for (const Query& query : queries) {
        const auto document = Document::Parse(bytes, kPosix);
        EXPECT_EQ(valueOf(*document, query), query.value) << query.section << " " << query.key;
        EXPECT_EQ(valueOf(*document, query), query.value) << query.section << " " << query.key;
    }
}

TEST(KeyTables, CopyFindsKeysOfTablesBuiltBeforeAndAfterIt) {
    std::vector<Query> queries;
    const auto document =
        Document::Parse(encoded(Encoding::Utf8, sectionsFile(3, 5, queries)), kPosix);
    std::wstring scratch;
    const std::uint32_t section = document->FindSection(L"section1");
    // The first lookup of a section scans it, the second builds its table: before the copy.
    ASSERT_EQ(document->FindKey(section, L"key3", scratch),
              document->FindKey(section, L"key3", scratch));
    const std::uint32_t changed = document->FindKey(section, L"key2", scratch);
    ASSERT_NE(changed, kNotFound);
    const std::string_view oldText = document->LineBytes(changed);
    const std::size_t begin = static_cast<std::size_t>(oldText.data() - document->Bytes().data());
    std::string bytes(document->Bytes());
    const std::string_view newText = "key2=changed";
    bytes.replace(begin, oldText.size(), newText);
    const auto copy = document->WithLinesReplaced(std::move(bytes), {{changed, newText.size()}});
    EXPECT_EQ(valueOf(*copy, {L"Section1", L"key2", L""}), L"changed");
    EXPECT_EQ(valueOf(*document, {L"Section1", L"key2", L""}), L"v1.2");
    for (const Query& query : queries) {
        if (query.section == L"Section1" && query.key == L"key2")
            continue;
        EXPECT_EQ(valueOf(*copy, query), query.value) << query.section << " " << query.key;
    }
}

// A copy with lines replaced reads as a parse of its bytes reads: every line where it begins,
// unchanged and changed values alike, with changes that lengthen, shorten and keep a line, and
// runs of unchanged lines between them longer than the pieces in which records are copied.
TEST(Lines, CopyWithLinesReplacedMatchesAParseOfItsBytes) {
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        std::vector<Query> queries;
        const auto document =
            Document::Parse(encoded(encoding, sectionsFile(150, 40, queries)), encoding, kPosix);
        const std::vector<Line>& lines = document->Lines();
        ASSERT_GT(lines.size(), 6000u);
        std::vector<std::uint32_t> picked;
        for (const std::size_t near : {std::size_t{0}, std::size_t{1000}, std::size_t{1001},
                                       std::size_t{3500}, lines.size() - 1}) {
            // The first key line from `near` on, or the last one of the file.
            std::size_t line = near;
            while (line < lines.size() && lines[line].kind != LineKind::Entry)
                ++line;
            while (line >= lines.size() || lines[line].kind != LineKind::Entry)
                line = (line >= lines.size() ? lines.size() : line) - 1;
            if (picked.empty() || picked.back() < line)
                picked.push_back(static_cast<std::uint32_t>(line));
        }
        std::vector<Document::ChangedLine> changed;
        std::vector<std::wstring> newValues;
        std::string bytes = document->Bytes();
        std::wstring scratch;
        // From the last line back, so that the offsets of the lines before stay as they are.
        std::vector<std::pair<std::uint32_t, std::string>> texts;
        for (std::size_t i = 0; i < picked.size(); ++i) {
            const std::wstring name(document->NameOf(picked[i], scratch));
            const std::wstring value = i % 3 == 0 ? L"a much longer value than before"
                                       : i % 3 == 1
                                           ? L"s"
                                           : std::wstring(document->ValueOf(picked[i], scratch));
            newValues.push_back(value);
            texts.emplace_back(
                picked[i],
                encoded(encoding, name + L"=" + value).substr(ByteOrderMark(encoding).size()));
            changed.push_back({picked[i], texts.back().second.size()});
        }
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            const std::string_view old = document->LineBytes(it->first);
            bytes.replace(static_cast<std::size_t>(old.data() - document->Bytes().data()),
                          old.size(), it->second);
        }
        const auto copy = document->WithLinesReplaced(bytes, changed);
        const auto parsed = Document::Parse(bytes, encoding, kPosix);
        ASSERT_EQ(copy->Lines().size(), parsed->Lines().size());
        std::wstring copyScratch;
        for (std::uint32_t line = 0; line < parsed->Lines().size(); ++line) {
            ASSERT_EQ(copy->Lines()[line].begin, parsed->Lines()[line].begin) << line;
            ASSERT_EQ(copy->Lines()[line].kind, parsed->Lines()[line].kind) << line;
            if (parsed->Lines()[line].kind == LineKind::Entry) {
                ASSERT_EQ(copy->ValueOf(line, copyScratch), parsed->ValueOf(line, scratch)) << line;
            }
        }
        for (std::size_t i = 0; i < picked.size(); ++i)
            EXPECT_EQ(copy->ValueOf(picked[i], copyScratch), newValues[i]);
        for (const Query& query : queries)
            EXPECT_EQ(valueOf(*copy, query), valueOf(*parsed, query)) << query.key;
    }
}

// A parse into the storage of the file's earlier document (its line table, sections, headers and
// section list, as a re-parse takes them over) reads exactly as a parse into new storage, whether
// the file kept its shape, shrank, grew or renamed its sections.
TEST(Lines, ParseIntoAnEarlierDocumentsStorageMatchesAFreshParse) {
    const auto renamed = [](std::wstring text) {
        for (const wchar_t* name : {L"Section", L"SECTION"})
            for (std::size_t at = 0; (at = text.find(name, at)) != std::wstring::npos; at += 3)
                text.replace(at, 7, L"Sec");
        return text;
    };
    struct Shape {
        const char* name;
        int sections, keys; // of the earlier file
        int nextSections, nextKeys;
        bool rename; // the next file's section names shorter
    };
    const Shape shapes[] = {
        {"same shape", 150, 40, 150, 40, false},
        {"shrank", 150, 40, 12, 3, false},
        {"grew", 12, 3, 150, 40, false},
        {"renamed sections", 150, 40, 150, 40, true},
    };
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " " +
                         std::to_string(static_cast<int>(encoding)));
            std::vector<Query> ignored;
            auto earlier = Document::Parse(
                encoded(encoding, sectionsFile(shape.sections, shape.keys, ignored)), kPosix);
            std::vector<Query> queries;
            std::wstring text = sectionsFile(shape.nextSections, shape.nextKeys, queries);
            if (shape.rename) {
                text = renamed(text);
                for (Query& query : queries)
                    query.section = renamed(query.section);
            }
            const std::string bytes = encoded(encoding, text);
            const auto fresh = Document::Parse(bytes, kPosix);
            const auto reused =
                Document::Parse(bytes, kPosix, Document::TakeStorage(std::move(earlier)));
            ASSERT_EQ(reused->Lines().size(), fresh->Lines().size());
            for (std::uint32_t line = 0; line < fresh->Lines().size(); ++line) {
                ASSERT_EQ(reused->Lines()[line].begin, fresh->Lines()[line].begin) << line;
                ASSERT_EQ(reused->Lines()[line].kind, fresh->Lines()[line].kind) << line;
            }
            EXPECT_EQ(reused->Headers(), fresh->Headers());
            EXPECT_EQ(reused->SectionList(), fresh->SectionList());
            ASSERT_EQ(reused->Sections().size(), fresh->Sections().size());
            for (std::size_t section = 0; section < fresh->Sections().size(); ++section) {
                EXPECT_EQ(reused->Sections()[section].folded, fresh->Sections()[section].folded);
                EXPECT_EQ(reused->Sections()[section].headerLines,
                          fresh->Sections()[section].headerLines);
            }
            // What it keeps stays about the size of a fresh parse's (before any key table).
            EXPECT_LE(reused->Footprint(), fresh->Footprint() + fresh->Footprint() / 8);
            for (const Query& query : queries)
                EXPECT_EQ(valueOf(*reused, query), query.value) << query.key;
        }
    }
}

// Lines whose text is longer than the offsets of their parts hold are split again when read.
TEST(Lines, LongerThanTheOffsetsOfTheirPartsReadWhole) {
    const std::wstring longValue(70000, L'v');
    const std::wstring longName = std::wstring(66000, L'n') + L"\u00E4";
    const std::wstring longSection(65536, L's');
    const std::wstring text = L"[s]\nkey=" + longValue + L"\n" + longName + L"=x\nafter=1\n[" +
                              longSection + L"]\nk=" + longValue + L"\u00E4\n";
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const auto document = Document::Parse(encoded(encoding, text), kPosix);
        EXPECT_EQ(valueOf(*document, {L"s", L"key", L""}), longValue);
        EXPECT_EQ(valueOf(*document, {L"s", longName, L""}), L"x");
        EXPECT_EQ(valueOf(*document, {L"S", L"AFTER", L""}), L"1");
        EXPECT_EQ(valueOf(*document, {longSection, L"k", L""}), longValue + L"\u00E4");
    }
}

// Every line, split by the document (as bytes, or with the offsets that its one search found),
// has the kind, name and value that the split of its decoded text gives.
TEST(Lines, FastSplitsAgreeWithTheSplitOfTheDecodedText) {
    const std::wstring alphabet =
        std::wstring(L"ab =[];\"'\t\x1A\u00E4\u20AC") + L'\0' + L"\xD83D\xDE00" + L"\xD800";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::wstring line;
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i)
            line.push_back(alphabet[random() % alphabet.size()]);
        for (const Encoding encoding :
             {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16Le, Encoding::Utf16Be}) {
            std::string bytes(ByteOrderMark(encoding));
            if (!EncodeAppend(encoding, L"[s]\n" + line + L"\n", bytes)) {
                // A lone surrogate has no UTF-8 form: the line without its surrogates.
                std::wstring held = line;
                held.erase(std::remove_if(held.begin(), held.end(),
                                          [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }),
                           held.end());
                bytes = ByteOrderMark(encoding);
                ASSERT_TRUE(EncodeAppend(encoding, L"[s]\n" + held + L"\n", bytes));
            }
            const auto document = Document::Parse(bytes, encoding, kPosix);
            std::wstring decoded;
            DecodeAppend(encoding, document->LineBytes(1), decoded);
            const LineParts parts = ParseLine(decoded);
            ASSERT_EQ(document->Lines()[1].kind, parts.kind) << round;
            std::wstring scratch;
            ASSERT_EQ(document->NameOf(1, scratch), parts.name) << round;
            if (parts.kind == LineKind::Entry || parts.kind == LineKind::Hidden) {
                ASSERT_EQ(document->ValueOf(1, scratch), parts.value) << round;
            }
            // A key is found by its decoded name, and not by a name one character longer or
            // shorter (a UTF-8 name holds more bytes than characters).
            if (parts.kind != LineKind::Comment && parts.kind != LineKind::Blank &&
                parts.kind != LineKind::Header && !parts.name.empty()) {
                const std::wstring name(parts.name);
                const std::uint32_t section = document->FindSection(L"s");
                ASSERT_EQ(document->FindKey(section, name, scratch), 1u) << round;
                ASSERT_EQ(document->FindKey(section, name + L"b", scratch), kNotFound) << round;
                ASSERT_EQ(document->FindKey(section, name.substr(1), scratch), kNotFound) << round;
            }
        }
    }
}

// A file without a byte order mark learns its encoding as its lines are parsed: the encoding
// and every line must be what the check of the whole file finds and what a parse in that
// encoding gives (ANSI lines among UTF-8 ones, ANSI or ASCII only, breaks inside sequences).
TEST(Lines, ParseFindsTheEncodingThatTheWholeFileCheckFinds) {
    const std::vector<std::string> pieces = {"a",
                                             "key",
                                             " = ",
                                             "=",
                                             "[s]",
                                             "[",
                                             "]",
                                             "\n",
                                             "\r\n",
                                             "\r",
                                             ";",
                                             "\t",
                                             "\xE4",
                                             "\x80",
                                             "\xC3\xA4",
                                             "\xE2\x82\xAC",
                                             "\xE2\x82",
                                             "\xF0\x9F\x98\x80",
                                             std::string(1, '\0'),
                                             std::string(20, 'x')};
    std::vector<std::string> files = {"", "[s]\nk=v\n", "k=\xFC\xDF\n[s]\nk=\xC3\xA4\n",
                                      "k=\xE4\n\r\n[s]\r", "k=\xC3\nx\xA4\n"};
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (std::size_t count = random() % 12; count > 0; --count)
            bytes += pieces[random() % pieces.size()];
        files.push_back(bytes);
    }
    for (const std::string& bytes : files) {
        if (MarkedEncoding(bytes))
            continue;
        for (const bool asciiIsAnsi : {false, true}) {
            const TarvoSDK::os::TextConventions conventions{false, false, asciiIsAnsi};
            const Encoding expected = DetectEncoding(bytes, conventions);
            const auto detected = Document::Parse(bytes, conventions);
            const auto given = Document::Parse(bytes, expected, conventions);
            ASSERT_EQ(detected->TextEncoding(), expected) << testing::PrintToString(bytes);
            ASSERT_EQ(detected->Lines().size(), given->Lines().size());
            ASSERT_EQ(detected->SectionList(), given->SectionList());
            std::wstring a;
            std::wstring b;
            for (std::uint32_t i = 0; i < detected->Lines().size(); ++i) {
                const Line& x = detected->Lines()[i];
                const Line& y = given->Lines()[i];
                SCOPED_TRACE(testing::PrintToString(bytes) + " line " + std::to_string(i));
                ASSERT_EQ(x.begin, y.begin);
                ASSERT_EQ(x.breakBytes, y.breakBytes);
                ASSERT_EQ(x.kind, y.kind);
                ASSERT_EQ(x.hasPartOffsets, y.hasPartOffsets);
                ASSERT_EQ(x.partsDecodeAlone, y.partsDecodeAlone);
                ASSERT_EQ(x.splitWhenRead, y.splitWhenRead);
                ASSERT_EQ(x.equals, y.equals);
                // Where an empty part begins is not kept.
                ASSERT_EQ(x.nameLength, y.nameLength);
                ASSERT_EQ(x.valueLength, y.valueLength);
                if (x.nameLength > 0) {
                    ASSERT_EQ(x.nameBegin, y.nameBegin);
                }
                if (x.valueLength > 0) {
                    ASSERT_EQ(x.valueBegin, y.valueBegin);
                }
                ASSERT_EQ(detected->NameOf(i, a), given->NameOf(i, b));
                ASSERT_EQ(detected->ValueOf(i, a), given->ValueOf(i, b));
            }
        }
    }
}
