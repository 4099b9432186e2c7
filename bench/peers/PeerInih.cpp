// inih: INIReader parses the whole file into a map; the C parser lists names through its
// callback. It writes nothing.
#include <INIReader.h>
#include <ini.h>

#include <map>
#include <memory>
#include <set>

#include "bench/peers/Peer.h"

namespace tarvo_peers {
namespace {

// Adapts INIReader to the Peer interface, for reading only. Prepare keeps the model and the path,
// Open parses the file into a new reader, and the reads turn a key's index into a section and a
// name through the model before they ask that reader. They use reader_ without a check, so they
// belong between a successful Open and Close. The listing needs only the path, since it parses the
// file itself.
class Inih : public Peer {
public:
    const char* Name() const override { return "inih"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        // save is not set: bench_peers takes an empty save as a library that does not write files
        // and leaves it out of the save workloads.
        traits.listing = "no listing in INIReader: ini_parse run again with a callback that "
                         "collects the names";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        // Only the address is kept, so the model must outlive every later call that takes a key.
        model_ = &model;
        path_ = path;
    }

    bool Open() override {
        reader_ = std::make_unique<INIReader>(path_);
        // ParseError is 0 for a clean parse, -1 when the file cannot be opened and otherwise the
        // line of the first error.
        return reader_->ParseError() == 0;
    }

    void Close() override { reader_.reset(); }

    std::string Text(int key) override { return reader_->Get(section(key), name(key), ""); }

    std::size_t ReadText(int key) override {
        return reader_->Get(section(key), name(key), "").size();
    }

    std::int64_t ReadTyped(int key) override {
        const std::string& s = section(key);
        const std::string& k = name(key);
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(reader_->Get(s, k, "").size());
        case ValueType::Int:
        case ValueType::Unsigned:
            return reader_->GetInteger(s, k, 0);
        case ValueType::Bool:
            return reader_->GetBoolean(s, k, false) ? 1 : 0;
        case ValueType::Float:
            return CheckOfFloat(reader_->GetReal(s, k, 0));
        case ValueType::IntList:
            return SumOfIntegerList(reader_->Get(s, k, "").c_str());
        }
        return 0;
    }

    bool Put(int, const char*) override { return false; }
    bool PutMany(const char*, const std::vector<std::string>&, const char*) override {
        return false;
    }

    std::int64_t ListAll() override {
        Names names;
        if (ini_parse(path_.c_str(), &Inih::collect, &names) != 0)
            return -1;
        // Sections plus distinct keys: one section with x, x again and y gives 1 + 2 = 3. The -1
        // above can equal no real count.
        std::int64_t count = static_cast<std::int64_t>(names.sections.size());
        for (const auto& [section, keys] : names.keys)
            count += static_cast<std::int64_t>(keys.size());
        return count;
    }

private:
    // sections gains a name only when keys gains its entry, so a section that appears twice in the
    // file counts once; the set does the same for repeated keys.
    struct Names {
        std::vector<std::string> sections;
        std::map<std::string, std::set<std::string>> keys;
    };

    static int collect(void* user, const char* section, const char* key, const char*) {
        auto& names = *static_cast<Names*>(user);
        auto found = names.keys.find(section);
        if (found == names.keys.end()) {
            names.sections.emplace_back(section);
            found = names.keys.emplace(section, std::set<std::string>()).first;
        }
        found->second.emplace(key);
        // Nonzero tells inih to go on; 0 would count as an error on this line and make ini_parse
        // fail.
        return 1;
    }

    const std::string& section(int key) const {
        return model_->SectionName(model_->Key(key).section);
    }
    const std::string& name(int key) const { return model_->Key(key).name; }

    const Model* model_ = nullptr;
    std::string path_;
    std::unique_ptr<INIReader> reader_;
};

} // namespace

std::unique_ptr<Peer> MakeInih() {
    return std::make_unique<Inih>();
}

} // namespace tarvo_peers
