// ConfigManager: typed access to one INI settings file, one current section at a time.
//
// Every read goes to the INI profile engine, which sees changes made by other managers and
// processes at the next call; every put and delete is written and flushed before it returns.
// Results are integers where 0 means failure or nothing found; the library throws nothing of
// its own, but an out-of-memory exception of the platform passes to the caller after the
// operation's temporaries are released.
//
// Threads: a manager holds no lock. Callers that share one serialise all of its calls, queries
// included (sectionExists fills a cache). Different managers may be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tarvo/Export.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Types.h"
#include "tarvoutil/WStr.h"

class TARVOCONFIG_API ConfigManager {
public:
    // --- Construction and the INI file -------------------------------------------------------

    // A manager for a company and product (null: the platform's names). Its INI file is the
    // default INI directory followed by the product name and ".ini"; nothing is opened or
    // created. `userValue` is stored and copied, never read by the library.
    ConfigManager(const wchar_t* company, const wchar_t* product, TarvoSDK::ULong userValue);
    ConfigManager(const ConfigManager& other);
    ConfigManager& operator=(const ConfigManager& other);
    // Releases the manager's strings and cache; writes and flushes nothing.
    ~ConfigManager();

    // Points the manager at another INI file and returns 1; returns 0 for null. An absolute name
    // is used as it stands, a relative one is taken inside the default INI directory, and ".ini"
    // is appended unless the name already ends in it (any case). The file is not opened, and the
    // current section carries over.
    int setIniFile(const wchar_t* name);
    // Full path of the INI file; valid until the file next changes.
    const wchar_t* getIniFile();

    // --- The current section -------------------------------------------------------------------

    // Makes `name` the current section (the empty text is a valid name); null clears it.
    // Without a current section every value operation returns 0 and changes nothing.
    void setSection(const wchar_t* name);
    // The current section's name, or null when none is set.
    const wchar_t* getSectionName();

    // --- String values -------------------------------------------------------------------------

    // Copies the value of `key` into `buffer` of `size` characters (terminator included), cut to
    // size - 1 characters when it does not fit. Returns the characters copied; 0 with an empty
    // text for an absent key or an empty value. A null key reads the current section's key
    // names as a list of null-terminated names followed by one more null.
    int getString(const wchar_t* key, wchar_t* buffer, int size);
    // Reads the whole value into `str` and returns its length. An absent key empties `str`;
    // without a current section `str` keeps its text and the result is 0.
    int getString(const wchar_t* key, WStr& str);
    int get(const wchar_t* key, WStr& str);
    // With a buffer: as getString(key, buffer, size), and `length` is 0 afterwards.
    // Without one, the length query: `length` receives the size in characters of a buffer that
    // holds the whole value and its terminator (at least 1 when a section is set), result 0.
    int get(const wchar_t* key, int& length, wchar_t* buffer, int size);
    // The length query written as the documented call get(key, length, nullptr, 0).
    int get(const wchar_t* key, int& length, std::nullptr_t buffer, int size);

    // Stores `value` as the text of `key` and flushes the file. A null value deletes the key; a
    // null key deletes the whole current section. Returns nonzero on success, 0 on failure
    // (no current section, an unwritable file, or text that would change the file's structure,
    // such as a line break).
    int putString(const wchar_t* key, const wchar_t* value);
    int put(const wchar_t* key, const wchar_t* value);

    // --- Numbers as text, whatever the user's decimal separator --------------------------------

    // Replaces `destination` with `value` formatted by `format` (one double, such as "%f") under
    // the "C" numeric conventions: a full stop, no grouping.
    static void printDoubleLocaleIndependent(WStr& destination, const wchar_t* format,
                                             double value);
    // Reads a double by the rules of wcstod. Text that contains the user's decimal separator is
    // read under the conventions in force for the calling thread, any other text under those of
    // "C". `end`, when given, receives the first character after the number (text itself and
    // result 0.0 when there is none). No locale changes, on any thread.
    static double scanDoubleLocaleIndependent(const wchar_t* text, wchar_t** end);

