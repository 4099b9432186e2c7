// Our library: a ConfigManager on the file, as a host uses it. Close also empties the engine's
// process-wide cache (its test hook), so that the next Open parses the file for real.
#include <memory>
#include <optional>

#include "bench/peers/Peer.h"
#include "os/System.h"
#include "rules/Utf.h"
#include "tarvo/ConfigManager.h"
#include "util/ini/Engine.h"

namespace tarvo_peers {
namespace {

// Runs the Peer workloads through a ConfigManager, turning the UTF-8 of the interface into the
// manager's wide strings and back. Prepare must precede Open, which creates the manager; reads and
// puts by key first call select, which sets the section unless current_ says that it is set
// already. Code that moves the section by itself therefore puts current_ back to -1. With
// together_ on, PutMany runs as one batch and ReadTypedMany on a snapshot's view, to which active_
// points meanwhile.
class Ours : public Peer {
public:
    // Many reads and many puts through the manager's snapshot and batch when `together`.
    explicit Ours(bool together = false) : together_(together) {}

    const char* Name() const override { return together_ ? "ours_together" : "ours"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        traits.revalidates = true;
        traits.save = "every put: the file with only the changed line different, written to a "
                      "temporary file, flushed and renamed over the file (POSIX: the folder "
                      "flushed; Windows: the rename written through)";
        traits.listing = "getAllSectionNames, getSectionKeyNames";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        // Outside profile mode: a manager then creates no per-user folders.
        TarvoSDK::os::Real().SetEnvironmentValue(L"TARVOUTIL_PROFILE_DIRS", L"0");
        model_ = &model;
        path_ = TarvoSDK::text::Utf8ToWide(path);
        // Converted once here, so that the timed reads and single puts pass ready wide names.
        names_ = WideNames(model);
    }

    bool Open() override {
        manager_.emplace(L"Bench", L"Bench", 0);
        // The new manager has had no section set through select; -1 matches no section index, so
        // the first select sets one.
        current_ = -1;
        return manager_->setIniFile(path_.c_str()) == 1;
    }

    void Close() override {
        // The manager goes first, so that this object holds none while the shared cache is
        // emptied.
        manager_.reset();
        TarvoSDK::ini::Engine::Instance().ResetForTesting();
    }

    std::string Text(int key) override {
        WStr text;
        select(key);
        manager_->get(name(key), text);
        return TarvoSDK::text::WideToUtf8(text.data());
    }

    std::size_t ReadText(int key) override {
        // select sets the section on reader(), but the read below uses manager_. The two are the
        // same only outside a snapshot, so this method and Text must not be called inside one.
        select(key);
        return static_cast<std::size_t>(manager_->get(name(key), text_));
    }

    std::int64_t ReadTyped(int key) override {
        select(key);
        const wchar_t* const keyName = name(key);
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(static_cast<std::size_t>(reader().get(keyName, text_)));
        case ValueType::Int: {
            // A value that get leaves untouched counts as 0, here and in the cases below.
            int value = 0;
            reader().get(keyName, value);
            return value;
        }
        case ValueType::Unsigned: {
            TarvoSDK::ULong value = 0;
            reader().get(keyName, value);
            return value;
        }
        case ValueType::Bool: {
            bool value = false;
            reader().get(keyName, value);
            return value ? 1 : 0;
        }
        case ValueType::Float: {
            float value = 0;
            reader().get(keyName, value);
            return CheckOfFloat(value);
        }
        case ValueType::IntList: {
            int values[8];
            int count = 0;
            reader().get(keyName, count, values, 8);
            std::int64_t sum = 0;
            // Bounded by the array as well as by count: if get reported 10 numbers, only values[0]
            // to values[7] would be added.
            for (int i = 0; i < count && i < 8; ++i)
                sum += values[i];
            return sum;
        }
        }
        return 0;
    }

    bool Put(int key, const char* value) override {
        // Has to come before the put, since name(key) carries no section.
        select(key);
        const std::wstring wide = TarvoSDK::text::Utf8ToWide(value);
        return manager_->put(name(key), wide.c_str()) != 0;
    }

    bool PutMany(const char* section, const std::vector<std::string>& keys,
                 const char* value) override {
        const std::wstring wideSection = TarvoSDK::text::Utf8ToWide(section);
        const std::wstring wide = TarvoSDK::text::Utf8ToWide(value);
        // Shared by both ways of writing: it works on the manager it is given, so batch can pass
        // its own. It stops at the first put that fails.
        const auto putAll = [&](ConfigManager& manager) {
            manager.setSection(wideSection.c_str());
            for (const std::string& key : keys) {
                if (!manager.put(TarvoSDK::text::Utf8ToWide(key).c_str(), wide.c_str()))
                    return false;
            }
            return true;
        };
        // putAll sets the section without select, so current_ would no longer be true. Resetting
        // it before the puts covers both returns and a put that fails halfway.
        current_ = -1;
        if (together_)
            return manager_->batch(putAll) != 0;
        return putAll(*manager_);
    }

    std::int64_t ReadTypedMany(const std::vector<int>& keys) override {
        if (!together_)
            return Peer::ReadTypedMany(keys);
        // Stays 0 if the snapshot does not run the callback.
        std::int64_t sum = 0;
        // The reads of the snapshot's view, one version of the file for all of them.
        manager_->snapshot([&](ConfigManager& view) {
            // From here reader() gives the view, so select and ReadTyped work on it without
            // knowing of the snapshot.
            active_ = &view;
            // The section known so far was set on manager_ and says nothing about the view; the
            // reset after the reads is the same rule in the other direction.
            current_ = -1;
            sum = Peer::ReadTypedMany(keys);
            // The view belongs to the snapshot, so the pointer must not outlast the callback.
            active_ = nullptr;
            current_ = -1;
        });
        return sum;
    }

    std::int64_t ListAll() override {
        TarvoSDK::Array<WStr> sections;
        TarvoSDK::Array<WStr> keys;
        manager_->getAllSectionNames(sections);
        // Starts with the sections and adds the keys of each: two sections with 3 and 4 keys give
        // 2 + 3 + 4 = 9.
        auto names = static_cast<std::int64_t>(sections.LengthUsed());
        for (TarvoSDK::ArrayLength s = 0; s < sections.LengthUsed(); ++s) {
            manager_->setSection(sections[s]);
            manager_->getSectionKeyNames(keys);
            names += static_cast<std::int64_t>(keys.LengthUsed());
        }
        // The loop left the manager on the last section listed, whatever select had set before.
        current_ = -1;
        return names;
    }

private:
    const wchar_t* name(int key) const { return names_.Key(key); }

    // The manager that reads: a snapshot's view while one is taken.
    ConfigManager& reader() { return active_ ? *active_ : *manager_; }

    // A host reads one section after the other: the section is set when it changes.
    void select(int key) {
        const int section = model_->Key(key).section;
        if (section != current_) {
            reader().setSection(names_.Section(section));
            current_ = section;
        }
    }

    bool together_;
    // Null except while the callback of ReadTypedMany runs.
    ConfigManager* active_ = nullptr;
    const Model* model_ = nullptr;
    std::wstring path_;
    WideNames names_;
    std::optional<ConfigManager> manager_;
    // Index of the section that select last set on the manager in use, -1 when that is not known.
    int current_ = -1;
    WStr text_;
};

} // namespace

std::unique_ptr<Peer> MakeOurs() {
    return std::make_unique<Ours>();
}
std::unique_ptr<Peer> MakeOursTogether() {
    return std::make_unique<Ours>(true);
}

} // namespace tarvo_peers
