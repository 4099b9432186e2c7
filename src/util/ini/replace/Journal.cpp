#include "util/ini/replace/Journal.h"

#include <cstdint>
#include <string_view>

#include "os/ThreadSlot.h"
#include "rules/PathRules.h"

namespace TarvoSDK {
namespace ini {
namespace {

namespace pathrules = Util::pathrules;

constexpr std::string_view kMagic = "tarvo-journal 1 ";

std::uint64_t checksumOf(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void appendHex(std::string& out, std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    char text[16];
    int n = 0;
    do {
        text[n++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(text[--n]);
}

// Reads a number in `base` up to `end` from `text` at `at`; false unless it has 1 to 20 digits
// and `end` follows.
bool readNumber(std::string_view text, std::size_t& at, unsigned base, char end,
                std::uint64_t& value) {
    value = 0;
    const std::size_t start = at;
    for (; at < text.size() && text[at] != end; ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
        if (at - start >= 20 || value > (UINT64_MAX - digit) / base)
            return false;
        value = value * base + digit;
    }
    if (at == start || at == text.size())
        return false;
    ++at; // past `end`
    return true;
}

} // namespace

void JournalPathOf(const std::wstring& target, std::wstring& path) {
    const pathrules::Style style = pathrules::NativeStyle();
    const std::size_t root = pathrules::RootLength(target, style);
    std::size_t leaf = target.size();
    while (leaf > root && !pathrules::IsSeparator(target[leaf - 1], style))
        --leaf;
    constexpr std::wstring_view kEnding = L".journal";
    path.clear();
    path.reserve(target.size() + 1 + kEnding.size());
    path.append(target, 0, leaf).append(1, L'.').append(target, leaf).append(kEnding);
}

std::wstring JournalPathOf(const std::wstring& target) {
    std::wstring path;
    JournalPathOf(target, path);
    return path;
}

std::string EncodeJournal(std::string_view content, const os::FileStatus& target) {
    std::string out(kMagic);
    if (target.hasIdentity) {
        appendHex(out, target.volume);
        out.push_back(':');
        appendHex(out, target.index);
    } else {
        out.push_back('-');
    }
    out.push_back(' ');
    out += std::to_string(content.size());
    out.push_back(' ');
    appendHex(out, checksumOf(content));
    out.push_back('\n');
    out.append(content);
    return out;
}

Journal DecodeJournal(std::string_view bytes) {
    Journal journal;
    journal.state = Journal::State::Damaged;
    if (bytes.compare(0, kMagic.size(), kMagic) != 0)
        return journal;
    std::size_t at = kMagic.size();
    if (at < bytes.size() && bytes[at] == '-') {
        if (++at >= bytes.size() || bytes[at++] != ' ')
            return journal;
    } else {
        if (!readNumber(bytes, at, 16, ':', journal.volume) ||
            !readNumber(bytes, at, 16, ' ', journal.index))
            return journal;
        journal.hasIdentity = true;
    }
    std::uint64_t length = 0;
    std::uint64_t checksum = 0;
    if (!readNumber(bytes, at, 10, ' ', length) || !readNumber(bytes, at, 16, '\n', checksum))
        return journal;
    const std::string_view content = bytes.substr(at);
    if (content.size() != length || checksumOf(content) != checksum)
        return journal;
    journal.state = Journal::State::Complete;
    journal.content.assign(content);
    return journal;
}

bool Journal::Describes(const os::FileStatus& target) const {
    return !hasIdentity || !target.hasIdentity ||
           (volume == target.volume && index == target.index);
}

os::IoError ReadJournal(os::System& system, const std::wstring& target, Journal& journal) {
    journal = Journal();
    const std::wstring path = JournalPathOf(target);
    // Nearly always there is none: a status query of the name tells so at less cost than an
    // attempt to open it.
    os::FileStatus status;
    if (const os::IoError error = system.Status(path, os::StatusDetail::Quick, status);
        error != os::IoError::None || !status.exists)
        return error;
    std::string bytes;
    os::FileTime readStart = 0;
    // A journal is only ever put in place whole (by a rename), so no read of it can see a
    // write in progress. One removed since the status query is none.
    const os::IoError error =
        system.ReadFile(path, os::ReadSharing::AllowWriters, bytes, status, readStart);
    if (error == os::IoError::NotFound)
        return os::IoError::None;
    if (error != os::IoError::None)
        return error;
    journal = DecodeJournal(bytes);
    return os::IoError::None;
}

bool NoJournalBeside(os::System& system, const std::wstring& target) {
    // Every read and unchanged put asks: the name is built in a buffer that the thread keeps
    // (one of this call when the thread has none).
    static os::ThreadOwned<std::wstring> names;
    std::wstring* kept = names.Get();
    std::wstring own;
    std::wstring& path = kept ? *kept : own;
    JournalPathOf(target, path);
    os::FileStatus status;
    return system.Status(path, os::StatusDetail::Quick, status) == os::IoError::None &&
           !status.exists;
}

} // namespace ini
} // namespace TarvoSDK
