// The check that a write of a value leaves a document as it is, made on the document's bytes
// before the writer lock: it must answer as the edit itself does, in every encoding, for values
// that read the same but are stored otherwise.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/ini/Codec.h"
#include "util/ini/Document.h"
#include "util/ini/Edits.h"
#include "util/ini/StoredValue.h"

using namespace TarvoSDK::ini;

namespace {

const TarvoSDK::os::TextConventions kPosix{false, false, false};

using namespace std::string_view_literals;

struct StoredCase {
    std::wstring_view text; // may hold NUL
    const wchar_t* key;
    const wchar_t* value; // as it is to be stored
};

// Each case's file has its key in section "s"; a case whose key is not "k" looks for that one.
const StoredCase kCases[] = {
    {L"[s]\nk=v\n"sv, L"k", L"v"},
    {L"[s]\nk=v\n"sv, L"k", L"V"},
    {L"[s]\nk=v\n"sv, L"k", L"vv"},
    {L"[s]\nk=v\n"sv, L"k", L""},
    {L"[s]\r\nk \t= v \t\r\n"sv, L"k", L"v"},
    {L"[s]\nk=\"v\"\n"sv, L"k", L"v"},
    {L"[s]\nk=\"v\"\n"sv, L"k", L"\"v\""},
    {L"[s]\nk='v\n"sv, L"k", L"'v"},
    {L"[s]\nk=\n"sv, L"k", L""},
    {L"[s]\nk= \n"sv, L"k", L""},
    {L"[s]\nk\n"sv, L"k", L""},
    {L"[s]\nk\nk=v\n"sv, L"k", L"v"},
    {L"[s]\n;k=v\n"sv, L";k", L"v"},
    {L"[s]\nK=a\tb\n"sv, L"k", L"a\tb"},
    {L"[s]\nk=a=b\n"sv, L"k", L"a=b"},
    {L"[s]\nk=v\0tail\n"sv, L"k", L"v"},
    {L"[s]\nk=v\x1a\v\n"sv, L"k", L"v"},
    {L"[s]\nk=\u00e4\u00df\n"sv, L"k", L"\u00e4\u00df"},
    {L"[s]\nk=\u00e4\n"sv, L"k", L"ab"},
    {L"[s]\nk=\u00e4\n"sv, L"k", L"a"},
    {L"[s]\nk=ab\n"sv, L"k", L"\u00e4b"},
    {L"[s]\nk=\u00e4 b\n"sv, L"k", L"\u00e4 b"},
    {L"[s]\nk=\u20ac\n"sv, L"k", L"\u20ac"},
    {L"[t]\nk=v\n[s]\nother=1\n[S]\nk=v\n"sv, L"k", L"v"},
    {L"[t]\nk=v\n"sv, L"k", L"v"},
    {L"[s]\nother=v\n"sv, L"k", L"v"},
};

} // namespace

TEST(StoredValue, AnswersAsTheEditDoes) {
    const Encoding encodings[] = {Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16Le,
                                  Encoding::Utf16Be, Encoding::Ansi};
    std::wstring scratch = L"left over from an earlier call";
    for (const StoredCase& c : kCases) {
        const std::wstring text(c.text);
        for (const Encoding encoding : encodings) {
            std::string bytes(ByteOrderMark(encoding));
            if (!EncodeAppend(encoding, text, bytes))
                continue; // a character that this encoding cannot hold
            const auto document = Document::Parse(bytes, encoding, kPosix);
            EditRequest request;
            request.section = L"s";
            request.key = c.key;
            request.value = c.value;
            const bool unchanged =
                ApplyEdit(*document, request, kPosix).outcome == EditOutcome::Unchanged;
            EXPECT_EQ(StoresValue(*document, L"s", c.key, c.value, scratch), unchanged)
                << "file " << testing::PrintToString(text) << " in encoding "
                << static_cast<int>(encoding) << ", value "
                << testing::PrintToString(std::wstring(c.value));
        }
    }
}