    // --- Scalar values -------------------------------------------------------------------------
    //
    // Reads return the characters of the value text (getULongLong and getBool: 1) and 0 when no
    // section is set, the key is absent or empty, or the destination is null; the destination is
    // then untouched. Text that is not a number reads as 0 for int, bool and float; unsigned
    // reads fail on it. Numbers are written in the "C" conventions; puts return nonzero on
    // success.

    // Decimal, saturated to the signed 32-bit range.
    int getInt(const wchar_t* key, int* value);
    // Decimal or 0x hexadecimal; the whole text must be blank-separated unsigned numbers, of
    // which the first is stored. A null destination only validates.
    int getULong(const wchar_t* key, TarvoSDK::ULong* value);
    // As getULong, widened: at most 4294967295.
    int getULongLong(const wchar_t* key, unsigned long long* value);
    // As getInt; any number other than 0 is true.
    int getBool(const wchar_t* key, bool* value);
    // As scanDoubleLocaleIndependent, rounded to float.
    int getFloat(const wchar_t* key, float* value);

    int putInt(const wchar_t* key, int value);
    int putULong(const wchar_t* key, TarvoSDK::ULong value);
    // Writes the low 32 bits.
    int putULongLong(const wchar_t* key, unsigned long long value);
    // Writes 1 or 0.
    int putBool(const wchar_t* key, bool value);
    // Writes six decimals after a full stop.
    int putFloat(const wchar_t* key, float value);

    int get(const wchar_t* key, int& value);
    int get(const wchar_t* key, TarvoSDK::ULong& value);
    int get(const wchar_t* key, unsigned long long& value);
    int get(const wchar_t* key, bool& value);
    int get(const wchar_t* key, float& value);
    int put(const wchar_t* key, int value);
    int put(const wchar_t* key, TarvoSDK::ULong value);
    int put(const wchar_t* key, unsigned long long value);
    int put(const wchar_t* key, bool value);
    int put(const wchar_t* key, float value);

    // --- Numeric lists -------------------------------------------------------------------------
    //
    // Lists are written as the scalars' texts separated by one blank. Readers store at most
    // `capacity` numbers in `values` (null: only count), set `*count` (when given) and return the
    // characters of the value text, or 0 on failure: no section, absent or empty key, or a
    // number that cannot be read. The int and float readers stop at capacity and report 0 numbers
    // after a failure; the unsigned reader validates the whole text and counts every number.

    int getIntArray(const wchar_t* key, int* count, int* values, int capacity);
    int getULongArray(const wchar_t* key, int* count, TarvoSDK::ULong* values, int capacity);
    int getFloatArray(const wchar_t* key, int* count, float* values, int capacity);
    // Write `count` elements (count < 1 writes nothing and returns 0).
    int putIntArray(const wchar_t* key, int count, const int* values);
    int putULongArray(const wchar_t* key, int count, const TarvoSDK::ULong* values);
    int putFloatArray(const wchar_t* key, int count, const float* values);

    int get(const wchar_t* key, int& count, int* values, int capacity);
    int get(const wchar_t* key, int& count, TarvoSDK::ULong* values, int capacity);
    int get(const wchar_t* key, int& count, float* values, int capacity);
    int put(const wchar_t* key, int count, const int* values);
    int put(const wchar_t* key, int count, const TarvoSDK::ULong* values);
    int put(const wchar_t* key, int count, const float* values);

    // --- Sections and keys ---------------------------------------------------------------------
    //
    // Names match whole and without regard to case, with blanks at either end ignored, as the
    // reads match them. Deletes write and flush the file and return nonzero on success (also
    // when there was nothing to delete).

