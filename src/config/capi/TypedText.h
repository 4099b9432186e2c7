// How the interface reads a stored text as a value of its types: the text must be wholly one
// value (platform/text/ValueText.h), never only begin with one as for ConfigManager's reads.
// Each type names itself for the messages of TARVO_WRONG_TYPE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/capi/Call.h"
#include "rules/ValueText.h"
#include "tarvo/tarvo.h"

struct tarvo_settings;

namespace tarvo_capi {

struct IntText {
    using Value = std::int32_t;
    static constexpr const char* kName = "an int (a whole decimal number from -2147483648 to "
                                         "2147483647)";
    static std::optional<Value> Read(std::wstring_view text,
                                     TarvoSDK::text::NumberTextProblem& problem) {
        return TarvoSDK::text::WholeInt32(text, problem);
    }
};

struct UIntText {
    using Value = std::uint32_t;
    static constexpr const char* kName = "a uint (a decimal number from 0 to 4294967295, or "
                                         "hexadecimal after 0x)";
    static std::optional<Value> Read(std::wstring_view text,
                                     TarvoSDK::text::NumberTextProblem& problem) {
        return TarvoSDK::text::WholeUInt32(text, problem);
    }
};

// A bool is read as ConfigManager reads it, as a whole number: 0 false, any other true.
struct BoolText {
    using Value = int;
    static constexpr const char* kName = "a bool (a whole number: 0 is false, any other number "
                                         "true)";
    static std::optional<Value> Read(std::wstring_view text,
                                     TarvoSDK::text::NumberTextProblem& problem) {
        const std::optional<std::int32_t> number = TarvoSDK::text::WholeInt32(text, problem);
        if (!number)
            return std::nullopt;
        return *number != 0 ? 1 : 0;
    }
};

// Infinities and NaNs count, since the library writes them for such values.
struct DoubleText {
    using Value = double;
    static constexpr const char* kName = "a double (a decimal number with a full stop, such as "
                                         "2.5 or -1e3)";
    static std::optional<Value> Read(std::wstring_view text,
                                     TarvoSDK::text::NumberTextProblem& problem) {
        return TarvoSDK::text::WholeDouble(text, TarvoSDK::text::NonFinite::Accepted, problem);
    }
};

// TARVO_ABSENT for the key of `names`, which is missing or (`empty`) holds no value.
tarvo_status ReportAbsent(tarvo_settings& settings, const Names& names, bool empty = false);

// TARVO_WRONG_TYPE for a stored `text`; `why` follows "which is" in the message.
tarvo_status ReportWrongType(tarvo_settings& settings, const Names& names, std::wstring_view text,
                             const std::string& why);

// `text` as a value of `Type` into `out`; TARVO_WRONG_TYPE when it is not wholly one.
template <typename Type>
tarvo_status ReadWhole(tarvo_settings& settings, const Names& names, std::wstring_view text,
                       typename Type::Value& out) {
    TarvoSDK::text::NumberTextProblem problem = TarvoSDK::text::NumberTextProblem::None;
    const std::optional<typename Type::Value> value = Type::Read(text, problem);
    if (!value)
        return ReportWrongType(settings, names, text, std::string("not ") + Type::kName);
    out = *value;
    return TARVO_OK;
}

// `text` as a list of `Type` (the empty text: no elements).
template <typename Type>
tarvo_status ReadList(tarvo_settings& settings, const Names& names, std::wstring_view text,
                      std::vector<typename Type::Value>& out) {
    out.clear();
    const std::vector<std::wstring_view> elements = TarvoSDK::text::ListElements(text);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        TarvoSDK::text::NumberTextProblem problem = TarvoSDK::text::NumberTextProblem::None;
        const std::optional<typename Type::Value> value = Type::Read(elements[i], problem);
        if (!value) {
            out.clear();
            return ReportWrongType(settings, names, text,
                                   "not a list of this type: element " + std::to_string(i + 1) +
                                       " is not " + Type::kName);
        }
        out.push_back(*value);
    }
    return TARVO_OK;
}

} // namespace tarvo_capi
