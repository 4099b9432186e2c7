// get, set, unset, remove-section, sections, keys, list and exists, each through the
// ConfigManager operations that a host would call.
#include "Commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "Changes.h"
#include "Json.h"
#include "Problems.h"
#include "Text.h"
#include "ValueTypes.h"
#include "rules/CaseFold.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/WStr.h"

namespace tarvo_ini {
namespace {

// A value as the two output forms show it.
struct Shown {
    // Text for people, without a line end; shownValue adds it. For a list it is the elements with
    // one blank between them.
    std::wstring plain;
    // Finished JSON, added to objects and arrays as it stands. Text has to go through JsonString
    // before it is stored here, or a quote in it would break the output.
    std::wstring json;
};

// Empty means that there is no value to show, Invalid that there is text which the type cannot
// take. For a typed read, get fails on both, while set prints null for both in its JSON.
enum class ReadOutcome { Value, Empty, Invalid };

// ---- Names ---------------------------------------------------------------------------------

// The engine lists a repeated section or key once per line; the tool shows each name once, in
// the spelling of its first appearance, with case folded as the engine and the manager fold it.
std::vector<std::wstring> distinctNames(const TarvoSDK::Array<WStr>& names) {
    // Keeps the order of the file. "Path", "Size", "path" gives "Path", "Size": the third name
    // folds to the first and is dropped.
    std::vector<std::wstring> result;
    for (TarvoSDK::ArrayLength i = 0; i < names.LengthUsed(); ++i) {
        const std::wstring name = names[i].data();
        bool seen = false;
        for (const std::wstring& earlier : result) {
            // Has to fold case as lookups do: a name listed in two spellings would show the same
            // section or key twice.
            if (TarvoSDK::text::EqualFolded(earlier, name)) {
                seen = true;
                break;
            }
        }
        if (!seen)
            result.push_back(name);
    }
    return result;
}

std::vector<std::wstring> sectionNames(ConfigManager& manager) {
    TarvoSDK::Array<WStr> names;
    manager.getAllSectionNames(names);
    return distinctNames(names);
}

// The key names of the current section.
std::vector<std::wstring> keyNames(ConfigManager& manager) {
    // The caller selects the section with setSection first, as keys and sectionListing do;
    // otherwise the names come from whichever section was selected last.
    TarvoSDK::Array<WStr> names;
    manager.getSectionKeyNames(names);
    return distinctNames(names);
}

// Reads from the current section. The result of getString is not passed on, so a caller that must
// tell a missing key from an empty value asks keyExists first, as get does.
std::wstring stringValue(ConfigManager& manager, const std::wstring& key) {
    WStr value;
    manager.getString(key.c_str(), value);
    return value.data();
}

std::wstring fileText(ConfigManager& manager) {
    return manager.getIniFile();
}

// Exit status 1, naming what is missing: the section, or the key in it.
ToolResult absent(ConfigManager& manager, const std::wstring& section, const std::wstring* key) {
    // A null key means that the section itself was asked for. With a key, the section is still
    // looked up first, so that a missing section is named instead of a key that could not have
    // been in it.
    if (!key || !manager.sectionExists(section.c_str()))
        return ToolResult::Failure(kExitAbsent, L"no section " + Bracketed(section) + L" in " +
                                                    fileText(manager));
    return ToolResult::Failure(kExitAbsent, L"no key " + Quoted(*key) + L" in section " +
                                                Bracketed(section) + L" of " + fileText(manager));
}

// ---- Typed reads ---------------------------------------------------------------------------

Shown shownFloat(float value) {
    // JSON has no number for infinity or NaN, so such a value is written as a string there; a
    // finite one stays a bare number.
    const std::wstring text = FloatText(value);
    return {text, IsFiniteFloat(value) ? text : JsonString(text)};
}

// `show` turns one element into its two forms, and the list is built from both in one pass. The
// integers 1, 2 and 3 give plain "1 2 3" and a JSON array of three numbers; no elements give an
// empty plain text and an empty array.
template <typename T, typename Show> Shown shownList(const std::vector<T>& values, Show show) {
    Shown shown;
    std::vector<std::wstring> json;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Shown element = show(values[i]);
        if (i > 0)
            shown.plain.push_back(L' ');
        shown.plain += element.plain;
        json.push_back(element.json);
    }
    shown.json = JsonArray(json);
    return shown;
}

// The long long parameter lets int and ULong values share this one formatter. The digits are valid
// JSON as they are, so both forms are equal.
Shown shownInt(long long value) {
    return {IntText(value), IntText(value)};
}

// Reads a list in two calls, as a host sizes its array: count, then store.
template <typename T, typename Read>
ReadOutcome readList(const std::wstring& text, Read read, std::vector<T>& values) {
    int count = 0;
    // A null buffer with capacity 0 asks only for the count. The failure carries no reason, so the
    // text decides: nothing stored is Empty, anything else Invalid.
    if (!read(&count, static_cast<T*>(nullptr), 0))
        return text.empty() ? ReadOutcome::Empty : ReadOutcome::Invalid;
    values.assign(static_cast<std::size_t>(count), T());
    // A count of 0 that was read successfully is a Value with no elements; there is nothing to
    // store, so the second call is left out.
    if (count > 0) {
        int stored = 0;
        if (!read(&stored, values.data(), count))
            return ReadOutcome::Invalid;
        // Trusts neither count alone: with room for 3, a second call that reports 2 leaves 2
        // elements, and one that reports 5 leaves 3, since no more than `count` fit in the buffer.
        values.resize(static_cast<std::size_t>(stored < count ? stored : count));
    }
    return ReadOutcome::Value;
}

// What the typed read of `type` gives for `key` of the current section, whose text is `text`.
ReadOutcome readTyped(ConfigManager& manager, const std::wstring& key, ValueType type,
                      const std::wstring& text, Shown& shown) {
    // The cases below fill `shown` only when they return Value. On another outcome it keeps what
    // the caller had in it, so the caller has to look at the result before using it.
    const wchar_t* k = key.c_str();
    switch (type) {
    case ValueType::String:
        shown = {text, JsonString(text)};
        return ReadOutcome::Value;
    case ValueType::Int: {
        int value = 0;
        // A failed read is Empty here whatever the text is, and likewise for bool and float; only
        // the unsigned and list reads look at the text to tell Empty from Invalid. For that reason
        // get checks the text itself before it comes here.
        if (!manager.getInt(k, &value))
            return ReadOutcome::Empty;
        shown = shownInt(value);
        return ReadOutcome::Value;
    }
    case ValueType::UInt: {
        TarvoSDK::ULong value = 0;
        if (!manager.getULong(k, &value))
            return text.empty() ? ReadOutcome::Empty : ReadOutcome::Invalid;
        shown = shownInt(value);
        return ReadOutcome::Value;
    }
    case ValueType::Bool: {
        bool value = false;
        if (!manager.getBool(k, &value))
            return ReadOutcome::Empty;
        shown = {value ? L"true" : L"false", JsonBool(value)};
        return ReadOutcome::Value;
    }
    case ValueType::Float: {
        float value = 0;
        if (!manager.getFloat(k, &value))
            return ReadOutcome::Empty;
        shown = shownFloat(value);
        return ReadOutcome::Value;
    }
    case ValueType::IntList: {
        std::vector<int> values;
        const ReadOutcome outcome = readList<int>(
            text,
            [&](int* count, int* v, int capacity) {
                // `v` is null and `capacity` 0 in the first of the two calls that readList makes,
                // and the vector's storage in the second.
                return manager.getIntArray(k, count, v, capacity);
            },
            values);
        if (outcome == ReadOutcome::Value)
            shown = shownList(values, shownInt);
        return outcome;
    }
    case ValueType::UIntList: {
        std::vector<TarvoSDK::ULong> values;
        const ReadOutcome outcome = readList<TarvoSDK::ULong>(
            text,
            [&](int* count, TarvoSDK::ULong* v, int capacity) {
                return manager.getULongArray(k, count, v, capacity);
            },
            values);
        if (outcome == ReadOutcome::Value)
            shown = shownList(values, shownInt);
        return outcome;
    }
    case ValueType::FloatList: {
        std::vector<float> values;
        const ReadOutcome outcome = readList<float>(
            text,
            [&](int* count, float* v, int capacity) {
                return manager.getFloatArray(k, count, v, capacity);
            },
            values);
        if (outcome == ReadOutcome::Value)
            shown = shownList(values, shownFloat);
        return outcome;
    }
    }
    // Every case returns, so only a type that no case names gets here.
    return ReadOutcome::Invalid;
}

// Section, key and type are encoded here, but shown.json goes in raw because it is JSON already;
// encoding it again would turn the number 5 into the string "5". The section and key keep the
// spelling of the command line, not that of the file.
std::wstring valueObject(const std::wstring& section, const std::wstring& key, ValueType type,
                         const Shown& shown) {
    return JsonObject()
               .Add(L"section", JsonString(section))
               .Add(L"key", JsonString(key))
               .Add(L"type", JsonString(NameOf(type)))
               .Add(L"value", shown.json)
               .Text() +
           L"\n";
}

// ---- Commands ------------------------------------------------------------------------------

// The text of --default in the form of `type`; nullopt, with `problem` set, when the type cannot
// hold it.
std::optional<Shown> shownDefault(const std::wstring& text, ValueType type, std::wstring& problem) {
    // A parser that refuses the text fills `problem` and returns nothing; the case then breaks out
    // to the nullopt at the end. An accepted text is shown from its parsed value, so a bool
    // default prints as "true" or "false" however it was spelled.
    switch (type) {
    case ValueType::String:
        return Shown{text, JsonString(text)};
    case ValueType::Int:
        if (const auto value = ParseInt(text, problem))
            return shownInt(*value);
        break;
    case ValueType::UInt:
        if (const auto value = ParseUInt(text, problem))
            return shownInt(*value);
        break;
    case ValueType::Bool:
        if (const auto value = ParseBool(text, problem))
            return Shown{*value ? L"true" : L"false", JsonBool(*value)};
        break;
    case ValueType::Float:
        if (const auto value = ParseFloat(text, problem))
            return shownFloat(*value);
        break;
    case ValueType::IntList:
        if (const auto values = ParseIntList(text, problem))
            return shownList(*values, shownInt);
        break;
    case ValueType::UIntList:
        if (const auto values = ParseUIntList(text, problem))
            return shownList(*values, shownInt);
        break;
    case ValueType::FloatList:
        if (const auto values = ParseFloatList(text, problem))
            return shownList(*values, shownFloat);
        break;
    }
    return std::nullopt;
}

// Stored values and defaults both pass through here, so the output has the same form for either
// and does not tell which of them it shows.
ToolResult shownValue(const Invocation& invocation, const std::wstring& section,
                      const std::wstring& key, ValueType type, const Shown& shown) {
    if (invocation.json)
        return ToolResult::Output(valueObject(section, key, type, shown));
    return ToolResult::Output(shown.plain + L"\n");
}

ToolResult get(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    const std::wstring& key = invocation.operands[1];
    const ValueType type = invocation.type.value_or(ValueType::String);
    std::optional<Shown> fallback;
    // Checked before the file is looked at, so a default that does not fit the type is an error
    // even when the key has a good value. A mistake in a script thus shows on its first run, not
    // on the day the key is missing.
    if (invocation.defaultValue) {
        std::wstring problem;
        fallback = shownDefault(*invocation.defaultValue, type, problem);
        if (!fallback)
            return ToolResult::Failure(
                kExitFailed, L"--default " + Quoted(*invocation.defaultValue) + L" is " + problem);
    }
    // Where there is no value, the default is the answer.
    const auto noValue = [&](ToolResult absentResult) {
        // The caller builds the failure beforehand, and it is dropped when there is a default.
        return fallback ? shownValue(invocation, section, key, type, *fallback)
                        : std::move(absentResult);
    };

    // Only an absent file gives way to the default. Any other problem with the file is reported
    // even with --default, since it does not show that the value is missing.
    if (auto problem = FileProblem(manager))
        return problem->status == kExitAbsent ? noValue(*problem) : *problem;
    // keyExists and the reads below work on the current section, so this has to come before them.
    manager.setSection(section.c_str());
    if (!manager.keyExists(key.c_str()))
        return noValue(absent(manager, section, &key));
    const std::wstring text = stringValue(manager, key);
    const std::wstring where = L"key " + Quoted(key) + L" in section " + Bracketed(section);
    // An empty string is a value: without a type, an empty key prints an empty line and the
    // default is not used. For the other types, empty counts as no value.
    if (type != ValueType::String) {
        if (text.empty())
            return noValue(ToolResult::Failure(kExitAbsent, where + L" is empty: it holds no " +
                                                                std::wstring(NameOf(type))));
        // The library's reads take what they can ("12abc" reads as 12); the tool wants all of it.
        std::wstring problem;
        if (!IsWholeValue(type, text, problem))
            return ToolResult::Failure(kExitFailed, where + L" holds " + Quoted(text) +
                                                        L", which is " + problem);
    }
    Shown shown;
    // The text has passed the whole-value check by now, so this catches text that the check
    // accepts but the library's read does not. Empty is a failure here too, as the empty text was
    // dealt with above.
    if (readTyped(manager, key, type, text, shown) != ReadOutcome::Value)
        return ToolResult::Failure(kExitFailed, where + L" holds " + Quoted(text) +
                                                    L", which is not a valid " +
                                                    std::wstring(NameOf(type)));
    return shownValue(invocation, section, key, type, shown);
}

// `problem` is the phrase that a parser gives and has to read on after "is", as it does in the
// messages of get.
ToolResult refusedValue(const std::wstring& value, const std::wstring& problem) {
    return ToolResult::Failure(kExitFailed,
                               Quoted(value) + L" is " + problem + L"; nothing was written");
}

} // namespace

