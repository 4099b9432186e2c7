// The system's own profile functions (Windows build), called as a program written against
// them would: GetPrivateProfileIntW for integers and booleans, text read into a buffer and
// converted for the rest. They read the file on demand and keep no object of their own.
#include <cwchar>
#include <memory>
#include <vector>

#include "bench/peers/Peer.h"
#include "os/win32/WindowsSupport.h"
#include "rules/Utf.h"

namespace tarvo_peers {
namespace {

constexpr DWORD kValueBuffer = 512;

class SystemProfile : public Peer {
public:
    const char* Name() const override { return "system"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        traits.revalidates = true;
        traits.save = "WritePrivateProfileStringW and the flush call: the whole file written "
                      "again";
        traits.listing = "GetPrivateProfileSectionNamesW, GetPrivateProfileStringW with no key";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        model_ = &model;
        path_ = TarvoSDK::text::Utf8ToWide(path);
        names_ = WideNames(model);
    }

    bool Open() override { return ::GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }
    void Close() override {}

    std::string Text(int key) override {
        read(key);
        return TarvoSDK::text::WideToUtf8(buffer_);
    }

    std::size_t ReadText(int key) override { return read(key); }

    std::int64_t ReadTyped(int key) override {
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(read(key));
        case ValueType::Int:
            return static_cast<int>(
                ::GetPrivateProfileIntW(section(key), name(key), 0, path_.c_str()));
        case ValueType::Bool:
            return ::GetPrivateProfileIntW(section(key), name(key), 0, path_.c_str()) != 0 ? 1 : 0;
        case ValueType::Unsigned:
            read(key);
            return static_cast<std::int64_t>(std::wcstoul(buffer_, nullptr, 10));
        case ValueType::Float:
            read(key);
            return CheckOfFloat(std::wcstod(buffer_, nullptr));
        case ValueType::IntList:
            read(key);
            return SumOfIntegerList(buffer_);
        }
        return 0;
    }

    bool Put(int key, const char* value) override {
        const std::wstring wide = TarvoSDK::text::Utf8ToWide(value);
        if (!::WritePrivateProfileStringW(section(key), name(key), wide.c_str(), path_.c_str()))
            return false;
        // The flush; documented to return FALSE.
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path_.c_str());
        return true;
    }

    bool PutMany(const char* group, const std::vector<std::string>& keys,
                 const char* value) override {
        const std::wstring wideGroup = TarvoSDK::text::Utf8ToWide(group);
        const std::wstring wide = TarvoSDK::text::Utf8ToWide(value);
        for (const std::string& key : keys) {
            if (!::WritePrivateProfileStringW(wideGroup.c_str(),
                                              TarvoSDK::text::Utf8ToWide(key).c_str(), wide.c_str(),
                                              path_.c_str()))
                return false;
        }
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path_.c_str());
        return true;
    }

    std::int64_t ListAll() override {
        std::vector<wchar_t> sections = readList(nullptr);
        std::int64_t count = 0;
        for (const wchar_t* s = sections.data(); *s; s += std::wcslen(s) + 1) {
            ++count;
            const std::vector<wchar_t> keys = readList(s);
            for (const wchar_t* k = keys.data(); *k; k += std::wcslen(k) + 1)
                ++count;
        }
        return count;
    }

private:
    const wchar_t* section(int key) const { return names_.Section(model_->Key(key).section); }
    const wchar_t* name(int key) const { return names_.Key(key); }

    std::size_t read(int key) {
        return ::GetPrivateProfileStringW(section(key), name(key), L"", buffer_, kValueBuffer,
                                          path_.c_str());
    }

    // A name list (sections, or the keys of `section`), grown until it fits.
    std::vector<wchar_t> readList(const wchar_t* section) {
        std::vector<wchar_t> list(4096);
        for (;;) {
            const DWORD size = static_cast<DWORD>(list.size());
            const DWORD count =
                section ? ::GetPrivateProfileStringW(section, nullptr, L"", list.data(), size,
                                                     path_.c_str())
                        : ::GetPrivateProfileSectionNamesW(list.data(), size, path_.c_str());
            if (count + 2 < size)
                return list;
            list.assign(list.size() * 4, L'\0');
        }
    }

    const Model* model_ = nullptr;
    std::wstring path_;
    WideNames names_;
    wchar_t buffer_[kValueBuffer] = {};
};

} // namespace

std::unique_ptr<Peer> MakeSystemProfile() {
    return std::make_unique<SystemProfile>();
}

} // namespace tarvo_peers
