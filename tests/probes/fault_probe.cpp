// A child process for the fault tests (tests/test_faults.cpp). The first argument names the
// job:
//
//   read FILE SECTION KEY [USER]         prints the count and the value of one read, as
//                                        "COUNT:VALUE", after becoming USER (POSIX, as root)
//   write FILE SECTION KEY VALUE [USER]  prints the result of one write ("-" as VALUE: delete)
//   disk-full FOLDER                     on a tiny file system of its own mounted at FOLDER:
//                                        writes fail with the old file whole while the disk
//                                        or its table of files is full, and work again after;
//                                        prints one line per check that failed
//
// The exit code is 0 on success, 1 when a check failed, 2 for bad arguments, 3 when USER could
// not be taken, and 77 when the file system cannot be mounted here.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvoutil/Profile.h"
#include "tests/support/Platform.h"

namespace {

namespace fs = std::filesystem;
using TarvoSDK::text::WideToUtf8;

bool becomeUser(const std::vector<std::wstring>& args, std::size_t at) {
    return args.size() <= at ||
           tarvo_test::platform::BecomeUser(static_cast<std::uint32_t>(std::stoul(args[at])));
}

std::wstring value(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                   TarvoSDK::ULong* count = nullptr) {
    wchar_t buffer[4096];
    const TarvoSDK::ULong n = TarvoSDK::Util::GetPrivateProfileStringW(section, key, L"(default)",
                                                                       buffer, 4096, file.c_str());
    if (count)
        *count = n;
    return std::wstring(buffer, n);
}

int put(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* text) {
    return TarvoSDK::Util::WritePrivateProfileStringW(section, key, text, file.c_str());
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool temporaryFilesIn(const fs::path& folder) {
    const fs::directory_iterator entries(folder);
    return std::any_of(fs::begin(entries), fs::end(entries), [](const fs::directory_entry& entry) {
        return entry.path().filename().string().find(".tmp-") != std::string::npos;
    });
}

// Fills the file system of `folder` with one file until the disk is full.
bool fill(const fs::path& file) {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out)
        return false;
    const std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size() &&
           std::fflush(out) == 0) {
    }
    std::fclose(out);
    return true;
}

int failures = 0;

void expect(bool condition, const char* what) {
    if (!condition) {
        std::printf("failed: %s\n", what);
        ++failures;
    }
}

int diskFull(const fs::path& folder) {
    // Room for 16 KiB of data and for five entries (the root folder and the file's lock file
    // count as one each).
    if (!tarvo_test::platform::MountPrivateTmpfs(folder.string(), "size=16k,nr_inodes=5,mode=0700"))
        return 77;
    const std::wstring file = (folder / "test.ini").wstring();
    expect(put(file, L"s", L"k", L"old") == 1, "first write");
    expect(put(file, L"s", L"other", L"kept") == 1, "second write");
    const std::string before = bytesOf(file);

    // No space for data: the temporary file is created, its content cannot be written.
    const fs::path filler = folder / "filler";
    expect(fill(filler), "filling the disk");
    expect(put(file, L"s", L"k", std::wstring(6000, L'n').c_str()) == 0, "write to a full disk");
    expect(put(file, L"t", L"new", L"v") == 0, "new section on a full disk");
    expect(put(file, L"s", L"other", nullptr) == 0, "delete on a full disk");
    expect(bytesOf(file) == before, "old file whole after a full disk");
    expect(value(file, L"s", L"k") == L"old", "old value read after a full disk");
    expect(!temporaryFilesIn(folder), "no temporary file left on a full disk");

    // No entry left for the temporary file: the root folder, the lock file, the file, the
    // filler and one more file take all five.
    fs::resize_file(filler, 0);
    std::ofstream(folder / "last-entry") << "x";
    expect(put(file, L"s", L"k", L"new") == 0, "write without a free entry");
    expect(bytesOf(file) == before, "old file whole without a free entry");
    expect(value(file, L"s", L"other") == L"kept", "old value read without a free entry");

    // With room again, the same write works.
    fs::remove(folder / "last-entry");
    expect(put(file, L"s", L"k", L"new") == 1, "write after room was made");
    expect(value(file, L"s", L"k") == L"new", "new value read after room was made");
    expect(value(file, L"s", L"other") == L"kept", "other value kept after room was made");
    return failures == 0 ? 0 : 1;
}

} // namespace

// An exception ends the probe with an abnormal status, which the test reports as a failure.
int main() { // NOLINT(bugprone-exception-escape)
    auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() < 2)
        return 2;
    const std::vector<std::wstring> args(arguments->begin() + 1, arguments->end());
    const std::wstring& job = args[0];
    if (job == L"read" && args.size() >= 4) {
        if (!becomeUser(args, 4))
            return 3;
        TarvoSDK::ULong count = 0;
        const std::wstring text = value(args[1], args[2].c_str(), args[3].c_str(), &count);
        std::printf("%lu:%s\n", static_cast<unsigned long>(count), WideToUtf8(text).c_str());
        return 0;
    }
    if (job == L"write" && args.size() >= 5) {
        if (!becomeUser(args, 5))
            return 3;
        const wchar_t* text = args[4] == L"-" ? nullptr : args[4].c_str();
        std::printf("%d\n", put(args[1], args[2].c_str(), args[3].c_str(), text));
        return 0;
    }
    if (job == L"disk-full" && args.size() == 2)
        return diskFull(fs::path(args[1]));
    return 2;
}
