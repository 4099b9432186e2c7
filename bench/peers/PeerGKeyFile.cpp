// GLib's GKeyFile: parses the whole file (UTF-8 only); g_key_file_save_to_file writes it
// through g_file_set_contents. Lists are read with a blank as the separator, as the file has
// them.
#include <glib.h>

#include <memory>

#include "bench/peers/Peer.h"

namespace tarvo_peers {
namespace {

class GKeyFilePeer final : public Peer {
public:
    const char* Name() const override { return "GKeyFile"; }

    PeerTraits Traits() const override {
        PeerTraits traits;
        traits.save = "g_key_file_save_to_file (g_file_set_contents): the whole file written "
                      "again from GLib's copy to a temporary file, flushed and renamed";
        traits.listing = "g_key_file_get_groups, g_key_file_get_keys";
        return traits;
    }

    void Prepare(const Model& model, const std::string& path) override {
        model_ = &model;
        path_ = path;
    }

    bool Open() override {
        Close();
        file_.reset(g_key_file_new());
        g_key_file_set_list_separator(file_.get(), ' ');
        return g_key_file_load_from_file(file_.get(), path_.c_str(), G_KEY_FILE_KEEP_COMMENTS,
                                         nullptr) != 0;
    }

    void Close() override { file_.reset(); }

    std::string Text(int key) override {
        gchar* value = g_key_file_get_string(file_.get(), section(key), name(key), nullptr);
        std::string text = value ? value : "";
        g_free(value);
        return text;
    }

    std::size_t ReadText(int key) override {
        gchar* value = g_key_file_get_string(file_.get(), section(key), name(key), nullptr);
        const std::size_t length = value ? std::char_traits<char>::length(value) : 0;
        g_free(value);
        return length;
    }

    std::int64_t ReadTyped(int key) override {
        const char* const s = section(key);
        const char* const k = name(key);
        switch (model_->Key(key).type) {
        case ValueType::Text:
            return CheckOfText(ReadText(key));
        case ValueType::Int:
            return g_key_file_get_integer(file_.get(), s, k, nullptr);
        case ValueType::Unsigned:
            return static_cast<std::int64_t>(g_key_file_get_uint64(file_.get(), s, k, nullptr));
        case ValueType::Bool:
            return g_key_file_get_boolean(file_.get(), s, k, nullptr) ? 1 : 0;
        case ValueType::Float:
            return CheckOfFloat(g_key_file_get_double(file_.get(), s, k, nullptr));
        case ValueType::IntList: {
            gsize count = 0;
            gint* values = g_key_file_get_integer_list(file_.get(), s, k, &count, nullptr);
            std::int64_t sum = 0;
            for (gsize i = 0; i < count; ++i)
                sum += values[i];
            g_free(values);
            return sum;
        }
        }
        return 0;
    }

    bool Put(int key, const char* value) override {
        g_key_file_set_string(file_.get(), section(key), name(key), value);
        return g_key_file_save_to_file(file_.get(), path_.c_str(), nullptr) != 0;
    }

    bool PutMany(const char* group, const std::vector<std::string>& keys,
                 const char* value) override {
        for (const std::string& key : keys)
            g_key_file_set_string(file_.get(), group, key.c_str(), value);
        return g_key_file_save_to_file(file_.get(), path_.c_str(), nullptr) != 0;
    }

    std::int64_t ListAll() override {
        gsize groupCount = 0;
        gchar** groups = g_key_file_get_groups(file_.get(), &groupCount);
        std::int64_t count = static_cast<std::int64_t>(groupCount);
        for (gsize g = 0; g < groupCount; ++g) {
            gsize keyCount = 0;
            gchar** keys = g_key_file_get_keys(file_.get(), groups[g], &keyCount, nullptr);
            count += static_cast<std::int64_t>(keyCount);
            g_strfreev(keys);
        }
        g_strfreev(groups);
        return count;
    }

private:
    const char* section(int key) const {
        return model_->SectionName(model_->Key(key).section).c_str();
    }
    const char* name(int key) const { return model_->Key(key).name.c_str(); }

    const Model* model_ = nullptr;
    std::string path_;
    // Freed when the adapter goes, without a virtual call from its destructor.
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file_{nullptr, &g_key_file_free};
};

} // namespace

std::unique_ptr<Peer> MakeGKeyFile() {
    return std::make_unique<GKeyFilePeer>();
}

} // namespace tarvo_peers
