#include "util/ini/LineScanner.h"

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace ini {
namespace {

bool hasName(LineKind kind) {
    return kind != LineKind::Blank && kind != LineKind::Comment;
}

} // namespace

LineParts ClassifyLine(Line& line, const std::wstring& text, Encoding encoding) {
    const LineParts parts = ParseLine(text);
    line.kind = parts.kind;
    line.hasPartOffsets = text.size() < 0xFFFFFFFFu;
    line.partsDecodeAlone = line.hasPartOffsets && text.size() * UnitBytes(encoding) == line.length;
    if (line.hasPartOffsets) {
        line.nameBegin = static_cast<std::uint32_t>(parts.name.data() - text.data());
        line.nameLength = static_cast<std::uint32_t>(parts.name.size());
        line.valueBegin =
            parts.value.empty() ? 0 : static_cast<std::uint32_t>(parts.value.data() - text.data());
        line.valueLength = static_cast<std::uint32_t>(parts.value.size());
    }
    return parts;
}

LineScanner::LineScanner(std::string_view bytes, Encoding encoding)
    : bytes_(bytes), encoding_(encoding), at_(ByteOrderMark(encoding).size()) {}

std::size_t LineScanner::EstimatedLines() const {
    const std::size_t feeds = CountLineFeeds(encoding_, bytes_, at_);
    return feeds > 0 ? feeds + 1 : bytes_.size() / 24 + 1;
}

bool LineScanner::Next(ScannedLine& scanned) {
    if (at_ >= bytes_.size())
        return false;
    const LineExtent extent = FindLineEnd(encoding_, bytes_, at_);
    if (extent.breakBytes > 0 && !firstBreak_)
        firstBreak_ = extent.lineBreak;
    Line& line = scanned.line;
    line = Line();
    line.begin = at_;
    line.length = extent.end - at_;
    line.breakBytes = static_cast<std::uint8_t>(extent.breakBytes);
    scanned.nameHash = 0;
    scanned.headerName = {};
    if (AsciiIsBytes(encoding_) && extent.plainAscii) {
        // Plain ASCII reads the same in every such encoding: parsed without decoding.
        const char* text = bytes_.data() + at_;
        const auto parts = ParseLineOf<char>(std::string_view(text, extent.end - at_));
        line.kind = parts.kind;
        line.hasPartOffsets = line.partsDecodeAlone = true;
        line.nameBegin = static_cast<std::uint32_t>(parts.name.data() - text);
        line.nameLength = static_cast<std::uint32_t>(parts.name.size());
        line.valueBegin =
            parts.value.empty() ? 0 : static_cast<std::uint32_t>(parts.value.data() - text);
        line.valueLength = static_cast<std::uint32_t>(parts.value.size());
        if (hasName(parts.kind))
            scanned.nameHash = text::FoldedHashOf<char>(parts.name);
        if (parts.kind == LineKind::Header) {
            name_.assign(parts.name.begin(), parts.name.end());
            scanned.headerName = name_;
        }
    } else {
        text_.clear();
        DecodeAppend(encoding_, bytes_.substr(at_, extent.end - at_), text_);
        const LineParts parts = ClassifyLine(line, text_, encoding_);
        if (hasName(parts.kind))
            scanned.nameHash = text::FoldedHash(parts.name);
        if (parts.kind == LineKind::Header) {
            name_.assign(parts.name);
            scanned.headerName = name_;
        }
    }
    at_ = extent.end + extent.breakBytes;
    return true;
}

} // namespace ini
} // namespace TarvoSDK
