// Prints the DefaultDir table of a fresh process, for tests of the one-time adjustment.
//   probe_defaultdir built     the tables as built, before Instance() is first called
//   probe_defaultdir adjusted  the mode-query counts around two Instance() calls, then the
//                              table through the accessors of the singleton and of a copy
//   probe_defaultdir threads   eight threads call Instance() at once; each prints the CSIDL
//                              column it sees
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rules/Utf.h"
#include "tarvo/DefaultDir.h"
#include "tarvo/DefaultDirTestAccess.h"
#include "tarvoutil/Host.h"
#include "tarvoutil/HostTesting.h"

namespace {

// The casts make each counter match %llu whatever integer type the struct uses.
void printCounts(const char* label) {
    const auto c = TarvoSDK::Util::HostTesting::GetModeQueryCounts();
    std::printf("counts\t%s\t%llu\t%llu\t%llu\n", label,
                static_cast<unsigned long long>(c.profileDirectories),
                static_cast<unsigned long long>(c.roamingProfiles),
                static_cast<unsigned long long>(c.lowIntegrity));
}

// A null key prints as "(null)", because passing null to the conversion or to %s would not be
// valid.
std::string utf8(const wchar_t* text) {
    return text ? TarvoSDK::text::WideToUtf8(text) : std::string("(null)");
}

void printRow(const char* label, int i, const wchar_t* key, int dir, int csid) {
    std::printf("%s\t%d\t%s\t%d\t%d\n", label, i, utf8(key).c_str(), dir, csid);
}

// Reads through the test access class only. A call to Instance() here would run the adjustment and
// spoil the values this mode has to show.
int built() {
    std::printf("size\t%d\n", DefaultDirTestAccess::Size());
    for (int i = 0; i < DefaultDirTestAccess::Size(); ++i)
        printRow("row", i, DefaultDirTestAccess::Key(i), DefaultDirTestAccess::Dir(i),
                 DefaultDirTestAccess::Csid(i));
    return 0;
}

// The order matters: each printCounts() call brackets one step, so a query made by that step shows
// as a difference between two neighbouring lines. Nothing before the "before" line may call
// Instance().
int adjusted() {
    printCounts("before");
    const DefaultDir& first = DefaultDir::Instance();
    printCounts("first");
    const DefaultDir& second = DefaultDir::Instance();
    printCounts("second");
    std::printf("same-object\t%d\n", &first == &second ? 1 : 0);

    // One object is copy-constructed and one is overwritten by assignment, so both paths run
    // before the "copies" counts are taken.
    const DefaultDir copy(first);
    DefaultDir assigned(copy);
    assigned = first;
    printCounts("copies");
    std::printf("num\t%d\n", first.GetNumDirs());
    // Each index gives a row from the singleton, the copy and the assigned object, then a "shared"
    // line. That line compares the key pointers, not their text, so an equal string at another
    // address would print 0.
    for (int i = 0; i < first.GetNumDirs(); ++i) {
        printRow("row", i, first.GetDirIniKey(i), first.GetDefaultDirID(i),
                 first.GetDefaultCSID(i));
        printRow("copy", i, copy.GetDirIniKey(i), copy.GetDefaultDirID(i), copy.GetDefaultCSID(i));
        printRow("assigned", i, assigned.GetDirIniKey(i), assigned.GetDefaultDirID(i),
                 assigned.GetDefaultCSID(i));
        // The accessors read the class tables themselves.
        std::printf("shared\t%d\t%d\n", i,
                    first.GetDirIniKey(i) == DefaultDirTestAccess::Key(i) &&
                            first.GetDefaultCSID(i) == DefaultDirTestAccess::Csid(i)
                        ? 1
                        : 0);
    }
    return 0;
}

int threads() {
    constexpr int kThreads = 8;
    std::mutex mutex;
    std::condition_variable go;
    int waiting = 0;
    std::vector<std::string> seen(kThreads);
    std::vector<const DefaultDir*> objects(kThreads, nullptr);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t) {
        // The slot number t is captured by value because the loop changes it; the rest is captured
        // by reference and outlives the threads, which are joined below.
        pool.emplace_back([&, t] {
            {
                // All threads start together, so that they race for the construction.
                std::unique_lock<std::mutex> lock(mutex);
                // Seven threads wait, which releases the mutex; the eighth raises the count to 8
                // and wakes them. The predicate covers spurious wakeups.
                if (++waiting == kThreads)
                    go.notify_all();
                else
                    go.wait(lock, [&] { return waiting == kThreads; });
            }
            // Called after the lock's scope has ended, since holding the mutex here would make the
            // calls run one after another.
            const DefaultDir& table = DefaultDir::Instance();
            std::string column;
            for (int i = 0; i < table.GetNumDirs(); ++i)
                column += std::to_string(table.GetDefaultCSID(i)) + " ";
            // No lock is needed: both vectors have their full size already and each thread writes
            // only its own element.
            seen[static_cast<std::size_t>(t)] = column;
            objects[static_cast<std::size_t>(t)] = &table;
        });
    }
    // Joining first makes the results visible to this thread, which then prints them in slot order
    // without mixed lines.
    for (auto& thread : pool)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        std::printf("thread\t%d\t%s\n", t, seen[static_cast<std::size_t>(t)].c_str());
    bool sameObject = true;
    for (const DefaultDir* object : objects)
        sameObject = sameObject && object == objects[0];
    std::printf("same-object\t%d\n", sameObject ? 1 : 0);
    printCounts("after");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without an argument the mode is empty, matches no job and ends in the usage message.
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "built") == 0)
        return built();
    if (std::strcmp(mode, "adjusted") == 0)
        return adjusted();
    if (std::strcmp(mode, "threads") == 0)
        return threads();
    std::fprintf(stderr, "usage: probe_defaultdir built|adjusted|threads\n");
    return 2;
}