    // Deletes `key` from the current section (the last section set, even after setSection(null)).
    // A null key deletes nothing and returns 0.
    int deleteKey(const wchar_t* key);
    // Deletes a section with all its keys; the current section stays current.
    int deleteSection(const wchar_t* section);
    // Empties `names` and fills it with the file's section names, in file order.
    void getAllSectionNames(TarvoSDK::Array<WStr>& names);
    // Empties `names` and fills it with the current section's key names. Returns 1, or 0
    // without a current section.
    int getSectionKeyNames(TarvoSDK::Array<WStr>& names);
    // The current section's key names as a list in `buffer` (cut to fit `size`); returns the
    // list's count. Without a buffer, `*count` receives the buffer size the whole list needs.
    TarvoSDK::ULong getSectionKeyNames(int* count, wchar_t* buffer, TarvoSDK::ULong size);
    TarvoSDK::ULong getSectionKeyNames(wchar_t* buffer, TarvoSDK::ULong size);
    // 1 when the current section has `key`.
    int keyExists(const wchar_t* key);
    // 1 when the file has `section`. Answered from this manager's cache of section names, which
    // is refreshed after this manager's own puts, deletes, file changes and getAllSectionNames;
    // sections added by others are seen only after such an event.
    int sectionExists(const wchar_t* section);

    // --- Changes that belong together ----------------------------------------------------------
    //
    // Each of these runs a function with `view`: a manager of its own on this manager's file,
    // whose current section is this manager's (setSection on the view changes the view's only),
    // with every getter, putter and delete of the manager and the same results. A lambda may be
    // given in place of the function and its context; it returns whether to go on (update and
    // batch) or anything (snapshot, whose result is its own when it returns an int, else 1).
    // The functions run on the calling thread; while one runs, that thread's calls on this file
    // (by the same path) from any manager go to the view.
    using ViewFunction = int (*)(ConfigManager& view, void* context);

    // A read-modify-write: runs `function` under the file's writer lock, with reads that see
    // the file's current content and the view's own puts and deletes; these are collected and
    // written together when it returns nonzero, as one replace of the file with the write
    // convention applied once (the section-name cache invalidated, one write, flushed). Other
    // writers of the file, in any process, wait meanwhile, so that nothing comes between a read
    // and a put. Returns nonzero on success (also when nothing had to change), 0 when nothing
    // was written: the function returned 0, a put or delete of the view was refused (it
    // returned 0 and every other one is dropped too), or the file could not be written.
    int update(ViewFunction function, void* context);
    template <typename Function> int update(Function function) {
        return update(&callView<Function>, &function);
    }

    // As update, without holding the writer lock while the function runs: the view's reads read
    // the file as it is, without its own pending puts. Suits a group of puts that need no reads.
    int batch(ViewFunction function, void* context);
    template <typename Function> int batch(Function function) {
        return batch(&callView<Function>, &function);
    }

    // Many reads from one version of the file: the file is revalidated once, and every read of
    // the view (typed getters, key and section lists, keyExists, sectionExists) answers from
    // that version, as the same read of it would. A change made meanwhile, by this process or
    // another, is not seen; puts through the view still write the file. Returns the function's
    // result.
    int snapshot(ViewFunction function, void* context);
    template <typename Function> int snapshot(Function function) {
        return snapshot(&callView<Function>, &function);
    }
    // --- Change notification -------------------------------------------------------------------
    //
    // A watch reports changes of the manager's file by anyone (other managers and processes,
    // editors, the system's profile functions), as tarvoutil/Watch.h describes: only what
    // reads would see differently, coalesced per key until drained. Changes wait for drain(),
    // which a host calls on the thread that uses the manager when pollHandle() is ready, so
    // that the manager's section-name cache is made invalid by the manager's own thread.

    struct Change {
        enum Kind { KeyAdded, KeyChanged, KeyDeleted, SectionAdded, SectionDeleted };
        Kind kind = KeyChanged;
        WStr section;
        WStr key;      // empty for the changes of a section
        WStr oldValue; // the value last drained; empty when the key was absent
        WStr newValue; // empty when the key is absent now
    };