// Writes to the current section, so setSection comes first. `problem` is neither cleared here nor
// set when a put fails; a caller passes it in empty, and after a 0 an empty `problem` means a
// failed write and a filled one a refused text.
int PutTyped(ConfigManager& manager, const std::wstring& key, ValueType type,
             const std::wstring& value, std::wstring& problem) {
    const wchar_t* k = key.c_str();
    switch (type) {
    case ValueType::String:
        // Text is not parsed and so never sets `problem`. What could break the file's structure
        // has to be refused by the caller, as set does with StructureProblem.
        return manager.putString(k, value.c_str());
    case ValueType::Int:
        if (const auto parsed = ParseInt(value, problem))
            return manager.putInt(k, *parsed);
        return 0;
    case ValueType::UInt:
        if (const auto parsed = ParseUInt(value, problem))
            return manager.putULong(k, *parsed);
        return 0;
    case ValueType::Bool:
        if (const auto parsed = ParseBool(value, problem))
            return manager.putBool(k, *parsed);
        return 0;
    case ValueType::Float:
        if (const auto parsed = ParseFloat(value, problem))
            return manager.putFloat(k, *parsed);
        return 0;
    case ValueType::IntList:
        // The whole list is parsed before the put, so one bad element refuses all of it. `parsed`
        // owns the elements and lives until the put has returned.
        if (const auto parsed = ParseIntList(value, problem))
            return manager.putIntArray(k, static_cast<int>(parsed->size()), parsed->data());
        return 0;
    case ValueType::UIntList:
        if (const auto parsed = ParseUIntList(value, problem))
            return manager.putULongArray(k, static_cast<int>(parsed->size()), parsed->data());
        return 0;
    case ValueType::FloatList:
        if (const auto parsed = ParseFloatList(value, problem))
            return manager.putFloatArray(k, static_cast<int>(parsed->size()), parsed->data());
        return 0;
    }
    return 0;
}

