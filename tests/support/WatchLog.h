// Helpers of the tests of watches: changes as short texts, and a log of what a watch delivered
// that a test can wait on.
#pragma once

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tarvoutil/Watch.h"
#include "tests/support/IniFiles.h"

namespace tarvo_test {

// A count from the environment variable `name` (a positive number), else `fallback`: rounds of
// the tests that a longer run may raise.
inline int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : fallback;
}

// Generous: a loaded machine (or Wine) may take a while; a test that passes never waits it out.
constexpr std::chrono::seconds kWatchPatience(20);

// "+[s]k=v", "~[s]k=old>new", "-[s]k=old", "+[s]", "-[s]".
inline std::wstring ChangeText(const TarvoSDK::Util::Change& change) {
    using TarvoSDK::Util::ChangeKind;
    const std::wstring section = L"[" + change.section + L"]";
    switch (change.kind) {
    case ChangeKind::KeyAdded:
        return L"+" + section + change.key + L"=" + change.newValue;
    case ChangeKind::KeyChanged:
        return L"~" + section + change.key + L"=" + change.oldValue + L">" + change.newValue;
    case ChangeKind::KeyDeleted:
        return L"-" + section + change.key + L"=" + change.oldValue;
    case ChangeKind::SectionAdded:
        return L"+" + section;
    case ChangeKind::SectionDeleted:
        return L"-" + section;
    }
    return L"?";
}

inline std::vector<std::wstring> ChangeTexts(const std::vector<TarvoSDK::Util::Change>& changes) {
    std::vector<std::wstring> texts;
    for (const auto& change : changes)
        texts.push_back(ChangeText(change));
    return texts;
}

// The settings that a watcher knows, built from the changes that it was given: each change
// must fit what came before it (an added key was absent, a changed or deleted one had the old
// value), else it names a change that did not happen. Names are compared in ASCII upper case.
class SettingsModel {
public:
    // `keysOnly`: a watch of one key, which reports no changes of sections.
    explicit SettingsModel(bool keysOnly = false) : keysOnly_(keysOnly) {}

    // Applies `change`; false when it contradicts the model (which then stays as it was).
    bool Apply(const TarvoSDK::Util::Change& change) {
        using TarvoSDK::Util::ChangeKind;
        const std::wstring section = upper(change.section);
        const std::wstring key = upper(change.key);
        const auto found = sections_.find(section);
        const bool present = found != sections_.end();
        switch (change.kind) {
        case ChangeKind::SectionAdded:
            return !present && sections_.emplace(section, Keys()).second;
        case ChangeKind::SectionDeleted:
            if (!present || !found->second.empty())
                return false;
            sections_.erase(found);
            return true;
        case ChangeKind::KeyAdded:
            if (!present && !keysOnly_)
                return false;
            return sections_[section].emplace(key, change.newValue).second;
        case ChangeKind::KeyChanged:
        case ChangeKind::KeyDeleted: {
            if (!present)
                return false;
            const auto value = found->second.find(key);
            if (value == found->second.end() || value->second != change.oldValue)
                return false;
            if (change.kind == ChangeKind::KeyChanged) {
                value->second = change.newValue;
                return true;
            }
            found->second.erase(value);
            if (keysOnly_ && found->second.empty())
                sections_.erase(found);
            return true;
        }
        }
        return false;
    }

    // "[A]X=1,Y=2;[B]Z=3;", in the order of the upper-case names.
    std::wstring Text() const {
        std::wstring text;
        for (const auto& [section, keys] : sections_) {
            text += L"[" + section + L"]";
            bool first = true;
            for (const auto& [key, value] : keys) {
                text += (first ? L"" : L",") + key + L"=" + value;
                first = false;
            }
            text += L";";
        }
        return text;
    }

    // The model of what reads of `file` return now, within a scope (section and key may be
    // null), from the engine's name lists and values.
    static SettingsModel OfFile(const std::wstring& file, const wchar_t* onlySection = nullptr,
                                const wchar_t* onlyKey = nullptr) {
        SettingsModel model(onlyKey != nullptr);
        for (const std::wstring& section : split(Names(file, nullptr))) {
            if (onlySection && upper(section) != upper(onlySection))
                continue;
            Keys& keys = model.sections_[upper(section)];
            for (const std::wstring& key : split(Names(file, section.c_str()))) {
                if (!onlyKey || upper(key) == upper(onlyKey))
                    keys.emplace(upper(key), Value(file, section.c_str(), key.c_str()));
            }
            if (onlyKey && keys.empty())
                model.sections_.erase(upper(section));
        }
        return model;
    }

private:
    using Keys = std::map<std::wstring, std::wstring>;

    static std::wstring upper(const std::wstring& name) {
        std::wstring out = name;
        for (wchar_t& c : out) {
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        return out;
    }

    static std::vector<std::wstring> split(const std::wstring& list) {
        std::vector<std::wstring> names;
        std::size_t begin = 0;
        for (std::size_t bar = list.find(L'|'); bar != std::wstring::npos;
             bar = list.find(L'|', begin)) {
            names.push_back(list.substr(begin, bar - begin));
            begin = bar + 1;
        }
        return names;
    }

    bool keysOnly_;
    std::map<std::wstring, Keys> sections_;
};

// The batches that a watch delivered, in order, and the model they build. Thread-safe.
class WatchLog {
public:
    // `start`: what the watch knew when it started (the file as it was then).
    explicit WatchLog(SettingsModel start = SettingsModel()) : model_(std::move(start)) {}

    TarvoSDK::Util::ChangeHandler Handler() {
        return [this](const std::vector<TarvoSDK::Util::Change>& changes) { Add(changes); };
    }

    void Add(const std::vector<TarvoSDK::Util::Change>& changes) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            batches_.push_back(ChangeTexts(changes));
            for (const auto& change : changes) {
                if (!model_.Apply(change))
                    contradictions_.push_back(ChangeText(change));
            }
        }
        arrived_.notify_all();
    }

    // Waits until the model's text is `text`; false when it was not in time.
    bool WaitForState(const std::wstring& text) {
        std::unique_lock<std::mutex> hold(mutex_);
        return arrived_.wait_for(hold, kWatchPatience, [&] { return model_.Text() == text; });
    }

    std::wstring State() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return model_.Text();
    }

    // Changes that did not fit what the watch had reported before them.
    std::vector<std::wstring> Contradictions() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return contradictions_;
    }

    // Waits until `count` batches have come; false when they did not in time.
    bool WaitForBatches(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        return arrived_.wait_for(hold, kWatchPatience, [&] { return batches_.size() >= count; });
    }

    // The batch at `index`, once it has come (empty when it did not in time).
    std::vector<std::wstring> Batch(std::size_t index) {
        if (!WaitForBatches(index + 1))
            return {};
        const std::lock_guard<std::mutex> hold(mutex_);
        return batches_[index];
    }

    // Every change so far, in order.
    std::vector<std::wstring> All() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        std::vector<std::wstring> all;
        for (const auto& batch : batches_)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    std::size_t Batches() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return batches_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::wstring>> batches_;
    SettingsModel model_;
    std::vector<std::wstring> contradictions_;
};

} // namespace tarvo_test
