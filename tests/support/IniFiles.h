// Helpers of the INI engine tests: a file in a temporary folder, and reads that return what
// the engine put in the caller's buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarvoutil/Array.h"
#include "tarvoutil/Profile.h"
#include "tests/support/TestSupport.h"

namespace tarvo_test {

// A file of a temporary folder (not created until bytes are given).
class IniFile {
public:
    explicit IniFile(std::wstring_view name = L"test.ini") : path_(dir_.file(name)) {}
    IniFile(std::string_view bytes, std::wstring_view name) : IniFile(name) { Set(bytes); }

    const std::wstring& path() const { return path_; }
    const wchar_t* c_str() const { return path_.c_str(); }
    const TempDir& dir() const { return dir_; }
    void Set(std::string_view bytes) const { WriteBytes(fs::path(path_), bytes); }
    std::string Bytes() const { return ReadBytes(fs::path(path_)); }
    bool Exists() const { return fs::exists(fs::path(path_)); }

private:
    TempDir dir_;
    std::wstring path_;
};

// A fixed-buffer read into a buffer of `size` cells, surrounded by sentinels: the count and
// the cells the engine wrote (up to the first sentinel left).
struct FixedRead {
    TarvoSDK::ULong count = 0;
    std::wstring cells;       // every cell of the buffer, as left by the engine
    bool guardsIntact = true; // nothing was written outside the buffer
};

inline FixedRead ReadFixed(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                           TarvoSDK::ULong size, const std::wstring& file) {
    constexpr wchar_t kSentinel = L'\x7F';
    std::vector<wchar_t> storage(static_cast<std::size_t>(size) + 2, kSentinel);
    FixedRead read;
    read.count = TarvoSDK::Util::GetPrivateProfileStringW(section, key, defaultValue,
                                                          storage.data() + 1, size, file.c_str());
    read.cells.assign(storage.data() + 1, size);
    read.guardsIntact = storage.front() == kSentinel && storage.back() == kSentinel;
    return read;
}

// The value of a key, read into a buffer of 4096 cells.
inline std::wstring Value(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                          const wchar_t* defaultValue = L"") {
    std::vector<wchar_t> buffer(4096, L'\x7F');
    const TarvoSDK::ULong n = TarvoSDK::Util::GetPrivateProfileStringW(
        section, key, defaultValue, buffer.data(), static_cast<TarvoSDK::ULong>(buffer.size()),
        file.c_str());
    return std::wstring(buffer.data(), n);
}

// A name list as "a|b|" (each name followed by '|').
inline std::wstring ListText(const wchar_t* list, std::size_t count) {
    std::wstring text(list, count);
    for (wchar_t& c : text) {
        if (c == L'\0')
            c = L'|';
    }
    return text;
}

// The key names of a section (null: the section names), through a character buffer.
inline std::wstring Names(const std::wstring& file, const wchar_t* section) {
    TarvoSDK::Array<wchar_t> buffer(8);
    const TarvoSDK::ULong n =
        section
            ? TarvoSDK::Util::GetPrivateProfileStringW(section, nullptr, L"", buffer, file.c_str())
            : TarvoSDK::Util::GetPrivateProfileSectionNamesW(buffer, file.c_str());
    return ListText(buffer.Data(), n);
}

inline int Put(const std::wstring& file, const wchar_t* section, const wchar_t* key,
               const wchar_t* value) {
    return TarvoSDK::Util::WritePrivateProfileStringW(section, key, value, file.c_str());
}

} // namespace tarvo_test
