// One settings library behind the interface that the workloads use. Each adapter calls its
// library as that library's documentation shows: its own string type, its own typed getters,
// its own save. Names are converted to the library's string type before any timing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers/Model.h"

namespace tarvo_peers {

// What a library offers for the workloads, shown in the tables.
struct PeerTraits {
    // Whether every read revalidates against the file (and so sees other processes' changes).
    bool revalidates = false;
    // How a change reaches the disk; empty when the library cannot save.
    std::string save;
    // How the names are listed; empty when the library has no listing.
    std::string listing;
};

class Peer {
public:
    virtual ~Peer() = default;

    virtual const char* Name() const = 0;
    virtual PeerTraits Traits() const = 0;

    // Makes the library's own names for the model's sections and keys, and remembers the file.
    virtual void Prepare(const Model& model, const std::string& path) = 0;

    // A fresh open of the file, as a host does at start: parses it (or, for libraries that read
    // on demand, makes the object that does). False when the library cannot open it.
    virtual bool Open() = 0;
    // Drops what Open made, and whatever the library keeps of the file in the process.
    virtual void Close() = 0;

    // The text of `key` in UTF-8, for checking (not timed).
    virtual std::string Text(int key) = 0;
    // Reads `key` through the getter of its type and returns its checksum contribution (see
    // KeyInfo::check).
    virtual std::int64_t ReadTyped(int key) = 0;
    // Reads the text of `key`; returns its length in the library's characters.
    virtual std::size_t ReadText(int key) = 0;
    // Sets text `key` to `value` and writes the file to disk with the library's own save. False
    // on failure or when the library cannot save.
    virtual bool Put(int key, const char* value) = 0;
    // Lists every section and every key of each; returns how many names were listed.
    virtual std::int64_t ListAll() = 0;

    // Sets the text keys `keys` of section `section` (added when missing) to `value` and writes
    // the file to disk once, with the library's own save. False on failure or when the library
    // cannot save.
    virtual bool PutMany(const char* section, const std::vector<std::string>& keys,
                         const char* value) = 0;
    // The typed reads of `keys` (as ReadTyped) done the way that suits the library best for
    // many reads at once; the checksum of them all. Most libraries read their parsed copy
    // anyway, and simply read one after the other.
    virtual std::int64_t ReadTypedMany(const std::vector<int>& keys) {
        std::int64_t sum = 0;
        for (const int key : keys)
            sum += ReadTyped(key);
        return sum;
    }
};

std::vector<std::unique_ptr<Peer>> MakePeers();

// Each adapter's factory; null when the library was not built in.
std::unique_ptr<Peer> MakeOurs();
// Ours with many reads from one snapshot and many puts in one batch of the manager.
std::unique_ptr<Peer> MakeOursTogether();
std::unique_ptr<Peer> MakeInih();
std::unique_ptr<Peer> MakeSimpleIni();
std::unique_ptr<Peer> MakeGKeyFile();
std::unique_ptr<Peer> MakeQSettings();
std::unique_ptr<Peer> MakeSystemProfile();

} // namespace tarvo_peers
