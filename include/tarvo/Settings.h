// tarvo::Settings: UTF-8 access to a settings file for C++ callers, with std::string_view names
// and std::optional results. Header-only, over the C interface (tarvo/tarvo.h): the same
// engine, rules and results as every other caller of the file, and nothing of the library's
// C++ interface crosses the library boundary, so a caller built with any compiler may use it.
//
// Reads return the value, or nullopt when there is none to give: pass a tarvo_status to learn
// why (TARVO_ABSENT, TARVO_WRONG_TYPE, ...; tarvo_last_error() has the message). Writes and
// deletes return the status. Typed reads take the whole stored text, as tarvo.h describes. Text
// with a NUL inside is refused by writes (TARVO_REFUSED) and found by no read (TARVO_ABSENT),
// without a call of the library; no other text is checked here.
//
// Threads: as a tarvo_settings handle. A Settings object may be shared between threads; its
// calls are serialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvo/tarvo.h"

namespace tarvo {

class Settings {
public:
    // A handle on exactly `path` (a relative path is taken from the current folder).
    static std::optional<Settings> open(std::string_view path, tarvo_status* status = nullptr) {
        tarvo_settings* handle = nullptr;
        const tarvo_status result =
            hasNul(path) ? TARVO_INVALID_ARGUMENT : tarvo_open(std::string(path).c_str(), &handle);
        return opened(result, handle, status);
    }
    // A handle on the file of the process-wide manager (getCfgMgr()).
    static std::optional<Settings> openDefault(tarvo_status* status = nullptr) {
        tarvo_settings* handle = nullptr;
        const tarvo_status result = tarvo_open_default(&handle);
        return opened(result, handle, status);
    }

