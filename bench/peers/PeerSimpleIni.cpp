// SimpleIni: CSimpleIniA in UTF-8 mode parses the whole file into its maps; SaveFile writes the
// file again in place.
#include <SimpleIni.h>

#include <memory>

#include "bench/peers/Peer.h"

namespace tarvo_peers {
namespace {

// Runs the Peer workloads through one CSimpleIniA object. Open loads the file into a fresh object,
// reads look up the section and key names that the model gives for an index, and writes change the
// copy in memory before saving it to the path from Prepare. The names are passed as pointers into
// the model's strings, so the model must stay alive and unchanged. Reads and writes belong between
// Open and Close.
class SimpleIni : public Peer {
public:
    const char* Name() const override { return "SimpleIni"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        traits.save = "SaveFile: the whole file written again from SimpleIni's copy, in place";
        traits.listing = "GetAllSections, GetAllKeys";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        model_ = &model;
        path_ = path;
    }

    bool Open() override {
        // A fresh object each time, because LoadFile adds to the data that an object already
        // holds.
        ini_ = std::make_unique<CSimpleIniA>();
        // Has to precede LoadFile, as it decides how the bytes of the file are read.
        ini_->SetUnicode(true);
        return ini_->LoadFile(path_.c_str()) == SI_OK;
    }

    void Close() override { ini_.reset(); }

    // The "" replaces the null pointer that GetValue returns by default for a missing key; a
    // std::string must not be built from null.
    std::string Text(int key) override { return ini_->GetValue(section(key), name(key), ""); }

    std::size_t ReadText(int key) override {
        // Counts bytes up to the closing zero, so "é" in UTF-8 counts as 2.
        return std::char_traits<char>::length(ini_->GetValue(section(key), name(key), ""));
    }

    std::int64_t ReadTyped(int key) override {
        const char* const s = section(key);
        const char* const k = name(key);
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(std::char_traits<char>::length(ini_->GetValue(s, k, "")));
        case ValueType::Int:
        case ValueType::Unsigned:
            return ini_->GetLongValue(s, k, 0);
        case ValueType::Bool:
            return ini_->GetBoolValue(s, k, false) ? 1 : 0;
        case ValueType::Float:
            return CheckOfFloat(ini_->GetDoubleValue(s, k, 0));
        case ValueType::IntList:
            return SumOfIntegerList(ini_->GetValue(s, k, ""));
        }
        return 0;
    }

    bool Put(int key, const char* value) override {
        // SetValue returns a positive code for an updated or inserted key and a negative one for
        // an error, so a comparison with SI_OK would reject good results. After an error nothing
        // is saved.
        return ini_->SetValue(section(key), name(key), value) >= 0 &&
               ini_->SaveFile(path_.c_str(), false) == SI_OK;
    }

    bool PutMany(const char* group, const std::vector<std::string>& keys,
                 const char* value) override {
        for (const std::string& key : keys) {
            if (ini_->SetValue(group, key.c_str(), value) < 0)
                return false;
        }
        // false keeps the UTF-8 signature from being written at the start of the file.
        return ini_->SaveFile(path_.c_str(), false) == SI_OK;
    }

    std::int64_t ListAll() override {
        // The entries point at names inside ini_, so they hold only while it is not changed.
        CSimpleIniA::TNamesDepend sections;
        CSimpleIniA::TNamesDepend keys;
        ini_->GetAllSections(sections);
        std::int64_t count = static_cast<std::int64_t>(sections.size());
        for (const auto& entry : sections) {
            // GetAllKeys empties the list before it fills it, so one list serves every section.
            ini_->GetAllKeys(entry.pItem, keys);
            count += static_cast<std::int64_t>(keys.size());
        }
        return count;
    }

private:
    const char* section(int key) const {
        return model_->SectionName(model_->Key(key).section).c_str();
    }
    const char* name(int key) const { return model_->Key(key).name.c_str(); }

    const Model* model_ = nullptr;
    std::string path_;
    std::unique_ptr<CSimpleIniA> ini_;
};

} // namespace

std::unique_ptr<Peer> MakeSimpleIni() {
    return std::make_unique<SimpleIni>();
}

} // namespace tarvo_peers
