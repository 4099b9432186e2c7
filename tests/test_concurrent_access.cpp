// Readers and writers of the same files on many threads of one process, as a host and its
// plug-ins use the library: readers always see whole values and well-formed lists, never an
// older value after a newer one, and every write is there at the end. Run under
// ThreadSanitizer as well (the linux-tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/ConfigManager.h"
#include "tests/support/IniFiles.h"

using namespace tarvo_test;

namespace {

constexpr int kWriters = 4;
constexpr int kKeysPerWriter = 4;
constexpr int kReaders = 4;

std::wstring KeyName(int writer, int key) {
    return L"k" + std::to_wstring(writer) + L"-" + std::to_wstring(key);
}

// "SEQ:" and padding of a length that changes with SEQ, so that every write moves the bytes
// after it.
std::wstring ValueText(int sequence) {
    return std::to_wstring(sequence) + L":" +
           std::wstring(static_cast<std::size_t>(sequence % 13), L'x');
}

// The sequence number of a value, or -1 when the value is not one that a writer wrote.
int SequenceOf(const std::wstring& value) {
    const std::size_t colon = value.find(L':');
    if (colon == std::wstring::npos || colon == 0 || colon > 6 ||
        value.find_first_not_of(L"0123456789") != colon)
        return -1;
    const int sequence = std::stoi(value.substr(0, colon));
    return value == ValueText(sequence) ? sequence : -1;
}

} // namespace

TEST(ConcurrentAccess, ReadersSeeWholeValuesWhileWritersWrite) {
    constexpr int kWrites = 150;
    IniFile ini;
    IniFile other(L"other.ini");
    std::string initial = "; shared by threads\n[s]\n";
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeysPerWriter; ++k)
            initial += Narrow(KeyName(w, k)) + "=" + Narrow(ValueText(0)) + "\n";
    }
    ini.Set(initial);
    other.Set("[o]\nstill=here\n");

    std::atomic<bool> writing{true};
    std::atomic<int> writeFailures{0};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 1; i <= kWrites; ++i) {
                const std::wstring key = KeyName(w, i % kKeysPerWriter);
                if (Put(ini.path(), L"s", key.c_str(), ValueText(i).c_str()) != 1)
                    ++writeFailures;
                // A key that comes and goes changes the lines around the others.
                const std::wstring extra = L"extra" + std::to_wstring(w);
                if (Put(ini.path(), L"t", extra.c_str(), i % 2 ? L"1" : nullptr) != 1)
                    ++writeFailures;
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            std::vector<int> last(static_cast<std::size_t>(kWriters) * kKeysPerWriter, 0);
            while (writing.load()) {
                for (int w = 0; w < kWriters; ++w) {
                    for (int k = 0; k < kKeysPerWriter; ++k) {
                        const std::wstring key = KeyName(w, k);
                        // Fixed buffers and growing buffers, by turns.
                        std::wstring value;
                        if ((r + k) % 2) {
                            value = Value(ini.path(), L"s", key.c_str());
                        } else {
                            TarvoSDK::Array<wchar_t> buffer(8);
                            const auto n = TarvoSDK::Util::GetPrivateProfileStringW(
                                L"s", key.c_str(), L"", buffer, ini.c_str());
                            value.assign(buffer.Data(), n);
                        }
                        const int sequence = SequenceOf(value);
                        int& seen = last[static_cast<std::size_t>(w) * kKeysPerWriter + k];
                        if (sequence < seen)
                            ++badReads;
                        else
                            seen = sequence;
                    }
                }
                const std::wstring sections = Names(ini.path(), nullptr);
                if (sections != L"s|" && sections != L"s|t|")
                    ++badReads;
                if (Value(other.path(), L"o", L"still") != L"here")
                    ++badReads;
            }
        });
    }
    for (int w = 0; w < kWriters; ++w)
        threads[static_cast<std::size_t>(w)].join();
    writing = false;
    for (std::size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(writeFailures.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    // The last value of every key is there, and the first line was never touched.
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
            int lastWrite = kWrites;
            while (lastWrite % kKeysPerWriter != k)
                --lastWrite;
            EXPECT_EQ(Value(ini.path(), L"s", KeyName(w, k).c_str()), ValueText(lastWrite));
        }
    }
    EXPECT_EQ(ini.Bytes().compare(0, 20, "; shared by threads\n"), 0);
}

TEST(ConcurrentAccess, ManagersOnSeparateThreads) {
    // Different managers may be used on different threads at once, on one file.
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    // No per-user folder is made for the managers' default INI file.
    ScopedEnv profiles(L"TARVOUTIL_PROFILE_DIRS", L"0");
    IniFile ini;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ConfigManager manager(L"Zevr", L"Tarvo", 0);
            if (manager.setIniFile(ini.c_str()) != 1)
                ++failures;
            const std::wstring section = L"thread" + std::to_wstring(t);
            manager.setSection(section.c_str());
            for (int i = 0; i < kRounds; ++i) {
                int read = -1;
                if (manager.putInt(L"count", i) != 1 || manager.getInt(L"count", &read) == 0 ||
                    read != i)
                    ++failures;
                const float list[2] = {static_cast<float>(i), 0.5f};
                if (manager.putFloatArray(L"list", 2, list) != 1)
                    ++failures;
                if (manager.sectionExists(section.c_str()) != 1)
                    ++failures;
                TarvoSDK::Array<WStr> names;
                manager.getAllSectionNames(names);
                bool listed = false;
                for (TarvoSDK::ArrayLength n = 0; n < names.LengthUsed(); ++n)
                    listed = listed || section == names.Data()[n].data();
                if (!listed)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        const std::wstring section = L"thread" + std::to_wstring(t);
        EXPECT_EQ(Value(ini.path(), section.c_str(), L"count"), std::to_wstring(kRounds - 1));
        EXPECT_EQ(Value(ini.path(), section.c_str(), L"list"),
                  std::to_wstring(kRounds - 1) + L".000000 0.500000");
    }
}