    class TARVOCONFIG_API Watch {
    public:
        Watch();
        // Stops the watch.
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        // Watches the current section of `manager`'s file as they are now (a later setIniFile
        // or setSection does not move the watch). Returns 1, or 0 without a current section or
        // when the file cannot be watched. The manager must outlive the watch.
        int start(ConfigManager& manager);
        // Watches `section` of `manager`'s file (null: every section), and only `key` in it when
        // a key is given. Returns 1, or 0 for a key without a section, for a name that no file
        // can hold, and when the file cannot be watched.
        int start(ConfigManager& manager, const wchar_t* section, const wchar_t* key);
        void stop();
        // 1 while watching.
        int isActive() const;

        // A descriptor (Linux: readable) or an event handle (Windows: signalled) that is ready
        // while changes wait; -1 without a watch.
        std::intptr_t pollHandle() const;
        // Empties `changes` and fills it with the changes that wait, in file order; returns
        // how many. When the file gained or lost a section (any section, watched or not), the
        // manager's section-name cache becomes invalid, as after the manager's own writes.
        // Call it as any other operation of the manager: never at the same time as another.
        int drain(TarvoSDK::Array<Change>& changes);

        struct Impl;

    private:
        Impl* impl_ = nullptr;
    };

    // --- Per-user INI file of another installation ---------------------------------------------

    // In per-user profile mode, moves the default INI file (and the plug-in INI file beside it)
    // to backups when its recorded InstallPath is not this library's folder. Holds a
    // cross-process lock on the file meanwhile; reports nothing.
    static void validateAndFixINIFile();

protected:
    // The default INI directory, ending in a separator, into an empty `out`.
    static void calculateINIFilePath(WStr& out);
    // The platform's product name followed by ".ini".
    static WStr getDefaultINIFilename();
    // The default INI directory.
    WStr loadDefaultINIFilePath();
    // As setIniFile, but the INI file becomes exactly `path`: no directory is put before a
    // relative path and no ".ini" is appended. Returns 1, or 0 for null.
    int setIniFilePath(const wchar_t* path);
    // Flushes the engine's pending state for this manager's file.
    void flushIniFile();
    // Reads `key` into `buffer` (returns the count) or, with only `length`, runs the length
    // query (returns 0). `*length` is set to 0 first.
    int getString(const wchar_t* key, int* length, wchar_t* buffer, int size);

private:
    // The tests' access to private members (testing/tarvo/, not installed).
    friend class ConfigManagerTestAccess;

    template <typename Function> static int callView(ConfigManager& view, void* function) {
        Function& call = *static_cast<Function*>(function);
        if constexpr (std::is_void_v<decltype(call(view))>) {
            call(view);
            return 1;
        } else {
            return static_cast<int>(call(view));
        }
    }
    // A manager for a view: a copy whose section-name cache is to be filled from the view.
    ConfigManager viewOf() const;

    // The write convention of every put and delete: invalidate the section-name cache, write,
    // flush the same file (even after a failed write), return the write's result.
    int writeThrough(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    // The engine's buffer read of `key` in the current section, into the thread's buffer of
    // such reads: returns it (it holds the text until the thread's next read of this kind) and
    // puts the read's result in `count`.
    const TarvoSDK::Array<wchar_t>& readValue(const wchar_t* key, TarvoSDK::ULong& count);

    // Scans blank-separated unsigned numbers (decimal, or hexadecimal after 0x): 1 when the
    // whole text is valid. Stores at most `capacity` numbers; `count` receives how many were
    // read, including those beyond capacity.
    static int Str2ULongArray(const wchar_t* text, int& count, TarvoSDK::ULong* values,
                              int capacity);

    WStr companyName;
    WStr productName;
    TarvoSDK::ULong userValue;
    WStr iniFile;
    int sectionSet = 0;
    WStr sectionName;
    TarvoSDK::Array<wchar_t> sectionNameCache;
    TarvoSDK::ULong sectionNameCacheLength = 0;
    bool sectionNameCacheValid = false;
};

// The process-wide manager, for the platform's company and product names. Its first call also
// runs the process start-up once: version variables, the -I and -envvartoken command-line
// switches, token support and the validation of the per-user INI file.
TARVOCONFIG_API ConfigManager& getCfgMgr();
