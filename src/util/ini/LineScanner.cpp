#include "util/ini/LineScanner.h"

#include <algorithm>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Sets the kind and part offsets of `line` from `parts`, split from the decoded text `text`
// (of `bytes` bytes).
template <typename Char>
void setParts(Line& line, const BasicLineParts<Char>& parts, std::basic_string_view<Char> text,
              std::size_t bytes, Encoding encoding) {
    line.kind = parts.kind;
    line.splitWhenRead = false;
    line.hasPartOffsets = text.size() <= kMaxOffsetText;
    line.partsDecodeAlone = line.hasPartOffsets && text.size() * UnitBytes(encoding) == bytes;
    if (line.hasPartOffsets) {
        line.nameBegin = static_cast<std::uint16_t>(parts.name.data() - text.data());
        line.nameLength = static_cast<std::uint16_t>(parts.name.size());
        line.valueBegin =
            parts.value.empty() ? 0 : static_cast<std::uint16_t>(parts.value.data() - text.data());
        line.valueLength = static_cast<std::uint16_t>(parts.value.size());
    }
}

// Replaces `out` with the units of `name`, each widened. Without a temporary string, which
// assigning from a range of another character type makes (and so an allocation a header).
template <typename Char> void assignWidened(std::wstring& out, std::basic_string_view<Char> name) {
    out.resize(name.size());
    std::copy(name.begin(), name.end(), out.begin());
}

} // namespace

std::string_view NameOfLineBytes(const Line& line, std::string_view bytes) {
    // The scan found a non-blank byte that is not '[', and the first '=' (which is no blank)
    // when there is one: the steps of ParseLineText for the kind it found, without its search.
    std::size_t begin = 0;
    while (IsBlank(bytes[begin]))
        ++begin;
    const bool hasValue = line.kind == LineKind::Entry || line.kind == LineKind::Hidden;
    std::size_t end = hasValue ? line.equals : bytes.size();
    while (end > begin && IsBlank(bytes[end - 1]))
        --end;
    return bytes.substr(begin, end - begin);
}

std::string_view TrimmedValueOfLineBytes(const Line& line, std::string_view bytes) {
    std::size_t begin = std::size_t(line.equals) + 1;
    std::size_t end = bytes.size();
    while (end > begin && IsBlank(bytes[end - 1]))
        --end;
    while (begin < end && IsBlank(bytes[begin]))
        ++begin;
    return bytes.substr(begin, end - begin);
}

std::string_view ValueOfLineBytes(const Line& line, std::string_view bytes) {
    if (line.kind != LineKind::Entry && line.kind != LineKind::Hidden)
        return {};
    return StripQuotes(TrimmedValueOfLineBytes(line, bytes));
}

LineParts ClassifyLine(Line& line, const std::wstring& text, std::size_t bytes, Encoding encoding) {
    const LineParts parts = ParseLine(text);
    setParts<wchar_t>(line, parts, text, bytes, encoding);
    return parts;
}

LineScanner::LineScanner(std::string_view bytes, Encoding encoding)
    : bytes_(bytes), encoding_(encoding), at_(ByteOrderMark(encoding).size()),
      byteSearch_(bytes.data(), bytes.size()) {}

std::size_t LineScanner::EstimatedLines() const {
    const std::size_t feeds = CountLineFeeds(encoding_, bytes_, at_);
    return feeds > 0 ? feeds + 1 : bytes_.size() / 24 + 1;
}

bool LineScanner::readsAsBytes(std::string_view fromHigh) {
    const bool valid = ReadsAsUtf8(encoding_, fromHigh);
    census_.nonAscii = true;
    (valid ? census_.validNonAscii : census_.invalidLine) = true;
    return valid;
}

bool LineScanner::parseBytes(std::string_view bytes, const LineExtent& extent, Line& line) {
    // Every character that shapes a line is ASCII, and no byte of a longer UTF-8 sequence is,
    // so the line splits the same as its bytes and as its text.
    if (bytes.size() > kMaxOffsetText)
        return false; // too long for the offsets of its parts
    const std::size_t nul = extent.nul - at_;
    const std::size_t equals = extent.equals - at_;
    // A key line or comment without NUL was classified by ScanAll already.
    const auto parts = ParseLineText<char>(bytes.substr(0, nul), equals < nul ? equals : kNone);
    // The bytes before the line's first high byte are ASCII.
    if (!extent.plainAscii &&
        parts.name.data() + parts.name.size() > bytes.data() + (extent.high - at_))
        return false; // a name is hashed and compared as text
    line.kind = parts.kind;
    line.hasPartOffsets = line.partsDecodeAlone = true;
    line.nameBegin = static_cast<std::uint16_t>(parts.name.data() - bytes.data());
    line.nameLength = static_cast<std::uint16_t>(parts.name.size());
    line.valueBegin =
        parts.value.empty() ? 0 : static_cast<std::uint16_t>(parts.value.data() - bytes.data());
    line.valueLength = static_cast<std::uint16_t>(parts.value.size());
    if (parts.kind == LineKind::Header) {
        headerHash_ = text::FoldedHashOf<char>(parts.name);
        assignWidened(name_, parts.name);
    }
    return true;
}

bool LineScanner::parseUnits(std::string_view bytes, const LineExtent& extent, Line& line) {
    // Every unit is a character of its own: the line splits as its units, and the search's
    // offsets of NUL and '=' (in bytes, two a unit) hold in them.
    if (bytes.size() / 2 > kMaxOffsetText)
        return false;
    const std::u16string_view units = UnitsOf(encoding_, bytes, units_);
    const std::size_t nul = (extent.nul - at_) / 2;
    const std::size_t equals = (extent.equals - at_) / 2;
    const auto parts = ParseLineText<char16_t>(units.substr(0, nul), equals < nul ? equals : kNone);
    setParts<char16_t>(line, parts, units, bytes.size(), encoding_);
    if (parts.kind == LineKind::Header) {
        assignWidened(name_, parts.name);
        headerHash_ = text::FoldedHash(name_);
    }
    return true;
}

void LineScanner::parseDecoded(std::string_view bytes, Line& line) {
    text_.clear();
    DecodeAppend(encoding_, bytes, text_);
    const LineParts parts = ClassifyLine(line, text_, bytes.size(), encoding_);
    if (parts.kind == LineKind::Header) {
        headerHash_ = text::FoldedHash(parts.name);
        name_.assign(parts.name);
    }
}

bool LineScanner::nextOfUnits(Line& line) {
    const LineExtent extent = FindLineEnd(encoding_, bytes_, at_);
    startLine(extent, line);
    const std::string_view bytes = bytes_.substr(at_, extent.end - at_);
    if (!(extent.unitsAreCharacters && parseUnits(bytes, extent, line)))
        parseDecoded(bytes, line);
    at_ = extent.end + extent.breakBytes;
    return line.kind == LineKind::Header;
}

bool LineScanner::nextOfBytesSplit(const LineExtent& extent, bool asBytes, Line& line) {
    const std::string_view bytes(bytes_.data() + at_, extent.end - at_);
    if (!(asBytes && parseBytes(bytes, extent, line)))
        parseDecoded(bytes, line);
    return line.kind == LineKind::Header;
}

} // namespace ini
} // namespace TarvoSDK
