// Random sequences of ConfigManager operations (every value type, lists, deletes, sections,
// enumeration, setIniFile, copies) by two managers on two real files, against a simple model
// of what the files hold and what each manager remembers. Every result, every value read and
// every name list must be what the model says; at the end fresh managers read both files back.
//
// Input: a stream of operations, each a byte (bit 0: which manager; the rest: the operation)
// followed by the bytes of its arguments (see run()).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/NumberRules.h"
#include "os/System.h"
#include "tarvo/ConfigManager.h"

namespace {

namespace fs = std::filesystem;
using tarvo_fuzz::FuzzInput;
using TarvoSDK::ULong;

// --- Names and values --------------------------------------------------------------------------

// Sections and keys to choose from: case variants, blanks to trim, characters that look like
// structure, the nameless section, names that must be refused, and letters beyond ASCII that
// the engine folds.
const wchar_t* const kSections[] = {
    L"s",   L"S",  L"t",   L" s ",    L"",    L"\t",  L"\u00E4", L"\u00C4",
    L"a]b", L"[x", L"x y", L"Sect;1", L"s\n", L"\rt", L"=",      L"#c",
};
// By safeKey, "=bad", "[bad", " ;bad" and "k\r" are refused in a put, while "#k", "a;b" and "k["
// are accepted. "k", "K", " k " and "k\x1A" all name one key, so puts through different spellings
// meet in the same entry.
const wchar_t* const kKeys[] = {
    L"k",    L"K",     L"key2", L" k ",    L"#k",     L"a;b", L"",    L"=bad",
    L"[bad", L" ;bad", L"k\r",  L"\u00E4", L"\u00C4", L"k[",  L"x y", L"k\x1A",
};
// Pieces of values: plain text, numbers, blanks to trim, quotes, structure characters, line
// breaks (refused), characters beyond ASCII.
const wchar_t* const kPieces[] = {
    L"a",   L"B",  L"1",    L"-",  L".",          L"0x",          L"9",          L"e5",
    L" ",   L"\t", L"\x1A", L"\"", L"'",          L"=",           L";",          L"[",
    L"]",   L"#",  L"\n",   L"\r", L"\u00E4",     L"\u20AC",      L"\U0001F600", L"inf",
    L"nan", L",",  L"+",    L"0",  L"4294967296", L"-2147483649", L"  ",         L"x",
};

// The table's length is taken from its type, so entries can be added without touching the callers.
// Doing so can change which name a saved input picks.
template <std::size_t N> const wchar_t* pick(FuzzInput& input, const wchar_t* const (&table)[N]) {
    return table[input.Below(N)];
}

// Joins 0 to 6 pieces. No pieces give an empty value, and pieces such as a quote, "a" and a quote
// give a quoted one, which readAs then has to unwrap.
std::wstring valueText(FuzzInput& input) {
    std::wstring text;
    const std::size_t pieces = input.Below(7);
    for (std::size_t i = 0; i < pieces; ++i)
        text += pick(input, kPieces);
    return text;
}

// --- The rules the model needs -------------------------------------------------------------------

bool isBlank(wchar_t c) {
    // The range from tab to carriage return takes in both line break characters, so trim removes
    // them too. That is why the refusal rules look for line breaks before they trim.
    return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A;
}

// Text made of blanks alone gives "", since the second loop stops at begin.
std::wstring trim(const std::wstring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Trailing blanks stay in the stored text; readAs removes them when the value is read.
std::wstring withoutLeadingBlanks(const std::wstring& text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    return text.substr(begin);
}

// What a stored value reads as: trimmed, then one pair of matching quotes removed.
std::wstring readAs(const std::wstring& stored) {
    std::wstring text = trim(stored);
    // The size test keeps a lone quote from being taken as its own partner. Blanks inside the
    // quotes survive because trimming came first: "' a '" reads as " a ". One pair goes at most,
    // so "''a''" reads as "'a'".
    if (text.size() >= 2 && (text.front() == L'"' || text.front() == L'\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// The engine's folding, for the characters of the name tables.
wchar_t engineFold(wchar_t c) {
    // ASCII letters move down by 32, so 'a' (97) becomes 'A' (65), and U+00E4 becomes U+00C4. A
    // new letter pair in the name tables needs its folding added here, or the model will see two
    // names where the engine sees one.
    if (c >= L'a' && c <= L'z')
        return static_cast<wchar_t>(c - 32);
    return c == 0xE4 ? static_cast<wchar_t>(0xC4) : c;
}
// Both sides are trimmed and folded, so " s " and "S" are the same name. The sizes are compared
// first because std::equal reads as many characters from y as x has.
bool sameName(const std::wstring& a, const std::wstring& b) {
    const std::wstring x = trim(a);
    const std::wstring y = trim(b);
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(),
                      [](wchar_t p, wchar_t q) { return engineFold(p) == engineFold(q); });
}
// The manager's own comparison of a given name with a listed one: whole, trimmed and folded as
// the engine takes names, so that existence tests agree with reads.
bool managerMatches(const std::wstring& given, const std::wstring& listed) {
    // The listed name is taken as it is, because the model trims names when it stores them. A
    // given name that trims to "" matches nothing, as the name lists leave out empty names.
    const std::wstring name = trim(given);
    return name.size() == listed.size() &&
           std::equal(name.begin(), name.end(), listed.begin(),
                      [](wchar_t p, wchar_t q) { return engineFold(p) == engineFold(q); });
}

// Either character counts alone; they need not come as a pair.
bool hasLineBreak(const std::wstring& text) {
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}
// The test sees the untrimmed name: "s\n" is refused although trimming would make it plain "s".
// Brackets are allowed, so "a]b" and "[x" pass.
bool safeSection(const std::wstring& section) {
    return !hasLineBreak(section);
}
// An '=' is refused anywhere in the key, but '[' and ';' only as the first character after
// trimming: " ;bad" is refused and "a;b" passes. An empty name is allowed and stands for a key of
// its own.
bool safeKey(const std::wstring& key) {
    if (hasLineBreak(key) || key.find(L'=') != std::wstring::npos)
        return false;
    const std::wstring name = trim(key);
    return name.empty() || (name[0] != L'[' && name[0] != L';');
}

// --- The model ---------------------------------------------------------------------------------

struct KeyModel {
    std::wstring name;   // as listed: the first spelling, trimmed
    std::wstring stored; // the value as stored (without leading blanks)
};
// The name is the first spelling used, trimmed; "" is the nameless section. Keys stay in the order
// in which they were first put.
struct SectionModel {
    std::wstring name;
    std::vector<KeyModel> keys;
};
struct FileModel {
    std::vector<SectionModel> sections; // in file order

    // The pointer leads into the vector, so it must not be used after a section is added or
    // erased. Since set looks here before it adds, no two sections match the same name.
    SectionModel* find(const std::wstring& name) {
        for (SectionModel& section : sections) {
            if (sameName(section.name, name))
                return &section;
        }
        return nullptr;
    }
    // Null means that the section or the key is absent; the caller can't tell which.
    const KeyModel* find(const std::wstring& section, const std::wstring& key) {
        SectionModel* s = find(section);
        if (!s)
            return nullptr;
        for (const KeyModel& k : s->keys) {
            if (sameName(k.name, key))
                return &k;
        }
        return nullptr;
    }
    // What a read of the key gives ("" when absent).
    std::wstring read(const std::wstring& section, const std::wstring& key) {
        const KeyModel* k = find(section, key);
        // An absent key and one stored empty both read as "", which is why the typed getters below
        // treat the two alike.
        return k ? readAs(k->stored) : std::wstring();
    }
    // The nameless section is left out of the list, though its keys can still be read and written
    // by setting the section to "".
    std::vector<std::wstring> sectionNames() const {
        std::vector<std::wstring> names;
        for (const SectionModel& section : sections) {
            if (!section.name.empty())
                names.push_back(section.name);
        }
        return names;
    }
    // A key with an empty name is left out in the same way. An absent section gives an empty list,
    // not a failure.
    std::vector<std::wstring> keyNames(const std::wstring& section) {
        std::vector<std::wstring> names;
        if (SectionModel* s = find(section)) {
            for (const KeyModel& k : s->keys) {
                if (!k.name.empty())
                    names.push_back(k.name);
            }
        }
        return names;
    }
    // A later spelling changes the value but not the listed name: after a put to "k", a put to "K"
    // leaves "k" in the list with the new value.
    void set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
        SectionModel* s = find(section);
        if (!s) {
            sections.push_back({trim(section), {}});
            // The pointer is taken after the push, which may have moved the sections.
            s = &sections.back();
        }
        for (KeyModel& k : s->keys) {
            if (sameName(k.name, key)) {
                k.stored = withoutLeadingBlanks(value);
                return;
            }
        }
        s->keys.push_back({trim(key), withoutLeadingBlanks(value)});
    }
    // The section stays even when its last key goes, so it is still expected in the list of
    // sections.
    void deleteKey(const std::wstring& section, const std::wstring& key) {
        if (SectionModel* s = find(section))
            s->keys.erase(std::remove_if(s->keys.begin(), s->keys.end(),
                                         [&](const KeyModel& k) { return sameName(k.name, key); }),
                          s->keys.end());
    }
    // Deleting an absent section changes nothing, and expectDelete still wants success for it.
    void deleteSection(const std::wstring& section) {
        sections.erase(
            std::remove_if(sections.begin(), sections.end(),
                           [&](const SectionModel& s) { return sameName(s.name, section); }),
            sections.end());
    }
};

// What one manager remembers, apart from the file's contents. The flag and the name are separate
// because clearing the section stops puts and reads, yet deleteKey goes on using the last name
// set.
struct ManagerModel {
    int file = 0;
    bool sectionSet = false;
    std::wstring section; // the last one set (kept by setSection(null)); "" at first
    // While this is true, sectionExists is expected to answer from cache even if the other manager
    // has since changed the file.
    bool cacheValid = false;
    std::vector<std::wstring> cache; // the section names as the cache holds them
};

// A name list as the engine gives it: each name and a NUL.
std::wstring listText(const std::vector<std::wstring>& names) {
    // Names "k" and "key2" give 7 characters: 2 for "k" and its NUL, 5 for "key2" and its NUL. The
    // final NUL that ends the whole list is not part of this text; callers add 1 for it.
    std::wstring list;
    for (const std::wstring& name : names) {
        list += name;
        list.push_back(L'\0');
    }
    return list;
}

std::vector<std::wstring> namesOf(const TarvoSDK::Array<WStr>& array) {
    std::vector<std::wstring> names;
    for (TarvoSDK::ArrayLength i = 0; i < array.LengthUsed(); ++i)
        names.emplace_back(array.Data()[i].data());
    return names;
}

bool sameFloat(float a, float b) {
    // Two NaNs count as equal whatever their bits, so this must be settled before the comparison
    // of bytes.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Bit for bit, so that +0 and -0 differ.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// --- The files -----------------------------------------------------------------------------------

struct Folder {
    Folder() {
        std::random_device random;
        // The random number keeps processes that run at the same time out of each other's files.
        path = fs::temp_directory_path() / ("tarvo-fuzz-" + std::to_string(random()));
        fs::create_directories(path);
        // No per-user folder created for the default INI directory of a new manager.
        TarvoSDK::os::Real().SetEnvironmentValue(L"TARVOUTIL_PROFILE_DIRS", L"0");
        files[0] = (path / "first.ini").wstring();
        files[1] = (path / "second.ini").wstring();
    }
    ~Folder() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not let out.
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
    std::wstring files[2];
};

// Built on first use and kept until the process ends, so all runs share one folder and the pointer
// a Run takes to its files stays valid.
Folder& folder() {
    static Folder instance;
    return instance;
}

// --- One run -------------------------------------------------------------------------------------

class Run {
public:
    // Taking the files first creates the folder and sets its environment value before any manager
    // is built; this relies on files_ being declared ahead of managers_.
    Run() : files_(folder().files) {
        // Room for both managers up front means that adding the second does not move the first.
        managers_.reserve(2);
        for (int f = 0; f < 2; ++f) {
            std::error_code error;
            // Files left by the previous run go away, so the empty contents_ are true at the
            // start. A missing file is no problem.
            fs::remove(fs::path(files_[f]), error);
        }
        for (int m = 0; m < 2; ++m) {
            managers_.emplace_back(L"Fuzz", L"Fuzz", 0);
            // Both managers start on the first file, as ManagerModel does with file 0.
            FUZZ_CHECK(managers_[static_cast<std::size_t>(m)].setIniFile(files_[0].c_str()) == 1);
        }
    }

    // Does one operation on the real manager and on its model. Byte 11, for example, has bit 0 set
    // and 11 >> 1 = 5, so manager 1 does case 5. Adding a case changes the divisor and so the
    // meaning of saved inputs.
    void step(FuzzInput& input) {
        const std::uint8_t op = input.Byte();
        const std::size_t which = op & 1;
        ConfigManager& m = managers_[which];
        ManagerModel& mm = models_[which];
        switch ((op >> 1) % 23) {
        case 0: {
            const bool clear = input.Byte() % 5 == 0;
            // The name is drawn even when the section is being cleared, so both ways use up the
            // same arguments.
            const std::wstring name = pick(input, kSections);
            m.setSection(clear ? nullptr : name.c_str());
            if (clear) {
                mm.sectionSet = false;
            } else {
                mm.sectionSet = true;
                mm.section = name;
            }
            // The manager must give back the name exactly as set, untrimmed, and null once
            // cleared.
            FUZZ_CHECK(mm.sectionSet ? m.getSectionName() == mm.section
                                     : m.getSectionName() == nullptr);
            break;
        }
        case 1: {
            const int f = input.Byte() & 1;
            FUZZ_CHECK(m.setIniFile(files_[f].c_str()) == 1);
            FUZZ_CHECK(files_[f] == m.getIniFile());
            mm.file = f;
            // The cache is dropped even when the same file is chosen again.
            mm.cacheValid = false;
            break;
        }
        case 2:
        case 3: {
            // Key and value are drawn in separate statements, so the order in which they use the
            // input is fixed.
            const std::wstring key = pick(input, kKeys);
            const std::wstring value = valueText(input);
            expectPut(mm, key, value, m.putString(key.c_str(), value.c_str()));
            break;
        }
        case 4: {
            const std::wstring key = pick(input, kKeys);
            const int value = static_cast<int>(input.Word());
            expectPut(mm, key, std::to_wstring(value), m.putInt(key.c_str(), value));
            break;
        }
        case 5: {
            const std::wstring key = pick(input, kKeys);
            const unsigned long long value =
                (static_cast<unsigned long long>(input.Word()) << 32) | input.Word();
            const int result = (input.Byte() & 1)
                                   ? m.putULongLong(key.c_str(), value)
                                   : m.putULong(key.c_str(), static_cast<ULong>(value));
            // Both functions store just the low 32 bits: 0x100000001 is written as "1".
            expectPut(mm, key, std::to_wstring(value & 0xFFFFFFFFu), result);
            break;
        }
        case 6: {
            const std::wstring key = pick(input, kKeys);
            const bool value = input.Byte() & 1;
            expectPut(mm, key, value ? L"1" : L"0", m.putBool(key.c_str(), value));
            break;
        }
        case 7: {
            const std::wstring key = pick(input, kKeys);
            // Any 32 bits may come up, so NaNs, infinities and negative zero are put as well.
            // memcpy turns the bits into a float without breaking the aliasing rules.
            const std::uint32_t bits = input.Word();
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            expectPut(mm, key, tarvo_fuzz::FloatText(value), m.putFloat(key.c_str(), value));
            break;
        }
        case 8:
            putList(input, m, mm);
            break;
        case 9:
        case 10:
            getString(input, m, mm);
            break;
        case 11:
            getInt(input, m, mm);
            break;
        case 12:
            getUnsigned(input, m, mm);
            break;
        case 13:
            getFloat(input, m, mm);
            break;
        case 14:
            getList(input, m, mm);
            break;
        case 15: {
            const bool null = input.Byte() % 8 == 0;
            const std::wstring key = pick(input, kKeys);
            const int result = m.deleteKey(null ? nullptr : key.c_str());
            if (null) {
                // A null key fails before anything else happens, so the model's cache stays as it
                // was.
                FUZZ_CHECK(result == 0);
                break;
            }
            mm.cacheValid = false;
            // No test of sectionSet here: deleteKey works on the last section set even after
            // setSection(nullptr). The delete through putString in case 17 does need a current
            // section.
            expectDelete(mm, mm.section, key, result);
            break;
        }
        case 16: {
            const std::uint8_t how = input.Byte();
            const std::wstring section = pick(input, kSections);
            if (how % 4 == 0) {
                // Through putString with a null key: the current section.
                const int result = m.putString(nullptr, L"ignored");
                // Without a current section the call does nothing and the cache is kept.
                if (!mm.sectionSet) {
                    FUZZ_CHECK(result == 0);
                    break;
                }
                mm.cacheValid = false;
                expectDelete(mm, mm.section, std::wstring(), result, true);
            } else if (how % 4 == 1) {
                // A null section is the flush.
                FUZZ_CHECK(m.deleteSection(nullptr) == 1);
                // The flush leaves the file's contents alone but still drops the cache.
                mm.cacheValid = false;
            } else {
                // The cache goes before the outcome is known, because a refused delete drops it
                // too.
                mm.cacheValid = false;
                expectDelete(mm, section, std::wstring(), m.deleteSection(section.c_str()), true);
            }
            break;
        }
        case 17: {
            // A delete through putString with a null value.
            const std::wstring key = pick(input, kKeys);
            const int result = m.putString(key.c_str(), nullptr);
            if (!mm.sectionSet) {
                FUZZ_CHECK(result == 0);
                break;
            }
            mm.cacheValid = false;
            expectDelete(mm, mm.section, key, result);
            break;
        }
        case 18: {
            const std::wstring key = pick(input, kKeys);
            int expected = 0;
            if (mm.sectionSet) {
                // The key is not checked with safeKey: "k\r" can't be put, but it trims to "k" and
                // so is reported as existing when "k" is there.
                for (const std::wstring& name : file(mm).keyNames(mm.section))
                    expected |= managerMatches(key, name) ? 1 : 0;
            }
            FUZZ_CHECK(m.keyExists(key.c_str()) == expected);
            FUZZ_CHECK(m.keyExists(nullptr) == 0);
            break;
        }
        case 19: {
            const std::wstring section = pick(input, kSections);
            // The list is read once and then reused. If manager 0 asks for "t" and gets 0, and
            // manager 1 then puts a key in "t", manager 0 still answers 0 until one of its own
            // operations drops its cache.
            if (!mm.cacheValid) {
                mm.cache = file(mm).sectionNames();
                mm.cacheValid = true;
            }
            int expected = 0;
            for (const std::wstring& name : mm.cache)
                expected |= managerMatches(section, name) ? 1 : 0;
            FUZZ_CHECK(m.sectionExists(section.c_str()) == expected);
            FUZZ_CHECK(m.sectionExists(nullptr) == 0);
            break;
        }
        case 20: {
            TarvoSDK::Array<WStr> names;
            // The array starts with an entry that must be gone afterwards: the call replaces the
            // contents and does not add to them.
            names.Append(WStr(L"stale"));
            m.getAllSectionNames(names);
            // Listing the sections reads the file and leaves no usable cache, so the next
            // sectionExists reads again.
            mm.cacheValid = false;
            FUZZ_CHECK(namesOf(names) == file(mm).sectionNames());
            break;
        }
        case 21:
            keyNames(input, m, mm);
            break;
        case 22: {
            // A copy takes the file, the section and the cache.
            const std::size_t other = which ^ 1;
            // The two branches assign from a named manager and from a temporary copy, so both
            // forms of assignment are tried along with the copy constructor.
            if (input.Byte() & 1)
                managers_[other] = m;
            else
                managers_[other] = ConfigManager(m);
            // The model is copied whole, stale cache included. From here on the two managers
            // change independently again.
            models_[other] = mm;
            break;
        }
        default:
            FUZZ_CHECK(files_[mm.file] == m.getIniFile());
            break;
        }
    }

    // Fresh managers read back what the model holds, and no temporary file was left.
    void finish() {
        // New managers have no cache or section from the run, so what they see comes from the
        // files.
        for (int f = 0; f < 2; ++f) {
            ConfigManager fresh(L"Fuzz", L"Fuzz", 0);
            FUZZ_CHECK(fresh.setIniFile(files_[f].c_str()) == 1);
            FileModel& model = contents_[f];
            TarvoSDK::Array<WStr> sections;
            fresh.getAllSectionNames(sections);
            FUZZ_CHECK(namesOf(sections) == model.sectionNames());
            // This walks the model's sections, not the listed names, so keys in the nameless
            // section are checked although that section is not listed.
            for (const SectionModel& section : model.sections) {
                fresh.setSection(section.name.c_str());
                TarvoSDK::Array<WStr> keys;
                FUZZ_CHECK(fresh.getSectionKeyNames(keys) == 1);
                FUZZ_CHECK(namesOf(keys) == model.keyNames(section.name));
                for (const KeyModel& key : section.keys) {
                    WStr value;
                    const std::wstring expected = readAs(key.stored);
                    // The length returned is that of the value as read, after trimming and
                    // unquoting, and not that of the stored text.
                    FUZZ_CHECK(fresh.getString(key.name.c_str(), value) ==
                               static_cast<int>(expected.size()));
                    FUZZ_CHECK(expected == value.data());
                }
            }
        }
        for (const auto& entry : fs::directory_iterator(folder().path)) {
            const std::wstring name = entry.path().filename().wstring();
            FUZZ_CHECK(name.find(L".tmp-") == std::wstring::npos);
        }
    }

private:
    // Contents belong to the file and not to the manager. When both managers are on one file, a
    // put through one must show in the reads of the other.
    FileModel& file(const ManagerModel& mm) { return contents_[mm.file]; }

    // A put of `value` under `key` in the current section: refused text changes nothing.
    void expectPut(ManagerModel& mm, const std::wstring& key, const std::wstring& value,
                   int result) {
        // With no current section the call fails before it touches the cache.
        if (!mm.sectionSet) {
            FUZZ_CHECK(result == 0);
            return;
        }
        // This comes before the refusal test because a refused put drops the cache as well.
        mm.cacheValid = false;
        if (!safeSection(mm.section) || !safeKey(key) || hasLineBreak(value)) {
            FUZZ_CHECK(result == 0);
            return;
        }
        FUZZ_CHECK(result == 1);
        file(mm).set(mm.section, key, value);
    }

    // wholeSection is a flag of its own because an empty key is a real key name and can't stand
    // for "no key". Deleting something absent still gives 1; only a refused name gives 0.
    void expectDelete(ManagerModel& mm, const std::wstring& section, const std::wstring& key,
                      int result, bool wholeSection = false) {
        if (!safeSection(section) || (!wholeSection && !safeKey(key))) {
            FUZZ_CHECK(result == 0);
            return;
        }
        FUZZ_CHECK(result == 1);
        if (wholeSection)
            file(mm).deleteSection(section);
        else
            file(mm).deleteKey(section, key);
    }

    // Uses the remembered section even when none is set, so callers must test sectionSet before
    // they rely on the value.
    std::wstring currentValue(ManagerModel& mm, const std::wstring& key) {
        return file(mm).read(mm.section, key);
    }

    void putList(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const std::wstring key = pick(input, kKeys);
        const std::uint8_t how = input.Byte();
        // The low part of the byte picks the count and the bits from 3 up pick the type: for 11
        // the count is 11 % 5 = 1 and the type is 11 >> 3 = 1, the unsigned list.
        const int count = how % 5; // 0: nothing is written
        std::wstring text;
        int result = 0;
        if ((how >> 3) % 3 == 0) {
            std::vector<int> values;
            for (int i = 0; i < count; ++i) {
                values.push_back(static_cast<int>(input.Word()));
                // A single blank goes between numbers and none at the ends, so 3 and -1 are
                // expected as "3 -1".
                text += (i ? L" " : L"") + std::to_wstring(values.back());
            }
            result = m.putIntArray(key.c_str(), count, values.data());
        } else if ((how >> 3) % 3 == 1) {
            std::vector<ULong> values;
            for (int i = 0; i < count; ++i) {
                values.push_back(static_cast<ULong>(input.Word()));
                text += (i ? L" " : L"") + std::to_wstring(values.back());
            }
            result = m.putULongArray(key.c_str(), count, values.data());
        } else {
            std::vector<float> values;
            for (int i = 0; i < count; ++i) {
                const std::uint32_t bits = input.Word();
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                values.push_back(value);
                text += (i ? L" " : L"") + tarvo_fuzz::FloatText(value);
            }
            result = m.putFloatArray(key.c_str(), count, values.data());
        }
        // An empty list returns before expectPut, since it leaves even the cache untouched.
        if (count < 1) {
            FUZZ_CHECK(result == 0);
            return;
        }
        expectPut(mm, key, text, result);
    }

    void getString(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const std::uint8_t how = input.Byte();
        // Just the fixed buffer case uses this; the other two pass the key itself.
        const bool nullKey = how % 6 == 0;
        const std::wstring key = pick(input, kKeys);
        const std::wstring value = currentValue(mm, key);
        switch ((how >> 3) % 3) {
        case 0: {
            // A fixed buffer (a null key: the key list, cut by the list rules).
            const int size = static_cast<int>(input.Below(12)) - 1;
            // Sizes run from -1 to 10. The buffer starts at cell 1, so the cells just before and
            // just after it are guards, and any that lose the 0x7F show a write outside the given
            // size.
            std::vector<wchar_t> cells(14, L'\x7F');
            const int n = m.getString(nullKey ? nullptr : key.c_str(), cells.data() + 1, size);
            FUZZ_CHECK(cells[0] == L'\x7F' &&
                       cells[static_cast<std::size_t>(size > 0 ? size + 1 : 1)] == L'\x7F');
            if (!mm.sectionSet || size <= 0) {
                FUZZ_CHECK(n == 0 && cells[1] == L'\x7F');
                break;
            }
            const wchar_t* got = cells.data() + 1;
            const auto cells_ = static_cast<std::size_t>(size);
            if (!nullKey) {
                // A value too long is cut to leave room for its NUL, and the cut length is
                // returned: 6 characters in a buffer of 4 give 3 characters and a NUL.
                const std::size_t expected = std::min(value.size(), cells_ - 1);
                FUZZ_CHECK(n == static_cast<int>(expected));
                FUZZ_CHECK(value.compare(0, expected, got, expected) == 0 && got[expected] == 0);
                break;
            }
            const std::wstring list = listText(file(mm).keyNames(mm.section));
            if (cells_ == 1) {
                FUZZ_CHECK(n == 0 && got[0] == 0);
            } else if (list.size() + 1 <= cells_) {
                FUZZ_CHECK(n == static_cast<int>(list.size()));
                FUZZ_CHECK(std::wstring(got, list.size()) == list && got[list.size()] == 0);
            } else {
                // A cut just after a name's NUL leaves the last cell.
                const bool cutAfterName = cells_ > 2 && list[cells_ - 3] == 0;
                FUZZ_CHECK(n == size - 2);
                FUZZ_CHECK(std::wstring(got, cells_ - 2) == list.substr(0, cells_ - 2));
                FUZZ_CHECK(got[cells_ - 2] == 0 && got[cells_ - 1] == (cutAfterName ? L'\x7F' : 0));
            }
            break;
        }
        case 1: {
            // An absent key replaces the text with "", but without a current section the old text
            // stays.
            WStr text(L"before");
            const int n = m.getString(key.c_str(), text);
            if (!mm.sectionSet) {
                FUZZ_CHECK(n == 0 && std::wstring(text.data()) == L"before");
                break;
            }
            FUZZ_CHECK(n == static_cast<int>(value.size()) && value == text.data());
            break;
        }
        default: {
            // The length asked for includes the NUL: 4 for "abc", 1 for an absent key, and 0 when
            // there is no current section. The -1 shows whether it was written at all.
            int length = -1;
            FUZZ_CHECK(m.get(key.c_str(), length, nullptr, 0) == 0);
            FUZZ_CHECK(length == (mm.sectionSet ? static_cast<int>(value.size()) + 1 : 0));
            break;
        }
        }
    }

    void getInt(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const bool asBool = input.Byte() & 1;
        const std::wstring key = pick(input, kKeys);
        const std::wstring value = currentValue(mm, key);
        // An absent or empty value leaves the destination alone, so each getter starts from a
        // default that can be recognised.
        const bool read = mm.sectionSet && !value.empty();
        const wchar_t* end = nullptr;
        const int expected = read ? tarvo_fuzz::ReadInt(value.c_str(), &end) : 0;
        if (asBool) {
            bool got = true;
            const int n = m.getBool(key.c_str(), &got);
            // getBool returns 1 for success where getInt returns the length of the text.
            FUZZ_CHECK(n == (read ? 1 : 0));
            FUZZ_CHECK(got == (read ? expected != 0 : true));
        } else {
            int got = 12345;
            const int n = m.getInt(key.c_str(), &got);
            FUZZ_CHECK(n == (read ? static_cast<int>(value.size()) : 0));
            FUZZ_CHECK(got == (read ? expected : 12345));
        }
    }

    void getUnsigned(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const bool wide = input.Byte() & 1;
        const std::wstring key = pick(input, kKeys);
        const std::wstring value = currentValue(mm, key);
        const bool read = mm.sectionSet && !value.empty();
        int count = 0;
        // Starts at 777 like the destination below, so a text with no readable number leaves both
        // the same.
        std::vector<ULong> first(1, 777);
        const int valid = read ? tarvo_fuzz::ScanUnsignedList(value.c_str(), count, &first, 1) : 0;
        if (wide) {
            unsigned long long got = 99;
            const int n = m.getULongLong(key.c_str(), &got);
            FUZZ_CHECK(n == valid);
            // Only a valid text reaches the destination (the first number, or 0 for none).
            FUZZ_CHECK(got == (valid ? (count ? first[0] : 0u) : 99u));
        } else {
            ULong got = 777;
            const int n = m.getULong(key.c_str(), &got);
            FUZZ_CHECK(n == (valid ? static_cast<int>(value.size()) : 0));
            // The first number is stored as soon as it is read, even when the rest is invalid.
            FUZZ_CHECK(got == (read ? first[0] : 777u));
        }
    }

    void getFloat(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const std::wstring key = pick(input, kKeys);
        const std::wstring value = currentValue(mm, key);
        const bool read = mm.sectionSet && !value.empty();
        const wchar_t* end = nullptr;
        const float expected =
            read ? static_cast<float>(tarvo_fuzz::ReadDouble(value.c_str(), &end)) : 2.5f;
        float got = 2.5f;
        const int n = m.getFloat(key.c_str(), &got);
        // The result is the length of the whole text, however much of it the conversion used.
        FUZZ_CHECK(n == (read ? static_cast<int>(value.size()) : 0));
        FUZZ_CHECK(sameFloat(got, expected));
    }

    // The int and float list readers: numbers one after another, each by its conversion.
    template <typename T, typename Convert>
    static int readNumbers(const std::wstring& text, std::vector<T>* values, int capacity,
                           Convert convert) {
        // An empty text is a list of no numbers, not an invalid one.
        if (text.empty())
            return 0;
        const wchar_t* position = text.c_str();
        int count = 0;
        for (;;) {
            // A full buffer ends the reading before the rest is looked at, so "1 2 x" is valid
            // with room for 2 but gives -1 when counting without a buffer. A capacity of 0 or less
            // gives 0 at once.
            if (values && count >= capacity)
                return count;
            const wchar_t* end = position;
            const T value = convert(position, &end);
            // No progress means that no number starts here. Numbers already stored stay in the
            // buffer, and the real reader must leave them there too.
            if (end == position)
                return -1;
            if (values)
                (*values)[static_cast<std::size_t>(count)] = value;
            ++count;
            position = end;
            if (!*position)
                return count;
        }
    }

    void getList(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const std::uint8_t how = input.Byte();
        const std::wstring key = pick(input, kKeys);
        const std::wstring value = mm.sectionSet ? currentValue(mm, key) : std::wstring();
        // Capacity runs from -1 to 4. Bit 6 of the byte takes away the values buffer and bit 7 the
        // count, so null pointers are tried in every combination.
        const int capacity = static_cast<int>(how % 6) - 1;
        const bool withValues = (how & 0x40) == 0;
        const bool withCount = (how & 0x80) == 0;
        // At least two cells lie beyond the capacity. Comparing whole vectors then also finds
        // writes past the end.
        const std::size_t cells = static_cast<std::size_t>(capacity > 0 ? capacity : 0) + 2;
        int count = -1;
        int* countOut = withCount ? &count : nullptr;
        switch ((how >> 3) % 3) {
        case 0: {
            std::vector<int> got(cells, 4242);
            std::vector<int> expected(cells, 4242);
            const int n =
                m.getIntArray(key.c_str(), countOut, withValues ? got.data() : nullptr, capacity);
            // -1 stands for an invalid list and for no current section, which give the same
            // outcome: result 0 and count 0.
            const int numbers =
                mm.sectionSet ? readNumbers<int>(value, withValues ? &expected : nullptr, capacity,
                                                 [](const wchar_t* p, const wchar_t** e) {
                                                     return tarvo_fuzz::ReadInt(p, e);
                                                 })
                              : -1;
            FUZZ_CHECK(n == (numbers >= 0 ? static_cast<int>(value.size()) : 0));
            if (withCount)
                FUZZ_CHECK(count == (numbers >= 0 ? numbers : 0));
            FUZZ_CHECK(got == expected);
            break;
        }
        case 1: {
            std::vector<ULong> got(cells, 4242);
            std::vector<ULong> expected(cells, 4242);
            const int n =
                m.getULongArray(key.c_str(), countOut, withValues ? got.data() : nullptr, capacity);
            int scanned = 0;
            const int valid =
                mm.sectionSet
                    ? tarvo_fuzz::ScanUnsignedList(value.c_str(), scanned,
                                                   withValues ? &expected : nullptr, capacity)
                    : 0;
            FUZZ_CHECK(n == (valid ? static_cast<int>(value.size()) : 0));
            // Unlike the int and float lists, an invalid unsigned list still reports the count the
            // scan reached.
            if (withCount)
                FUZZ_CHECK(count == scanned);
            FUZZ_CHECK(got == expected);
            break;
        }
        default: {
            std::vector<float> got(cells, 0.25f);
            std::vector<float> expected(cells, 0.25f);
            const int n =
                m.getFloatArray(key.c_str(), countOut, withValues ? got.data() : nullptr, capacity);
            const int numbers =
                mm.sectionSet ? readNumbers<float>(
                                    value, withValues ? &expected : nullptr, capacity,
                                    [](const wchar_t* p, const wchar_t** e) {
                                        return static_cast<float>(tarvo_fuzz::ReadDouble(p, e));
                                    })
                              : -1;
            FUZZ_CHECK(n == (numbers >= 0 ? static_cast<int>(value.size()) : 0));
            if (withCount)
                FUZZ_CHECK(count == (numbers >= 0 ? numbers : 0));
            // sameFloat and not ==, because a NaN read correctly would be unequal to itself.
            FUZZ_CHECK(std::equal(got.begin(), got.end(), expected.begin(), sameFloat));
            break;
        }
        }
    }

    void keyNames(FuzzInput& input, ConfigManager& m, ManagerModel& mm) {
        const std::uint8_t how = input.Byte();
        const std::vector<std::wstring> expected =
            mm.sectionSet ? file(mm).keyNames(mm.section) : std::vector<std::wstring>();
        if (how & 1) {
            TarvoSDK::Array<WStr> names;
            names.Append(WStr(L"stale"));
            // The old entry must go even when no section is set and the call returns 0.
            FUZZ_CHECK(m.getSectionKeyNames(names) == (mm.sectionSet ? 1 : 0));
            FUZZ_CHECK(namesOf(names) == expected);
            return;
        }
        const std::wstring list = listText(expected);
        if (how & 2) {
            // The size query: the list and its final NUL (an empty list is two NULs).
            int needed = -1;
            // The query returns 0 even when it succeeds; the answer is in needed. For "k" and
            // "key2" that is 7 + 1 = 8.
            FUZZ_CHECK(m.getSectionKeyNames(&needed, nullptr, 0) == 0);
            FUZZ_CHECK(needed ==
                       (mm.sectionSet ? static_cast<int>(list.empty() ? 2 : list.size() + 1) : 0));
            return;
        }
        // Sizes 0 to 9 leave a guard cell on both sides of the buffer, as in getString.
        const ULong size = static_cast<ULong>(input.Below(10));
        std::vector<wchar_t> cells(12, L'\x7F');
        const ULong n = m.getSectionKeyNames(cells.data() + 1, size);
        FUZZ_CHECK(cells[0] == L'\x7F' && cells[size + 1] == L'\x7F');
        const wchar_t* got = cells.data() + 1;
        if (size == 0) {
            FUZZ_CHECK(n == 0 && got[0] == L'\x7F');
        } else if (size <= 2 || !mm.sectionSet) {
            // Unlike getString with a null key, this form writes a NUL even when no section is
            // set. Sizes 1 and 2 can't hold a name with its two NULs, so they give an empty
            // result.
            FUZZ_CHECK(n == 0 && got[0] == 0);
        } else if (list.size() + 1 <= size) {
            FUZZ_CHECK(n == list.size() && std::wstring(got, list.size()) == list &&
                       got[list.size()] == 0);
        } else {
            // A cut just after a name's NUL leaves the last cell.
            const bool cutAfterName = size > 2 && list[size - 3] == 0;
            // The same cut as for getString with a null key: size - 2 characters are kept, and
            // size 3 with "k" and "key2" gives "k" and two NULs.
            FUZZ_CHECK(n == size - 2 && std::wstring(got, size - 2) == list.substr(0, size - 2));
            FUZZ_CHECK(got[size - 2] == 0 && got[size - 1] == (cutAfterName ? L'\x7F' : 0));
        }
    }

    // Points into the shared folder's array. It must stay the first member so that the folder
    // exists before the managers do.
    const std::wstring* files_;
    // Indexed by file, while managers_ and models_ are indexed by manager.
    FileModel contents_[2];
    std::vector<ConfigManager> managers_;
    ManagerModel models_[2];
};

} // namespace

// libFuzzer calls this for each input. A new Run starts from empty files, so the outcome does not
// depend on earlier inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Run run;
    // The limit keeps a long input from taking too long, as the steps work on real files.
    for (int steps = 0; !input.Empty() && steps < 200; ++steps)
        run.step(input);
    // The final comparison runs even when the input was empty and no step was done.
    run.finish();
    return 0;
}