    Settings(Settings&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Settings& operator=(Settings&& other) noexcept {
        if (this != &other) {
            tarvo_close(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings() { tarvo_close(handle_); }

    // The C handle, for calls that this class does not wrap. It stays owned by this object.
    tarvo_settings* handle() const { return handle_; }

    // The full path of the file.
    std::string path() const {
        return readText([this](char* buffer, std::size_t size, std::size_t* needed) {
                   return tarvo_path(handle_, buffer, size, needed);
               })
            .value_or(std::string());
    }

    // --- Reads --------------------------------------------------------------------------------

    std::optional<std::string> getText(std::string_view section, std::string_view key,
                                       tarvo_status* status = nullptr) const {
        if (hasNul(section) || hasNul(key))
            return absent<std::string>(status);
        const std::string s(section);
        const std::string k(key);
        return readText(
            [&](char* buffer, std::size_t size, std::size_t* needed) {
                return tarvo_get_text(handle_, s.c_str(), k.c_str(), nullptr, buffer, size, needed);
            },
            status);
    }
    std::optional<std::int32_t> getInt(std::string_view section, std::string_view key,
                                       tarvo_status* status = nullptr) const {
        return readValue<std::int32_t>(section, key, tarvo_get_int, status);
    }
    std::optional<std::uint32_t> getUInt(std::string_view section, std::string_view key,
                                         tarvo_status* status = nullptr) const {
        return readValue<std::uint32_t>(section, key, tarvo_get_uint, status);
    }
    std::optional<bool> getBool(std::string_view section, std::string_view key,
                                tarvo_status* status = nullptr) const {
        const std::optional<int> value = readValue<int>(section, key, tarvo_get_bool, status);
        return value ? std::optional<bool>(*value != 0) : std::nullopt;
    }
    std::optional<double> getDouble(std::string_view section, std::string_view key,
                                    tarvo_status* status = nullptr) const {
        return readValue<double>(section, key, tarvo_get_double, status);
    }

    std::optional<std::vector<std::int32_t>> getIntList(std::string_view section,
                                                        std::string_view key,
                                                        tarvo_status* status = nullptr) const {
        return readList<std::int32_t>(section, key, tarvo_get_int_list, status);
    }
    std::optional<std::vector<std::uint32_t>> getUIntList(std::string_view section,
                                                          std::string_view key,
                                                          tarvo_status* status = nullptr) const {
        return readList<std::uint32_t>(section, key, tarvo_get_uint_list, status);
    }
    std::optional<std::vector<double>> getDoubleList(std::string_view section, std::string_view key,
                                                     tarvo_status* status = nullptr) const {
        return readList<double>(section, key, tarvo_get_double_list, status);
    }

    // --- Writes -------------------------------------------------------------------------------

    tarvo_status setText(std::string_view section, std::string_view key,
                         std::string_view value) const {
        if (hasNul(section) || hasNul(key) || hasNul(value))
            return TARVO_REFUSED;
        return tarvo_set_text(handle_, std::string(section).c_str(), std::string(key).c_str(),
                              std::string(value).c_str());
    }
    tarvo_status setInt(std::string_view section, std::string_view key, std::int32_t value) const {
        return writeValue(section, key, tarvo_set_int, value);
    }
    tarvo_status setUInt(std::string_view section, std::string_view key,
                         std::uint32_t value) const {
        return writeValue(section, key, tarvo_set_uint, value);
    }
    tarvo_status setBool(std::string_view section, std::string_view key, bool value) const {
        return writeValue(section, key, tarvo_set_bool, value ? 1 : 0);
    }
    tarvo_status setDouble(std::string_view section, std::string_view key, double value) const {
        return writeValue(section, key, tarvo_set_double, value);
    }
    tarvo_status setIntList(std::string_view section, std::string_view key,
                            const std::vector<std::int32_t>& values) const {
        return writeValue(section, key, tarvo_set_int_list, values.data(), values.size());
    }
    tarvo_status setUIntList(std::string_view section, std::string_view key,
                             const std::vector<std::uint32_t>& values) const {
        return writeValue(section, key, tarvo_set_uint_list, values.data(), values.size());
    }
    tarvo_status setDoubleList(std::string_view section, std::string_view key,
                               const std::vector<double>& values) const {
        return writeValue(section, key, tarvo_set_double_list, values.data(), values.size());
    }

    // --- Sections and keys --------------------------------------------------------------------

    bool exists(std::string_view section) const {
        return !hasNul(section) &&
               tarvo_exists(handle_, std::string(section).c_str(), nullptr) == TARVO_OK;
    }
    bool exists(std::string_view section, std::string_view key) const {
        return !hasNul(section) && !hasNul(key) &&
               tarvo_exists(handle_, std::string(section).c_str(), std::string(key).c_str()) ==
                   TARVO_OK;
    }
    // TARVO_ABSENT when there was nothing to delete.
    tarvo_status deleteKey(std::string_view section, std::string_view key) const {
        if (hasNul(section) || hasNul(key))
            return TARVO_ABSENT;
        return tarvo_delete_key(handle_, std::string(section).c_str(), std::string(key).c_str());
    }
    tarvo_status deleteSection(std::string_view section) const {
        if (hasNul(section))
            return TARVO_ABSENT;
        return tarvo_delete_section(handle_, std::string(section).c_str());
    }

    // The section names, and the key names of a section, in file order, each once.
    std::optional<std::vector<std::string>> sections(tarvo_status* status = nullptr) const {
        return readNames(
            [this](char* buffer, std::size_t size, std::size_t* needed, std::size_t* count) {
                return tarvo_sections(handle_, buffer, size, needed, count);
            },
            status);
    }
    std::optional<std::vector<std::string>> keys(std::string_view section,
                                                 tarvo_status* status = nullptr) const {
        if (hasNul(section))
            return absent<std::vector<std::string>>(status);
        const std::string s(section);
        return readNames(
            [&](char* buffer, std::size_t size, std::size_t* needed, std::size_t* count) {
                return tarvo_keys(handle_, s.c_str(), buffer, size, needed, count);
            },
            status);
    }

    // --- Changes that belong together (tarvo.h, version 3) -------------------------------------

    // A batch on the same file: its sets and deletes are collected, and commit() writes them
    // all as one replace of the file, or none of them (TARVO_REFUSED, TARVO_IO_ERROR).
    std::optional<Settings> beginBatch(tarvo_status* status = nullptr) const {
        tarvo_settings* handle = nullptr;
        const tarvo_status result = tarvo_begin_batch(handle_, &handle);
        return opened(result, handle, status);
    }
    // Writes a batch's changes; the handle is closed afterwards, whatever the result.
    tarvo_status commit() { return tarvo_commit(std::exchange(handle_, nullptr)); }

    // A read-modify-write: `function(Settings& view)` runs under the file's writer lock, with
    // reads that see its own writes, and returns true to write them as one. TARVO_ABSENT when it
    // returned false (nothing written); an exception of the function passes on once the lock
    // is let go, with nothing written.
    template <typename Function> tarvo_status update(Function function) {
        struct Call {
            Function& function;
            std::exception_ptr thrown;
        } call{function, nullptr};
        const tarvo_status result = tarvo_update(
            handle_,
            [](tarvo_settings* view, void* context) -> int {
                Call& running = *static_cast<Call*>(context);
                Settings borrowed(view);
                int accepted = 0;
                try {
                    accepted = running.function(borrowed) ? 1 : 0;
                } catch (...) {
                    running.thrown = std::current_exception();
                }
                borrowed.handle_ = nullptr; // the library owns the view
                return accepted;
            },
            &call);
        if (call.thrown)
            std::rethrow_exception(call.thrown);
        return result;
    }

    // One version of the file: every read of the snapshot comes from the file as it was when it
    // was made; writes are refused (TARVO_READ_ONLY).
    std::optional<Settings> snapshot(tarvo_status* status = nullptr) const {
        tarvo_settings* handle = nullptr;
        const tarvo_status result = tarvo_snapshot(handle_, &handle);
        return opened(result, handle, status);
    }

private:
    explicit Settings(tarvo_settings* handle) : handle_(handle) {}

    static bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

    static void tell(tarvo_status* status, tarvo_status value) {
        if (status)
            *status = value;
    }

    template <typename T> static std::optional<T> absent(tarvo_status* status) {
        tell(status, TARVO_ABSENT);
        return std::nullopt;
    }

    static std::optional<Settings> opened(tarvo_status result, tarvo_settings* handle,
                                          tarvo_status* status) {
        tell(status, result);
        if (result != TARVO_OK)
            return std::nullopt;
        return Settings(handle);
    }

    // A text read by `read(buffer, size, needed)`, again with a larger buffer while it does not
    // fit (another writer may lengthen it between two calls).
    template <typename Read>
    static std::optional<std::string> readText(Read read, tarvo_status* status = nullptr) {
        std::string buffer(256, '\0');
        for (;;) {
            std::size_t needed = 0;
            const tarvo_status result = read(buffer.data(), buffer.size(), &needed);
            if (result == TARVO_BUFFER_TOO_SMALL && needed > buffer.size()) {
                buffer.assign(needed, '\0');
                continue;
            }
            tell(status, result);
            if (result != TARVO_OK)
                return std::nullopt;
            buffer.resize(needed > 0 ? needed - 1 : 0);
            return buffer;
        }
    }

    template <typename T, typename Get>
    std::optional<T> readValue(std::string_view section, std::string_view key, Get get,
                               tarvo_status* status) const {
        if (hasNul(section) || hasNul(key))
            return absent<T>(status);
        T value{};
        const tarvo_status result =
            get(handle_, std::string(section).c_str(), std::string(key).c_str(), T{}, &value);
        tell(status, result);
        return result == TARVO_OK ? std::optional<T>(value) : std::nullopt;
    }

    template <typename T, typename Get>
    std::optional<std::vector<T>> readList(std::string_view section, std::string_view key, Get get,
                                           tarvo_status* status) const {
        if (hasNul(section) || hasNul(key))
            return absent<std::vector<T>>(status);
        const std::string s(section);
        const std::string k(key);
        std::vector<T> values(16);
        for (;;) {
            std::size_t count = 0;
            const tarvo_status result =
                get(handle_, s.c_str(), k.c_str(), values.data(), values.size(), &count);
            if (result == TARVO_BUFFER_TOO_SMALL && count > values.size()) {
                values.resize(count);
                continue;
            }
            tell(status, result);
            if (result != TARVO_OK)
                return std::nullopt;
            values.resize(count);
            return values;
        }
    }

    template <typename Read>
    static std::optional<std::vector<std::string>> readNames(Read read, tarvo_status* status) {
        std::string buffer(256, '\0');
        for (;;) {
            std::size_t needed = 0;
            std::size_t count = 0;
            const tarvo_status result = read(buffer.data(), buffer.size(), &needed, &count);
            if (result == TARVO_BUFFER_TOO_SMALL && needed > buffer.size()) {
                buffer.assign(needed, '\0');
                continue;
            }
            tell(status, result);
            if (result != TARVO_OK)
                return std::nullopt;
            // Walked by count: a name may be empty.
            std::vector<std::string> names;
            const char* name = buffer.data();
            for (std::size_t i = 0; i < count; ++i) {
                names.emplace_back(name);
                name += names.back().size() + 1;
            }
            return names;
        }
    }

    template <typename Set, typename... Values>
    tarvo_status writeValue(std::string_view section, std::string_view key, Set set,
                            Values... values) const {
        if (hasNul(section) || hasNul(key))
            return TARVO_REFUSED;
        return set(handle_, std::string(section).c_str(), std::string(key).c_str(), values...);
    }

    tarvo_settings* handle_;
};

} // namespace tarvo