namespace {

ToolResult set(const Invocation& invocation, ConfigManager& manager) {
    // Past this point the operands are exactly section, key and value; the form with KEY=VALUE
    // assignments is handled elsewhere.
    if (!IsSingleAssignment(invocation.operands))
        return SetSeveral(invocation, manager);
    const std::wstring& section = invocation.operands[0];
    const std::wstring& key = invocation.operands[1];
    const std::wstring& value = invocation.operands[2];
    const ValueType type = invocation.type.value_or(ValueType::String);
    // Has to run before the put. A value with a line break in it, such as "1", a break and "b=2",
    // would be read back as two lines and add a key b.
    const std::wstring structure = StructureProblem(section, key, value);
    if (!structure.empty())
        return ToolResult::Failure(kExitFailed, L"refused: " + structure +
                                                    L", which would change the structure of "
                                                    L"the file; nothing was written");
    manager.setSection(section.c_str());
    std::wstring problem;
    if (!PutTyped(manager, key, type, value, problem)) {
        // Tells the two causes of a 0 apart: a text that the type refused, or a write that failed.
        if (!problem.empty())
            return refusedValue(value, problem);
        return WriteFailed(manager, {&section, &key, &value});
    }
    if (!invocation.json)
        return {};
    // Shows what a typed read now gives, which is what the host will read.
    Shown shown;
    // The write is done by now, so a value that does not read back is shown as null and not as a
    // failure. The stored text is read, not the argument: floats are stored with six decimals, so
    // 0.1234567 shows as about 0.123457.
    if (readTyped(manager, key, type, stringValue(manager, key), shown) != ReadOutcome::Value)
        shown.json = L"null";
    return ToolResult::Output(valueObject(section, key, type, shown));
}

// A delete's result: nothing to delete is no error.
ToolResult removed(const Invocation& invocation, const std::wstring& section,
                   const std::wstring* key, bool removedAnything) {
    // Without --json, the two outcomes look the same to the caller. With it, "removed" tells them
    // apart, and "key" is left out when a whole section was deleted.
    if (!invocation.json)
        return {};
    JsonObject object;
    object.Add(L"section", JsonString(section));
    if (key)
        object.Add(L"key", JsonString(*key));
    object.Add(L"removed", JsonBool(removedAnything));
    return ToolResult::Output(object.Text() + L"\n");
}

ToolResult unset(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    const std::wstring& key = invocation.operands[1];
    manager.setSection(section.c_str());
    // Takes the missing key out first, so that a 0 from deleteKey can be reported as a failed
    // write. It also avoids a write when there is nothing to delete, including when there is no
    // file.
    if (!manager.keyExists(key.c_str()))
        return removed(invocation, section, &key, false);
    if (!manager.deleteKey(key.c_str()))
        return WriteFailed(manager, {});
    return removed(invocation, section, &key, true);
}

ToolResult removeSection(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    // The same order as in unset. No setSection is needed, as both calls take the section by name.
    if (!manager.sectionExists(section.c_str()))
        return removed(invocation, section, nullptr, false);
    if (!manager.deleteSection(section.c_str()))
        return WriteFailed(manager, {});
    return removed(invocation, section, nullptr, true);
}

// An empty list prints nothing in plain form but an empty array with --json, so a JSON reader
// always has a value to parse.
ToolResult nameList(const Invocation& invocation, const std::vector<std::wstring>& names) {
    std::wstring out;
    if (invocation.json) {
        std::vector<std::wstring> json;
        json.reserve(names.size());
        for (const std::wstring& name : names)
            json.push_back(JsonString(name));
        out = JsonArray(json) + L"\n";
    } else {
        for (const std::wstring& name : names)
            out += name + L"\n";
    }
    return ToolResult::Output(out);
}

ToolResult sections(const Invocation& invocation, ConfigManager& manager) {
    // Without this check, a missing file would look like a file that has no sections.
    if (auto problem = FileProblem(manager))
        return *problem;
    return nameList(invocation, sectionNames(manager));
}

ToolResult keys(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    if (auto problem = FileProblem(manager))
        return *problem;
    // Lets an existing section without keys give an empty list and success, while a missing one
    // gives status 1.
    if (!manager.sectionExists(section.c_str()))
        return absent(manager, section, nullptr);
    manager.setSection(section.c_str());
    return nameList(invocation, keyNames(manager));
}

// The keys and values of `section`: key=value lines, or a JSON object.
std::wstring sectionListing(ConfigManager& manager, const std::wstring& section, bool json) {
    // Leaves `section` selected on the manager; a caller that goes on with another section has to
    // select it again.
    manager.setSection(section.c_str());
    std::wstring out;
    JsonObject object;
    for (const std::wstring& key : keyNames(manager)) {
        // Values are shown as text, and as strings in JSON too, since --type plays no part here. A
        // repeated key is listed once, with the value that the manager gives for its name.
        const std::wstring value = stringValue(manager, key);
        if (json)
            object.Add(key, JsonString(value));
        else
            out.append(key).append(L"=").append(value).append(L"\n");
    }
    // The object has no line end because list may nest it in another object; the plain lines each
    // have their own.
    return json ? object.Text() : out;
}

ToolResult list(const Invocation& invocation, ConfigManager& manager) {
    if (auto problem = FileProblem(manager))
        return *problem;
    if (!invocation.operands.empty()) {
        const std::wstring& section = invocation.operands[0];
        if (!manager.sectionExists(section.c_str()))
            return absent(manager, section, nullptr);
        std::wstring out = sectionListing(manager, section, invocation.json);
        // Adds the line end that only the JSON form lacks.
        return ToolResult::Output(invocation.json ? out + L"\n" : out);
    }
    std::wstring out;
    JsonObject object;
    // The names are copied into a vector before the loop, so selecting each section inside it
    // cannot disturb the iteration.
    for (const std::wstring& section : sectionNames(manager)) {
        if (invocation.json) {
            // The inner object goes in as raw JSON, which gives an object of objects: section,
            // then key, then value.
            object.Add(section, sectionListing(manager, section, true));
        } else {
            // A blank line goes between sections but not before the first, so the output can be
            // read as an INI file.
            if (!out.empty())
                out += L"\n";
            out += L"[" + section + L"]\n" + sectionListing(manager, section, false);
        }
    }
    return ToolResult::Output(invocation.json ? object.Text() + L"\n" : out);
}

ToolResult exists(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    // The key is optional; a null pointer stands for a question about the section alone.
    const std::wstring* key = invocation.operands.size() > 1 ? &invocation.operands[1] : nullptr;
    bool found = false;
    if (key) {
        manager.setSection(section.c_str());
        found = manager.keyExists(key->c_str()) != 0;
    } else {
        found = manager.sectionExists(section.c_str()) != 0;
    }
    // The result is built by hand and not through absent, as "no" is an answer here and not an
    // error that needs a message. A missing file is not checked separately and gives the same
    // status as a missing section.
    ToolResult result;
    result.status = found ? kExitSuccess : kExitAbsent;
    if (invocation.json) {
        JsonObject object;
        object.Add(L"section", JsonString(section));
        if (key)
            object.Add(L"key", JsonString(*key));
        object.Add(L"exists", JsonBool(found));
        result.out = object.Text() + L"\n";
    }
    return result;
}

} // namespace

// A new file command needs a case here besides its function. The manager must already stand for
// the file to work on, since nothing below chooses one.
ToolResult RunFileCommand(const Invocation& invocation, ConfigManager& manager) {
    switch (invocation.command) {
    case Command::Get:
        return get(invocation, manager);
    case Command::Set:
        return set(invocation, manager);
    case Command::Unset:
        return unset(invocation, manager);
    case Command::RemoveSection:
        return removeSection(invocation, manager);
    case Command::Sections:
        return sections(invocation, manager);
    case Command::Keys:
        return keys(invocation, manager);
    case Command::List:
        return list(invocation, manager);
    case Command::Exists:
        return exists(invocation, manager);
    case Command::Batch:
        return Batch(invocation, manager);
    case Command::Increment:
        return Increment(invocation, manager);
    default:
        // Watch, Path, Dirs and Help have no case here; sending one of them to this function ends
        // in the internal error below.
        break;
    }
    return ToolResult::Failure(kExitFailed, L"internal error: not a file command");
}

} // namespace tarvo_ini
