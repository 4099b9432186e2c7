// One library in a process of its own, for what cannot be measured beside the others:
//
//   bench_peers_probe --write KEYS utf8|utf16le PATH   writes a benchmark file
//   bench_peers_probe --write-bytes BYTES utf8|utf16le PATH
//                                                      writes one of about BYTES bytes and
//                                                      prints how many keys it has
//   bench_peers_probe --list                           names the libraries built in
//   bench_peers_probe --save LIBRARY PATH              opens PATH, changes one key and saves
//                                                      (run under a system-call tracer to see
//                                                      how each library writes)
//   bench_peers_probe LIBRARY WARMUP PATH              peak memory of LIBRARY holding PATH
//
// Memory is measured in a process of its own so that no other library's memory, and nothing
// freed earlier, is counted. The measurement first opens WARMUP (a small file) with the library and
// closes it again, so that the library's own start (its globals, first allocations) is not counted
// as the file's. It then samples the process's memory, opens PATH and reads one key, keeping the
// open object as a host does, and samples again. It prints one JSON line with the file's size and
// the differences: the peak resident set above the resident set before the load (what the load
// needed at its highest; an upper bound that can overstate by "slack", how far the peak
// already stood above the resident set before), the resident set kept afterwards, and the
// heap in use (POSIX, counted without the C library's per-thread caches of freed blocks) or
// private commit (Windows) kept afterwards. On Linux the peak is first
// lowered to the resident set of that moment, so that no earlier peak hides the load's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/peers/Memory.h"
#include "bench/peers/Model.h"
#include "bench/peers/Peer.h"

using namespace tarvo_peers;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: bench_peers_probe --write KEYS utf8|utf16le PATH\n"
                         "       bench_peers_probe --write-bytes BYTES utf8|utf16le PATH\n"
                         "       bench_peers_probe --list\n"
                         "       bench_peers_probe --save LIBRARY PATH\n"
                         "       bench_peers_probe LIBRARY WARMUP PATH\n");
    return 2;
}

long long Delta(std::uint64_t after, std::uint64_t before) {
    return static_cast<long long>(after) - static_cast<long long>(before);
}

std::unique_ptr<Peer> Find(const char* library) {
    for (auto& candidate : MakePeers())
        if (std::strcmp(candidate->Name(), library) == 0)
            return std::move(candidate);
    return nullptr;
}

// Section0/Key0..Key9 of every benchmark file: a small model names them all.
const Model& SmallModel() {
    static const Model names(10);
    return names;
}

int Save(const char* library, const std::string& path) {
    std::unique_ptr<Peer> peer = Find(library);
    if (!peer)
        return Usage();
    peer->Prepare(SmallModel(), path);
    if (!peer->Open())
        return 1;
    const bool saved = peer->Put(0, "changed");
    peer->Close();
    return saved ? 0 : 1;
}

int Measure(const char* library, const std::string& warmup, const std::string& path) {
    std::unique_ptr<Peer> peer = Find(library);
    if (!peer)
        return Usage();
    const Model& names = SmallModel();
    const int key = 0;
    peer->Prepare(names, warmup);
    if (!peer->Open() || peer->Text(key) != names.Key(key).value) {
        std::printf("{\"library\": \"%s\", \"error\": \"cannot read the warm-up file\"}\n",
                    library);
        return 1;
    }
    peer->Close();
    peer->Prepare(names, path);

    ResetPeakMemory();
    const MemorySample before = SampleMemory();
    const bool opened = peer->Open() && peer->ReadText(key) > 0;
    const MemorySample after = SampleMemory();
    const bool right = opened && peer->Text(key) == names.Key(key).value;

    std::error_code error;
    const auto bytes = std::filesystem::file_size(std::filesystem::u8path(path), error);
    if (!right) {
        std::printf("{\"library\": \"%s\", \"file_bytes\": %llu, \"error\": \"cannot read the "
                    "file\"}\n",
                    library, static_cast<unsigned long long>(bytes));
        return 1;
    }
    std::printf("{\"library\": \"%s\", \"file_bytes\": %llu, \"peak_resident\": %lld, "
                "\"slack\": %lld, \"kept_resident\": %lld, \"kept_private\": %lld}\n",
                library, static_cast<unsigned long long>(bytes),
                Delta(after.peakResident, before.resident),
                Delta(before.peakResident, before.resident), Delta(after.resident, before.resident),
                Delta(after.privateBytes, before.privateBytes));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 &&
        (std::strcmp(argv[1], "--write") == 0 || std::strcmp(argv[1], "--write-bytes") == 0)) {
        const Encoding encoding =
            std::strcmp(argv[3], "utf16le") == 0 ? Encoding::Utf16le : Encoding::Utf8;
        const long long count = std::strtoll(argv[2], nullptr, 10);
        const int keys = std::strcmp(argv[1], "--write") == 0
                             ? static_cast<int>(count)
                             : KeysForBytes(encoding, static_cast<std::size_t>(count));
        const Model model(keys);
        WriteAgedFile(argv[4], model.Content(encoding));
        if (std::strcmp(argv[1], "--write-bytes") == 0)
            std::printf("%d\n", keys);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& peer : MakePeers())
            std::printf("%s\n", peer->Name());
        return 0;
    }
    // Full paths: a relative INI name means a file in the default INI folder to our library.
    const auto full = [](const char* path) {
        return std::filesystem::absolute(std::filesystem::u8path(path)).u8string();
    };
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0)
        return Save(argv[2], full(argv[3]));
    if (argc == 4) {
        ExactHeapCount(argv);
        return Measure(argv[1], full(argv[2]), full(argv[3]));
    }
    return Usage();
}
