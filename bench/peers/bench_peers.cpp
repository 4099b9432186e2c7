// Our ConfigManager beside the libraries a user would pick instead, on the same files and the
// same workloads:
//   open_read    a fresh object opens the file and reads one key (a host's cold start; every
//                library's cache of the file is made stale first, ours through its test hook)
//   typed_2000   2,000 reads through the getter of each key's type (the others keep their
//                parsed copy; ours checks the file at every call)
//   put_persist  one key changed and written to disk with the library's own save, after
//                everything pending was written to the disk (not timed)
//   list_all     every section name and every key name of each section
//   batch_persist  100 keys of a section of their own changed and written to disk by one
//                  save of each library; ours with 100 puts, and with one batch of the manager
//                  ("ours_together"), beside one single put of ours ("ours_one_put")
//   typed_snapshot the reads of typed_2000, ours from one snapshot of the manager
//                  ("ours_together")
// on files of 10, 1,000 and 50,000 keys in UTF-8 and UTF-16LE. Results are checked before any
// timing; a library that cannot read a file reports why instead of a time. The libraries of
// one workload and file are measured in turns, one batch each per repetition
// (bench/runner/RoundRobin.h), so that none keeps its data in the processor's caches from its
// own previous run.
//
// `bench_peers --describe` prints what each built-in library offers, as JSON.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers/Model.h"
#include "bench/peers/Peer.h"
#include "bench/peers/Workspace.h"
#include "bench/runner/RoundRobin.h"
#include "bench/runner/RunResults.h"
#include "bench/support/BenchPlatform.h"

using namespace tarvo_peers;
using tarvo_bench::Comparison;
using tarvo_bench::Contender;
using tarvo_bench::JsonText;
using tarvo_bench::RunComparisons;

namespace {

constexpr int kSizes[] = {10, 1000, 50000};
constexpr Encoding kEncodings[] = {Encoding::Utf8, Encoding::Utf16le};

struct Case {
    const Model* model;
    Encoding encoding;
    std::string file;
};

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

struct Suite {
    Workspace workspace{"tarvo-peers-"};
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::unique_ptr<Peer>> writers; // one more of each, on its own file
    // Ours with snapshots and batches, and the writer of one single put beside the batches.
    std::unique_ptr<Peer> together = MakeOursTogether();
    std::unique_ptr<Peer> togetherWriter = MakeOursTogether();
    std::unique_ptr<Peer> onePutWriter = MakeOurs();
    std::vector<Case> cases;
    // problems[case][peer]: why the library cannot take part, empty when it can.
    std::vector<std::vector<std::string>> problems;
};

std::string ContenderName(const char* workload, const Peer& peer, const Case& c) {
    return std::string(workload) + "/" + peer.Name() + "/" + std::to_string(c.model->KeyCount()) +
           "/" + EncodingName(c.encoding);
}

// A library's contender on an open file: set-up prepares the names and opens the file.
Contender OnOpenFile(const char* workload, Peer* peer, const Case& c, const std::string& problem) {
    Contender contender;
    contender.name = ContenderName(workload, *peer, c);
    contender.problem = problem;
    contender.setUp = [peer, c] {
        peer->Prepare(*c.model, c.file);
        return peer->Open();
    };
    contender.tearDown = [peer] { peer->Close(); };
    return contender;
}

Contender OpenRead(Peer* peer, const Case& c, const std::string& problem) {
    Contender contender;
    contender.name = ContenderName("open_read", *peer, c);
    contender.problem = problem;
    contender.setUp = [peer, c] {
        peer->Prepare(*c.model, c.file);
        return true;
    };
    // Every copy the library keeps of the file is made stale before each open.
    contender.prepare = [peer, c] {
        peer->Close();
        TouchIntoPast(c.file);
    };
    const int key = c.model->MiddleTextKey();
    contender.operation = [peer, key] { return peer->Open() && peer->ReadText(key) > 0; };
    contender.tearDown = [peer] { peer->Close(); };
    contender.failure = "open failed";
    return contender;
}

Contender TypedReads(Peer* peer, const Case& c, const std::string& problem) {
    Contender contender = OnOpenFile("typed_2000", peer, c, problem);
    const Model* model = c.model;
    contender.operation = [peer, model] {
        std::int64_t sum = 0;
        for (const int key : model->TypedReads())
            sum += peer->ReadTyped(key);
        return sum == model->TypedReadsCheck();
    };
    contender.failure = "a typed read gave a wrong value";
    return contender;
}

// On a file of its own, so that the saves change no other workload's file.
Contender PutPersist(Peer* peer, const Case& c, const std::string& problem,
                     const std::string& file) {
    Contender contender;
    contender.name = ContenderName("put_persist", *peer, c);
    contender.problem = problem;
    contender.setUp = [peer, c, file] {
        WriteAgedFile(file, c.model->Content(c.encoding));
        peer->Prepare(*c.model, file);
        return peer->Open();
    };
    // Each save starts with nothing pending on the disk, so that it pays for its own writes
    // only (a save that does not flush leaves its writes to whoever flushes next).
    contender.prepare = [] { tarvo_bench::FlushFileSystems(); };
    // Two values in turn, so that every save changes the file.
    contender.operation = [peer, key = c.model->MiddleTextKey(), flip = false]() mutable {
        flip = !flip;
        return peer->Put(key, flip ? "alpha" : "beta");
    };
    contender.tearDown = [peer] { peer->Close(); };
    contender.failure = "the save failed";
    return contender;
}

// The keys that batch_persist changes: 100 of a section that the model does not have.
const std::vector<std::string>& BatchKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        names.reserve(100);
        for (int i = 0; i < 100; ++i)
            names.push_back("k" + std::to_string(i));
        return names;
    }();
    return keys;
}

