// Our ConfigManager beside the libraries a user would pick instead, on the same files and the
// same workloads:
//   open_read    a fresh object opens the file and reads one key (a host's cold start; every
//                library's cache of the file is made stale first, ours through its test hook)
//   typed_2000   2,000 reads through the getter of each key's type (the others keep their
//                parsed copy; ours checks the file at every call)
//   put_persist  one key changed and written to disk with the library's own save
//   list_all     every section name and every key name of each section
// on files of 10, 1,000 and 50,000 keys in UTF-8 and UTF-16LE. Results are checked before any
// timing; a library that cannot read a file reports why instead of a time.
//
// `bench_peers --describe` prints what each built-in library offers, as JSON.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peers/Model.h"
#include "bench/peers/Peer.h"

namespace fs = std::filesystem;
using namespace tarvo_peers;

namespace {

constexpr int kSizes[] = {10, 1000, 50000};
constexpr Encoding kEncodings[] = {Encoding::Utf8, Encoding::Utf16le};

// A folder of benchmark files, removed at exit.
class Workspace {
public:
    Workspace() {
        std::random_device device;
        folder_ = fs::temp_directory_path() / ("tarvo-peers-" + std::to_string(device()));
        fs::create_directories(folder_);
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string File(const std::string& name) const { return (folder_ / name).u8string(); }

private:
    fs::path folder_;
};

struct Case {
    const Model* model;
    Encoding encoding;
    std::string file;
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Opens the file and checks what the library reads against the model; empty when all is
// right, else what went wrong.
std::string Check(Peer& peer, const Case& c) {
    const Model& model = *c.model;
    if (!peer.Open())
        return "unreadable: the library could not open the file";
    std::string problem;
    const int key = model.MiddleTextKey();
    std::int64_t sum = 0;
    for (const int k : model.TypedReads())
        sum += peer.ReadTyped(k);
    const std::int64_t names = peer.ListAll();
    if (peer.Text(key) != model.Key(key).value)
        problem = "unreadable: a text read back wrong";
    else if (sum != model.TypedReadsCheck())
        problem = "unreadable: typed reads gave checksum " + std::to_string(sum) + ", expected " +
                  std::to_string(model.TypedReadsCheck());
    else if (names != model.SectionCount() + model.KeyCount())
        problem = "wrong listing: " + std::to_string(names) + " names, expected " +
                  std::to_string(model.SectionCount() + model.KeyCount());
    peer.Close();
    return problem;
}

// Registers one benchmark; when `problem` is set it reports that instead of running.
template <typename Body>
void Register(const std::string& name, const std::string& problem, Body body) {
    auto* registered = benchmark::RegisterBenchmark(
        name.c_str(), [problem, body](benchmark::State& state) {
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
            body(state);
        });
    registered->UseRealTime()->Unit(benchmark::kMicrosecond);
}

struct Suite {
    Workspace workspace;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::unique_ptr<Peer>> writers; // one more of each, on its own file
    std::vector<Case> cases;
};

void RegisterAll(Suite& suite) {
    for (const int keys : kSizes)
        suite.models.push_back(std::make_unique<Model>(keys));
    suite.peers = MakePeers();
    suite.writers = MakePeers();
    for (const auto& model : suite.models) {
        for (const Encoding encoding : kEncodings) {
            const std::string stem =
                std::to_string(model->KeyCount()) + "-" + EncodingName(encoding);
            Case c{model.get(), encoding, suite.workspace.File("read-" + stem + ".ini")};
            WriteAgedFile(c.file, model->Content(encoding));
            suite.cases.push_back(c);
        }
    }

    // Each library's result on each file, checked before anything is timed.
    std::vector<std::vector<std::string>> problems(suite.cases.size());
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        for (const auto& peer : suite.peers) {
            peer->Prepare(*suite.cases[i].model, suite.cases[i].file);
            problems[i].push_back(Check(*peer, suite.cases[i]));
        }
    }

