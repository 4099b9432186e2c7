// The processes of the soak test (scripts/soak.sh), not part of the normal test run. The
// first argument names the job:
//
//   writer FILE LOG SLOT THREADS KEYS   THREADS threads, each owning KEYS keys of section
//                                       "soak" named wSLOT-tT-kK, write them with rising
//                                       sequence numbers until killed, starting from what the
//                                       file holds; every write that returned success is
//                                       appended to LOG as "KEY SEQUENCE" after it returned.
//                                       Each thread also adds and deletes a key of section
//                                       "churn", so that the lines of the file keep moving.
//   reader FILE THREADS SECONDS         THREADS threads read every key for SECONDS seconds:
//                                       each value must be one that a writer writes, and no
//                                       key may go back to an older value; prints
//                                       "reads N bad M" and fails when M > 0
//   verify FILE LOG...                  every acknowledged write of the logs is in the file
//                                       (its key holds that sequence number or a later one),
//                                       and every line of the file is one that the writers
//                                       make; prints the figures and fails otherwise
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/System.h"
#include "rules/Utf.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Profile.h"

namespace {

using TarvoSDK::text::Utf8ToWide;
using TarvoSDK::text::WideToUtf8;
using TarvoSDK::Util::GetPrivateProfileStringW;
using TarvoSDK::Util::WritePrivateProfileStringW;

const wchar_t kSection[] = L"soak";
const wchar_t kChurn[] = L"churn";

std::wstring keyName(const std::wstring& slot, int thread, int key) {
    return L"w" + slot + L"-t" + std::to_wstring(thread) + L"-k" + std::to_wstring(key);
}

// "SEQUENCE:" and a padding whose length changes with the number, so that every write moves
// the bytes after it.
std::wstring valueText(long long sequence) {
    return std::to_wstring(sequence) + L":" +
           std::wstring(static_cast<std::size_t>(sequence % 17), L'p');
}

// The sequence number of a value that a writer wrote, 0 for an absent key, -1 for anything else.
long long sequenceOf(const std::wstring& value) {
    if (value.empty())
        return 0;
    const std::size_t colon = value.find(L':');
    if (colon == std::wstring::npos || colon == 0 || colon > 18 ||
        value.find_first_not_of(L"0123456789") != colon)
        return -1;
    const long long sequence = std::stoll(value.substr(0, colon));
    return value == valueText(sequence) ? sequence : -1;
}

std::wstring read(const std::wstring& file, const std::wstring& key) {
    TarvoSDK::Array<wchar_t> buffer(8);
    const TarvoSDK::ULong n =
        GetPrivateProfileStringW(kSection, key.c_str(), L"", buffer, file.c_str());
    return std::wstring(buffer.Data(), n);
}

int writer(const std::wstring& file, const std::wstring& log, const std::wstring& slot, int threads,
           int keys) {
    std::FILE* out = std::fopen(WideToUtf8(log).c_str(), "a");
    if (!out)
        return 2;
    std::mutex logLock;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Continue from what the file holds: a write of the last life may have landed
            // without being logged.
            std::vector<long long> next;
            for (int k = 0; k < keys; ++k) {
                const long long now = sequenceOf(read(file, keyName(slot, t, k)));
                next.push_back((now > 0 ? now : 0) + 1);
            }
            const std::wstring churn = L"w" + slot + L"-t" + std::to_wstring(t);
            for (long long round = 0;; ++round) {
                const int k = static_cast<int>(round % keys);
                const std::wstring key = keyName(slot, t, k);
                const long long sequence = next[static_cast<std::size_t>(k)]++;
                if (WritePrivateProfileStringW(kSection, key.c_str(), valueText(sequence).c_str(),
                                               file.c_str()) == 1) {
                    const std::lock_guard<std::mutex> guard(logLock);
                    std::fprintf(out, "%s %lld\n", WideToUtf8(key).c_str(), sequence);
                    std::fflush(out);
                }
                WritePrivateProfileStringW(kChurn, churn.c_str(), round % 2 ? L"here" : nullptr,
                                           file.c_str());
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    return 0;
}

int reader(const std::wstring& file, int threads, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::atomic<long long> reads{0};
    std::atomic<long long> bad{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::map<std::wstring, long long> seen;
            while (std::chrono::steady_clock::now() < deadline) {
                TarvoSDK::Array<wchar_t> list(8);
                const TarvoSDK::ULong n =
                    GetPrivateProfileStringW(kSection, nullptr, L"", list, file.c_str());
                std::vector<std::wstring> keys;
                for (std::size_t at = 0; at < n;) {
                    keys.emplace_back(list.Data() + at);
                    at += keys.back().size() + 1;
                }
                for (const std::wstring& key : keys) {
                    wchar_t buffer[64];
                    const TarvoSDK::ULong length = GetPrivateProfileStringW(
                        kSection, key.c_str(), L"", buffer, 64, file.c_str());
                    const long long sequence = sequenceOf(std::wstring(buffer, length));
                    ++reads;
                    long long& last = seen[key];
                    if (sequence <= 0 || sequence < last)
                        ++bad;
                    else
                        last = sequence;
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    std::printf("reads %lld bad %lld\n", reads.load(), bad.load());
    return bad.load() == 0 ? 0 : 1;
}

int verify(const std::wstring& file, const std::vector<std::wstring>& logs) {
    // The highest acknowledged sequence number of every key, and every acknowledgement.
    std::map<std::string, long long> highest;
    std::vector<std::pair<std::string, long long>> acknowledged;
    for (const std::wstring& log : logs) {
        std::ifstream in(WideToUtf8(log));
        std::string key;
        long long sequence = 0;
        while (in >> key >> sequence) {
            acknowledged.emplace_back(key, sequence);
            long long& top = highest[key];
            if (sequence > top)
                top = sequence;
        }
    }
    std::map<std::string, long long> finalSequence;
    long long badValues = 0;
    for (const auto& [key, top] : highest) {
        (void)top;
        const long long sequence = sequenceOf(read(file, Utf8ToWide(key)));
        if (sequence <= 0)
            ++badValues;
        finalSequence[key] = sequence;
    }
    long long found = 0;
    for (const auto& [key, sequence] : acknowledged)
        found += finalSequence[key] >= sequence ? 1 : 0;

    // Every line is the comment, a header, a key of the soak or a key of the churn.
    std::ifstream bytes(WideToUtf8(file), std::ios::binary);
    std::string line;
    long long lines = 0;
    long long badLines = 0;
    bool first = true;
    while (std::getline(bytes, line)) {
        ++lines;
        const std::wstring text = Utf8ToWide(line);
        const std::size_t equals = text.find(L'=');
        bool good = false;
        if (first)
            good = text == L"; soak test file: this line must stay";
        else if (text == L"[soak]" || text == L"[churn]")
            good = true;
        else if (equals != std::wstring::npos && text.rfind(L'w', 0) == 0)
            good = sequenceOf(text.substr(equals + 1)) > 0 || text.substr(equals + 1) == L"here";
        else
            good = false;
        badLines += good ? 0 : 1;
        first = false;
    }
    std::printf(
        "acknowledged %lld found %lld keys %lld lines %lld bad-values %lld bad-lines %lld\n",
        static_cast<long long>(acknowledged.size()), found, static_cast<long long>(highest.size()),
        lines, badValues, badLines);
    return found == static_cast<long long>(acknowledged.size()) && badValues == 0 &&
                   badLines == 0 && !acknowledged.empty()
               ? 0
               : 1;
}

} // namespace

int main() {
    auto arguments = TarvoSDK::os::Real().CommandLineArguments();
    if (!arguments || arguments->size() < 2)
        return 2;
    const std::vector<std::wstring> args(arguments->begin() + 1, arguments->end());
    const std::wstring& job = args[0];
    if (job == L"writer" && args.size() == 6)
        return writer(args[1], args[2], args[3], std::stoi(args[4]), std::stoi(args[5]));
    if (job == L"reader" && args.size() == 4)
        return reader(args[1], std::stoi(args[2]), std::stoi(args[3]));
    if (job == L"verify" && args.size() >= 3)
        return verify(args[1], std::vector<std::wstring>(args.begin() + 2, args.end()));
    return 2;
}
