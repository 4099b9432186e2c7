// Qt's QSettings in IniFormat: parses the whole file on first use and keeps it in a
// process-wide cache of parsed files; sync() writes the file again. Names are "Section/Key".
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

#include "bench/peers/Peer.h"

namespace tarvo_peers {
namespace {

// Runs the Peer workloads through one QSettings object. Prepare builds the full name of each key
// in the model's order, so that a key's index picks its name directly; Open creates the object and
// Close destroys it. Reads convert the value that Qt returns, and writes change Qt's copy first
// and reach the file through sync. Everything between Open and Close uses settings_ without a
// check.
class QSettingsPeer : public Peer {
public:
    const char* Name() const override { return "QSettings"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        traits.save = "sync(): the whole file written again from Qt's copy through QSaveFile "
                      "(temporary file, flushed and renamed), under a lock file";
        traits.listing = "childGroups, childKeys";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        model_ = &model;
        path_ = QString::fromStdString(path);
        // Prepare runs again for each file; names left from the last model would keep the first
        // indexes and shift the new ones.
        keys_.clear();
        // The position in keys_ must equal the index that model.Key takes, because the typed reads
        // use one index for both.
        for (const KeyInfo& key : model.Keys())
            keys_.push_back(
                QString::fromStdString(model.SectionName(key.section) + "/" + key.name));
    }

    bool Open() override {
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        // The file is parsed at the first access; a host's first read is part of its start.
        return settings_->status() == QSettings::NoError;
    }

    // The destructor of QSettings also writes changes still pending, so a value set without sync
    // could reach the file here.
    void Close() override { settings_.reset(); }

    std::string Text(int key) override {
        // A missing key gives an invalid QVariant, whose text is empty.
        return settings_->value(keys_[static_cast<std::size_t>(key)]).toString().toStdString();
    }

    std::size_t ReadText(int key) override {
        // QString counts UTF-16 units, not bytes: "é" is 1 here and 2 in UTF-8.
        return static_cast<std::size_t>(
            settings_->value(keys_[static_cast<std::size_t>(key)]).toString().size());
    }

    std::int64_t ReadTyped(int key) override {
        const QString& k = keys_[static_cast<std::size_t>(key)];
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(static_cast<std::size_t>(settings_->value(k).toString().size()));
        case ValueType::Int:
            return settings_->value(k).toInt();
        case ValueType::Unsigned:
            return settings_->value(k).toUInt();
        case ValueType::Bool:
            // For a text, toBool is false only for an empty one, "0" and "false" in any case; "no"
            // would count as true.
            return settings_->value(k).toBool() ? 1 : 0;
        case ValueType::Float:
            return CheckOfFloat(settings_->value(k).toDouble());
        case ValueType::IntList: {
            std::int64_t sum = 0;
            // "1 2 3" gives 6. Two spaces in a row leave an empty part, which toInt turns into 0,
            // so the sum stays right.
            for (const QString& number : settings_->value(k).toString().split(u' '))
                sum += number.toInt();
            return sum;
        }
        }
        return 0;
    }

    bool Put(int key, const char* value) override {
        settings_->setValue(keys_[static_cast<std::size_t>(key)], QString::fromUtf8(value));
        settings_->sync();
        // Asked after sync, since setValue alone writes nothing. The status keeps the first error,
        // so after one failure later puts return false too, until Open makes a new object.
        return settings_->status() == QSettings::NoError;
    }

    bool PutMany(const char* group, const std::vector<std::string>& keys,
                 const char* value) override {
        const QString prefix = QString::fromUtf8(group) + QLatin1Char('/');
        const QString text = QString::fromUtf8(value);
        for (const std::string& key : keys)
            settings_->setValue(prefix + QString::fromUtf8(key.c_str()), text);
        // One sync after the loop, so all the keys share a single save.
        settings_->sync();
        return settings_->status() == QSettings::NoError;
    }

    std::int64_t ListAll() override {
        const QStringList groups = settings_->childGroups();
        // Only keys inside a group are added below; childKeys is not asked at the root.
        std::int64_t count = groups.size();
        for (const QString& group : groups) {
            settings_->beginGroup(group);
            count += settings_->childKeys().size();
            // Without this the next beginGroup would nest inside the current group, and later
            // reads would look for their names under it.
            settings_->endGroup();
        }
        return count;
    }

private:
    const Model* model_ = nullptr;
    QString path_;
    std::vector<QString> keys_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace

std::unique_ptr<Peer> MakeQSettings() {
    return std::make_unique<QSettingsPeer>();
}

} // namespace tarvo_peers