    auto name = [](const char* workload, const Peer& peer, const Case& c) {
        return std::string(workload) + "/" + peer.Name() + "/" +
               std::to_string(c.model->KeyCount()) + "/" + EncodingName(c.encoding);
    };

    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case c = suite.cases[i];
        for (std::size_t p = 0; p < suite.peers.size(); ++p) {
            Peer* peer = suite.peers[p].get();
            Register(name("open_read", *peer, c), problems[i][p], [peer, c](benchmark::State& state) {
                const int key = c.model->MiddleTextKey();
                peer->Prepare(*c.model, c.file);
                for (auto _ : state) {
                    state.PauseTiming();
                    peer->Close();
                    TouchIntoPast(c.file);
                    state.ResumeTiming();
                    if (!peer->Open()) {
                        state.SkipWithError("open failed");
                        break;
                    }
                    benchmark::DoNotOptimize(peer->ReadText(key));
                }
                peer->Close();
            });
        }
    }
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case c = suite.cases[i];
        for (std::size_t p = 0; p < suite.peers.size(); ++p) {
            Peer* peer = suite.peers[p].get();
            Register(name("typed_2000", *peer, c), problems[i][p], [peer, c](benchmark::State& state) {
                peer->Prepare(*c.model, c.file);
                peer->Open();
                const std::vector<int>& reads = c.model->TypedReads();
                for (auto _ : state) {
                    std::int64_t sum = 0;
                    for (const int key : reads)
                        sum += peer->ReadTyped(key);
                    if (sum != c.model->TypedReadsCheck()) {
                        state.SkipWithError("a typed read gave a wrong value");
                        break;
                    }
                }
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                                        static_cast<std::int64_t>(reads.size()));
                peer->Close();
            });
        }
    }
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case c = suite.cases[i];
        for (std::size_t p = 0; p < suite.writers.size(); ++p) {
            Peer* peer = suite.writers[p].get();
            std::string problem = problems[i][p];
            if (problem.empty() && peer->Traits().save.empty())
                problem = "unsupported: the library does not write files";
            const std::string file = suite.workspace.File(
                std::string("put-") + peer->Name() + "-" + std::to_string(c.model->KeyCount()) +
                "-" + EncodingName(c.encoding) + ".ini");
            Register(name("put_persist", *peer, c), problem, [peer, c, file](benchmark::State& state) {
                WriteAgedFile(file, c.model->Content(c.encoding));
                peer->Prepare(*c.model, file);
                peer->Open();
                const int key = c.model->MiddleTextKey();
                bool flip = false;
                for (auto _ : state) {
                    flip = !flip;
                    if (!peer->Put(key, flip ? "alpha" : "beta")) {
                        state.SkipWithError("the save failed");
                        break;
                    }
                }
                peer->Close();
            });
        }
    }
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case c = suite.cases[i];
        for (std::size_t p = 0; p < suite.peers.size(); ++p) {
            Peer* peer = suite.peers[p].get();
            Register(name("list_all", *peer, c), problems[i][p], [peer, c](benchmark::State& state) {
                peer->Prepare(*c.model, c.file);
                peer->Open();
                const std::int64_t expected = c.model->SectionCount() + c.model->KeyCount();
                for (auto _ : state) {
                    if (peer->ListAll() != expected) {
                        state.SkipWithError("the listing is incomplete");
                        break;
                    }
                }
                peer->Close();
            });
        }
    }
}

int Describe() {
    std::string out = "{\n";
    const auto peers = MakePeers();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const PeerTraits traits = peers[i]->Traits();
        out += "  " + JsonText(peers[i]->Name()) + ": {\"revalidates\": " +
               (traits.revalidates ? "true" : "false") + ", \"save\": " + JsonText(traits.save) +
               ", \"listing\": " + JsonText(traits.listing) + "}" +
               (i + 1 < peers.size() ? ",\n" : "\n");
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--describe") == 0)
        return Describe();
    Suite suite;
    RegisterAll(suite);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
