/*
 * Carries out the commands that make several changes at once or compute a value from the stored
 * one. SetSeveral and Batch turn operands or input lines into a list of Change records, and
 * applyAll checks the whole list before it writes it through a single manager.batch call.
 * Increment reads, adds and stores within one manager.update call. Both callbacks return false to
 * give up, and what they leave in captured variables decides whether the message blames a value or
 * the write itself.
 */
#include "Changes.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Json.h"
#include "Problems.h"
#include "Text.h"
#include "ValueTypes.h"
#include "tarvoutil/ProfileInput.h"
#include "tarvoutil/WStr.h"

namespace tarvo_ini {
namespace {

// Fields that a kind does not use stay empty: the value for Unset, the key and the value for
// RemoveSection. The origin must be set before applyAll runs, because each refusal message starts
// with it.
struct Change {
    enum class Kind { Set, Unset, RemoveSection };
    Kind kind = Kind::Set;
    std::wstring section;
    std::wstring key;
    std::wstring value;
    std::wstring origin; // how the user gave it, for messages: "line 3", "assignment 2"
};

// A name that the engine takes as the empty name (nothing but blanks).
bool isBlankName(const std::wstring& name) {
    return TarvoSDK::Util::ProfileName(name.c_str()).empty();
}

// The message promises that nothing was written, so this fits only before the batch or after a
// batch that reported failure.
ToolResult refused(const Change& change, const std::wstring& why) {
    return ToolResult::Failure(kExitFailed,
                               change.origin + L" is refused: " + why + L"; nothing was written");
}

// True when `value` is text that set --type `type` takes.
bool parses(ValueType type, const std::wstring& value, std::wstring& problem) {
    // Only the success of the parse counts here; the parsed value is dropped and PutTyped gets the
    // text again. On failure, problem holds the words that follow "is" in the message. A type that
    // matches no case is refused.
    switch (type) {
    case ValueType::String:
        return true;
    case ValueType::Int:
        return ParseInt(value, problem).has_value();
    case ValueType::UInt:
        return ParseUInt(value, problem).has_value();
    case ValueType::Bool:
        return ParseBool(value, problem).has_value();
    case ValueType::Float:
        return ParseFloat(value, problem).has_value();
    case ValueType::IntList:
        return ParseIntList(value, problem).has_value();
    case ValueType::UIntList:
        return ParseUIntList(value, problem).has_value();
    case ValueType::FloatList:
        return ParseFloatList(value, problem).has_value();
    }
    return false;
}

// Why a change cannot be written at all, before anything is tried; empty when it can.
std::wstring problemOf(const Change& change, ValueType type) {
    if (isBlankName(change.section))
        return L"the section name is empty";
    // remove-section has no key, so an empty one is no mistake there.
    if (change.kind != Change::Kind::RemoveSection && isBlankName(change.key))
        return L"the key name is empty";
    // Runs for removals too, with their unused texts empty.
    const std::wstring structure = StructureProblem(change.section, change.key, change.value);
    if (!structure.empty())
        return structure + L", which would change the structure of the file";
    std::wstring problem;
    if (change.kind == Change::Kind::Set && !parses(type, change.value, problem))
        return Quoted(change.value) + L" is " + problem;
    return {};
}

// Applies every change through one batch of the manager; the first refused one is named.
ToolResult applyAll(const Invocation& invocation, ConfigManager& manager,
                    const std::vector<Change>& changes) {
    // Without --type a value is plain text, and parses accepts any.
    const ValueType type = invocation.type.value_or(ValueType::String);
    // The whole list is checked before the batch starts. If the third of five changes is bad, the
    // first two have not been tried yet.
    for (const Change& change : changes) {
        const std::wstring problem = problemOf(change, type);
        if (!problem.empty())
            return refused(change, problem);
    }
    // Points into changes, which outlives the batch call, so it can still be used after the lambda
    // has returned.
    const Change* failed = nullptr;
    std::wstring problem;
    const int written = manager.batch([&](ConfigManager& view) {
        for (const Change& change : changes) {
            // Set anew for each change, because neighbouring lines of a batch may name different
            // sections and the manager keeps the last one.
            view.setSection(change.section.c_str());
            int result = 1;
            switch (change.kind) {
            case Change::Kind::Set:
                result = PutTyped(view, change.key, type, change.value, problem);
                break;
            case Change::Kind::Unset:
                result = view.deleteKey(change.key.c_str());
                break;
            case Change::Kind::RemoveSection:
                result = view.deleteSection(change.section.c_str());
                break;
            }
            if (!result) {
                // Remembers the change for the message; returning false then leaves the remaining
                // changes untried.
                failed = &change;
                return false;
            }
        }
        return true;
    });
    if (!written) {
        // A problem text means that the value was the reason. Without one the write itself failed,
        // and WriteFailed gets the names and values of all changes to explain it.
        if (failed && !problem.empty())
            return refused(*failed, Quoted(failed->value) + L" is " + problem);
        std::vector<const std::wstring*> texts;
        for (const Change& change : changes)
            texts.insert(texts.end(), {&change.section, &change.key, &change.value});
        return WriteFailed(manager, texts);
    }
    // Plain mode prints nothing on success.
    if (!invocation.json)
        return {};
    JsonObject object;
    object.Add(L"changes", IntText(static_cast<long long>(changes.size())));
    return ToolResult::Output(object.Text() + L"\n");
}

// The next word of a change line from `at`: up to a blank, or in double quotes, where a
// backslash before a quote or a backslash keeps that character; nullopt at the end of the line
// or for an open quote.
std::optional<std::wstring> nextWord(const std::wstring& line, std::size_t& at) {
    // After a word, at stands right behind it, so repeated calls walk through the line.
    while (at < line.size() && (line[at] == L' ' || line[at] == L'\t'))
        ++at;
    if (at >= line.size())
        return std::nullopt;
    std::wstring word;
    // Quotes count only at the start of a word: a"b is a word of three characters.
    if (line[at] != L'"') {
        while (at < line.size() && line[at] != L' ' && line[at] != L'\t')
            word.push_back(line[at++]);
        return word;
    }
    // The text "a \"b\"" gives a "b" without the outer quotes, while a backslash before any other
    // character stays, as in "C:\dir". An empty pair of quotes gives an empty word, which is not
    // the same as nullopt.
    for (++at; at < line.size(); ++at) {
        if (line[at] == L'"') {
            ++at;
            return word;
        }
        if (line[at] == L'\\' && at + 1 < line.size() &&
            (line[at + 1] == L'"' || line[at + 1] == L'\\'))
            ++at;
        word.push_back(line[at]);
    }
    return std::nullopt;
}

// One change line; nullopt, with `error` set, when it is not one.
std::optional<Change> changeOfLine(const std::wstring& line, std::wstring& error) {
    std::size_t at = 0;
    // A missing word equals none of the command names below, so a line that starts with an open
    // quote ends in the error for an unknown command.
    const std::optional<std::wstring> command = nextWord(line, at);
    std::optional<std::wstring> section = nextWord(line, at);
    Change change;
    if (command == L"remove-section") {
        change.kind = Change::Kind::RemoveSection;
    } else if (command == L"unset" || command == L"set") {
        change.kind = *command == L"set" ? Change::Kind::Set : Change::Kind::Unset;
        const std::optional<std::wstring> key = nextWord(line, at);
        if (!key) {
            error = L"needs a key";
            return std::nullopt;
        }
        change.key = *key;
    } else {
        error = L"is not set, unset or remove-section";
        return std::nullopt;
    }
    // Only remove-section can get here without a section. For the other two a line without one has
    // no key either and was turned away above.
    if (!section) {
        error = L"needs a section";
        return std::nullopt;
    }
    change.section = *section;
    if (change.kind == Change::Kind::Set) {
        // The value is the rest of the line after the blanks that follow the key.
        while (at < line.size() && (line[at] == L' ' || line[at] == L'\t'))
            ++at;
        // The value is not read as a word, so quotes, trailing blanks and '#' in it are kept. "set
        // S k" leaves at at the end of the line and stores an empty value.
        change.value = line.substr(at);
    } else if (nextWord(line, at)) {
        error = L"has more than its names";
        return std::nullopt;
    }
    return change;
}

} // namespace

ToolResult SetSeveral(const Invocation& invocation, ConfigManager& manager) {
    std::vector<Change> changes;
    // Operand 0 is the section, so i is also the number of the assignment in messages, counted
    // from 1.
    for (std::size_t i = 1; i < invocation.operands.size(); ++i) {
        const std::wstring& operand = invocation.operands[i];
        Change change;
        change.section = invocation.operands[0];
        change.origin = L"assignment " + std::to_wstring(i) + L" (" + Quoted(operand) + L")";
        const std::size_t equals = operand.find(L'=');
        if (equals == std::wstring::npos)
            return ToolResult::Failure(kExitFailed,
                                       change.origin + L" is not KEY=VALUE; nothing was written");
        // The first '=' divides the operand: a=b=c gives key a and value b=c. An operand such as
        // =v gives an empty key, which problemOf refuses.
        change.key = operand.substr(0, equals);
        change.value = operand.substr(equals + 1);
        changes.push_back(std::move(change));
    }
    return applyAll(invocation, manager, changes);
}

ToolResult Batch(const Invocation& invocation, ConfigManager& manager) {
    std::vector<Change> changes;
    const std::wstring& input = invocation.input;
    std::size_t number = 0;
    // The body moves at forward itself. After the last line at is beyond the end, and a final line
    // break does not produce an extra empty line.
    for (std::size_t at = 0; at < input.size();) {
        std::size_t end = input.find(L'\n', at);
        if (end == std::wstring::npos)
            end = input.size();
        std::wstring line = input.substr(at, end - at);
        at = end + 1;
        // Blank lines and comments are counted too, so the number in a message is the line's place
        // in the input.
        ++number;
        // Input with CRLF line ends would otherwise leave a carriage return at the end of each
        // value.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // A '#' opens a comment only as the first character that is not a blank; later in the line
        // it belongs to the text.
        const std::size_t first = line.find_first_not_of(L" \t");
        if (first == std::wstring::npos || line[first] == L'#')
            continue;
        std::wstring error;
        std::optional<Change> change = changeOfLine(line, error);
        const std::wstring origin =
            L"line " + std::to_wstring(number) + L" (" + OneLine(line) + L")";
        if (!change) {
            std::wstring message = origin;
            message.append(L" ").append(error).append(L"; nothing was written");
            return ToolResult::Failure(kExitFailed, message);
        }
        change->origin = origin;
        changes.push_back(std::move(*change));
    }
    return applyAll(invocation, manager, changes);
}

// Expects two or three operands, which the command table ensures; without the third the step is 1.
ToolResult Increment(const Invocation& invocation, ConfigManager& manager) {
    const std::wstring& section = invocation.operands[0];
    const std::wstring& key = invocation.operands[1];
    std::wstring problem;
    // The sum is made in long long because two int values can exceed an int: INT_MAX + INT_MAX
    // would overflow there but fits here.
    long long step = 1;
    if (invocation.operands.size() == 3) {
        const std::optional<int> parsed = ParseInt(invocation.operands[2], problem);
        if (!parsed)
            return ToolResult::Failure(kExitFailed,
                                       L"N " + Quoted(invocation.operands[2]) + L" is " + problem);
        step = *parsed;
    }
    const std::wstring where = L"key " + Quoted(key) + L" in section " + Bracketed(section);
    long long next = 0;
    std::wstring holds;
    // The value is read through the same view that stores the sum, so both belong to one update.
    // The lambda leaves next, problem and holds behind for the messages after it.
    const int written = manager.update([&](ConfigManager& view) {
        view.setSection(section.c_str());
        WStr text;
        view.getString(key.c_str(), text);
        const std::wstring current(text.data() ? text.data() : L"");
        long long value = 0;
        // An empty text counts as 0, so a plain incr on it stores 1.
        if (!current.empty()) {
            const std::optional<int> parsed = ParseInt(current, problem);
            if (!parsed) {
                holds = current;
                return false;
            }
            value = *parsed;
        }
        next = value + step;
        // For a stored 2147483647 and step 1 the sum is 2147483648, so the update is given up
        // before the cast to int could change the value.
        if (next < INT_MIN || next > INT_MAX) {
            problem = L"beyond the range of an int";
            holds = current;
            return false;
        }
        return view.putInt(key.c_str(), static_cast<int>(next)) != 0;
    });
    if (!written) {
        // The problem is set only for a stored text that is no int or a sum out of range. If
        // putInt failed it is still empty, and WriteFailed explains the failure.
        if (!problem.empty())
            return ToolResult::Failure(kExitFailed, where + L" holds " + Quoted(holds) + L"; " +
                                                        L"the sum is not written: " + problem);
        return WriteFailed(manager, {&section, &key});
    }
    // Prints the new value, so a script gets the number it has just stored without a second call.
    if (!invocation.json)
        return ToolResult::Output(IntText(next) + L"\n");
    JsonObject object;
    object.Add(L"section", JsonString(section));
    object.Add(L"key", JsonString(key));
    object.Add(L"value", IntText(next));
    return ToolResult::Output(object.Text() + L"\n");
}

} // namespace tarvo_ini