// As PutPersist, 100 keys at once; `name` in place of the library's (ours in its variants).
Contender BatchPersist(Peer* peer, const Case& c, const std::string& problem,
                       const std::string& file, const std::string& name, bool onePut) {
    Contender contender = PutPersist(peer, c, problem, file);
    contender.name = std::string("batch_persist/") + name + "/" +
                     std::to_string(c.model->KeyCount()) + "/" + EncodingName(c.encoding);
    if (onePut)
        return contender;
    contender.operation = [peer, flip = false]() mutable {
        flip = !flip;
        return peer->PutMany("Batch", BatchKeys(), flip ? "alpha" : "beta");
    };
    return contender;
}

Contender TypedSnapshot(Peer* peer, const Case& c, const std::string& problem,
                        const std::string& name) {
    Contender contender = OnOpenFile("typed_snapshot", peer, c, problem);
    contender.name = std::string("typed_snapshot/") + name + "/" +
                     std::to_string(c.model->KeyCount()) + "/" + EncodingName(c.encoding);
    const Model* model = c.model;
    contender.operation = [peer, model] {
        return peer->ReadTypedMany(model->TypedReads()) == model->TypedReadsCheck();
    };
    contender.failure = "a typed read gave a wrong value";
    return contender;
}

Contender ListAll(Peer* peer, const Case& c, const std::string& problem) {
    Contender contender = OnOpenFile("list_all", peer, c, problem);
    const std::int64_t expected = c.model->SectionCount() + c.model->KeyCount();
    contender.operation = [peer, expected] { return peer->ListAll() == expected; };
    contender.failure = "the listing is incomplete";
    return contender;
}

void MakeSuite(Suite& suite) {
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
    suite.problems.resize(suite.cases.size());
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        for (const auto& peer : suite.peers) {
            peer->Prepare(*suite.cases[i].model, suite.cases[i].file);
            suite.problems[i].push_back(Check(*peer, suite.cases[i]));
        }
    }
}

// One comparison per workload and file, every library in it.
std::vector<Comparison> MakeComparisons(Suite& suite) {
    std::vector<Comparison> comparisons;
    using Make = Contender (*)(Peer*, const Case&, const std::string&);
    for (const Make make : {Make{OpenRead}, Make{TypedReads}}) {
        for (std::size_t i = 0; i < suite.cases.size(); ++i) {
            Comparison comparison;
            for (std::size_t p = 0; p < suite.peers.size(); ++p)
                comparison.push_back(
                    make(suite.peers[p].get(), suite.cases[i], suite.problems[i][p]));
            comparisons.push_back(std::move(comparison));
        }
    }
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case& c = suite.cases[i];
        Comparison comparison;
        for (std::size_t p = 0; p < suite.writers.size(); ++p) {
            Peer* peer = suite.writers[p].get();
            std::string problem = suite.problems[i][p];
            if (problem.empty() && peer->Traits().save.empty())
                problem = "unsupported: the library does not write files";
            const std::string file = suite.workspace.File(std::string("put-") + peer->Name() + "-" +
                                                          std::to_string(c.model->KeyCount()) +
                                                          "-" + EncodingName(c.encoding) + ".ini");
            comparison.push_back(PutPersist(peer, c, problem, file));
        }
        comparisons.push_back(std::move(comparison));
    }
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        Comparison comparison;
        for (std::size_t p = 0; p < suite.peers.size(); ++p)
            comparison.push_back(
                ListAll(suite.peers[p].get(), suite.cases[i], suite.problems[i][p]));
        comparisons.push_back(std::move(comparison));
    }
    // Ours is the first peer: its problem is that of its variants.
    for (std::size_t i = 0; i < suite.cases.size(); ++i) {
        const Case& c = suite.cases[i];
        const std::string stem =
            std::to_string(c.model->KeyCount()) + "-" + EncodingName(c.encoding) + ".ini";
        Comparison batches;
        batches.push_back(BatchPersist(suite.onePutWriter.get(), c, suite.problems[i][0],
                                       suite.workspace.File("batch-one-put-" + stem),
                                       "ours_one_put", true));
        batches.push_back(BatchPersist(suite.togetherWriter.get(), c, suite.problems[i][0],
                                       suite.workspace.File("batch-together-" + stem),
                                       "ours_together", false));
        for (std::size_t p = 0; p < suite.writers.size(); ++p) {
            Peer* peer = suite.writers[p].get();
            std::string problem = suite.problems[i][p];
            if (problem.empty() && peer->Traits().save.empty())
                problem = "unsupported: the library does not write files";
            const std::string file =
                suite.workspace.File(std::string("batch-") + peer->Name() + "-" + stem);
            batches.push_back(BatchPersist(peer, c, problem, file, peer->Name(), false));
        }
        comparisons.push_back(std::move(batches));
        Comparison reads;
        reads.push_back(
            TypedSnapshot(suite.together.get(), c, suite.problems[i][0], "ours_together"));
        for (std::size_t p = 0; p < suite.peers.size(); ++p)
            reads.push_back(TypedSnapshot(suite.peers[p].get(), c, suite.problems[i][p],
                                          suite.peers[p]->Name()));
        comparisons.push_back(std::move(reads));
    }
    return comparisons;
}

int Describe() {
    std::string out = "{\n";
    const auto peers = MakePeers();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const PeerTraits traits = peers[i]->Traits();
        out += "  " + JsonText(peers[i]->Name()) +
               ": {\"revalidates\": " + (traits.revalidates ? "true" : "false") +
               ", \"save\": " + JsonText(traits.save) +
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
    MakeSuite(suite);
    return RunComparisons(MakeComparisons(suite), argc, argv);
}
