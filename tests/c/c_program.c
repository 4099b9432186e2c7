/* Every function of the C interface, called from C: compiled as C11 with every warning an
 * error, run on Linux and, against the DLL, under Wine. Works on the file named by its only
 * argument (relative to the current folder), which it removes first; prints each failed check
 * and exits with 1 after any. The default file is only named, never written (the test turns
 * profile folders off, so that it lies beside the library). */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

#include "tarvo/tarvo.h"

/* Drives one settings handle through groups of checks in a fixed order; a failed check is counted
   and the run goes on, and main turns the count into the exit code. The groups build on each
   other's data: sectionsAndKeys expects exactly the sections that values, wideValues and lists
   wrote, and handles reads back a number that values stored. Watch callbacks report through the
   variables beside them, with an atomic counter telling the main flow when to look. */
static int failures = 0;

/* The caller's argument, and so the call under test, is evaluated before this body runs, which is
   why tarvo_last_error here still describes that call. */
static void check(int ok, const char* what, int line) {
    if (!ok) {
        fprintf(stderr, "line %d: FAILED: %s (last error: %s)\n", line, what, tarvo_last_error());
        ++failures;
    }
}

/* Macros rather than functions, so that the failure message carries the source text and the line
   of the check itself. */
#define CHECK(condition) check((condition) != 0, #condition, __LINE__)
/* Evaluates the call exactly once, so calls that write or delete can stand directly inside it. */
#define EXPECT(expected, call) check((call) == (expected), #call, __LINE__)

/* The names of a list of `count` names, joined with '|' (cut to fit `size`). */
static void joinNames(const char* list, size_t count, char* out, size_t size) {
    /* The names lie back to back, each with its own terminator: "Ints\0UInts\0" with a count of 2
       gives "Ints|UInts". The size must be at least 1, because the terminator is written in any
       case. */
    size_t used = 0;
    for (size_t i = 0; i < count; ++i, ++list) {
        if (i > 0 && used + 1 < size)
            out[used++] = '|';
        /* Walks to the end of the name even when the output is full, so that the outer loop's step
           over the terminator lands on the next name. */
        for (; *list != '\0'; ++list) {
            if (used + 1 < size)
                out[used++] = *list;
        }
    }
    out[used] = '\0';
}

static void versionAndErrors(void) {
    /* Compares the constant compiled in from the header with the number that the library reports,
       so a mismatched pair shows up first. */
    EXPECT(TARVO_API_VERSION, tarvo_api_version());
    CHECK(strcmp(tarvo_status_text(TARVO_WRONG_TYPE), "wrong type") == 0);
    CHECK(strcmp(tarvo_status_text(12345), "unknown status") == 0);
    EXPECT(TARVO_INVALID_ARGUMENT, tarvo_set_int(NULL, "S", "k", 1));
    CHECK(strstr(tarvo_last_error(), "NULL") != NULL);
}

static void values(tarvo_settings* s) {
    char text[64];
    size_t needed = 0;
    EXPECT(TARVO_OK, tarvo_set_text(s, "Viewport", "Title", "Main view"));
    /* The error text left by the refused NULL handle in versionAndErrors must be gone after a
       successful call. */
    CHECK(tarvo_last_error()[0] == '\0');
    /* Written as "Viewport" and "Title" but asked for in lower case: names match without regard to
       case. The size reported counts the terminator, 9 characters plus 1. */
    EXPECT(TARVO_OK, tarvo_get_text(s, "viewport", "title", NULL, text, sizeof text, &needed));
    CHECK(strcmp(text, "Main view") == 0 && needed == 10);
    EXPECT(TARVO_ABSENT, tarvo_get_text(s, "Viewport", "None", "dflt", text, sizeof text, NULL));
    CHECK(strcmp(text, "dflt") == 0);
    /* One byte short of the 10 needed: the buffer comes back empty rather than cut, and the needed
       size is still reported. */
    EXPECT(TARVO_BUFFER_TOO_SMALL, tarvo_get_text(s, "Viewport", "Title", NULL, text, 9, &needed));
    CHECK(text[0] == '\0' && needed == 10);

    int32_t i = 0;
    EXPECT(TARVO_OK, tarvo_set_int(s, "Viewport", "Width", -640));
    EXPECT(TARVO_OK, tarvo_get_int(s, "Viewport", "Width", 0, &i));
    CHECK(i == -640);
    /* Text that is no number gives the caller's default, 5, along with the status, so the -640
       from the previous read must not survive. */
    EXPECT(TARVO_WRONG_TYPE, tarvo_get_int(s, "Viewport", "Title", 5, &i));
    CHECK(i == 5);
    uint32_t u = 0;
    /* The largest 32-bit unsigned value, which would come back wrong if it passed through a signed
       type on the way. */
    EXPECT(TARVO_OK, tarvo_set_uint(s, "Viewport", "Mask", 4294967295u));
    EXPECT(TARVO_OK, tarvo_get_uint(s, "Viewport", "Mask", 0, &u));
    CHECK(u == 4294967295u);
    int b = 0;
    EXPECT(TARVO_OK, tarvo_set_bool(s, "Viewport", "Grid", 1));
    EXPECT(TARVO_OK, tarvo_get_bool(s, "Viewport", "Grid", 0, &b));
    CHECK(b == 1);
    double d = 0;
    EXPECT(TARVO_OK, tarvo_set_double(s, "Viewport", "Zoom", 0.1));
    EXPECT(TARVO_OK, tarvo_get_double(s, "Viewport", "Zoom", 0, &d));
    /* Exact comparison on purpose: the stored text must have enough digits to read back as the
       very same double. */
    CHECK(d == 0.1);
    EXPECT(TARVO_ABSENT, tarvo_get_double(s, "Viewport", "None", 2.5, &d));
    CHECK(d == 2.5);

    /* Refused input writes nothing. */
    EXPECT(TARVO_REFUSED, tarvo_set_text(s, "Viewport", "Title", "two\n[lines]"));
    /* An equals sign in a key would move the split between key and value when the line is read
       back. */
    EXPECT(TARVO_REFUSED, tarvo_set_int(s, "Viewport", "a=b", 1));
    EXPECT(TARVO_OK, tarvo_get_text(s, "Viewport", "Title", NULL, text, sizeof text, NULL));
    CHECK(strcmp(text, "Main view") == 0);
    /* The byte C3 opens a two-byte UTF-8 sequence and "(" cannot continue it. Malformed text is an
       invalid argument, unlike well-formed text that the file cannot hold, which is refused. */
    EXPECT(TARVO_INVALID_ARGUMENT, tarvo_set_text(s, "Viewport", "Title", "\xC3("));
}

static void wideValues(tarvo_settings* s) {
    wchar_t text[64];
    size_t needed = 0;
    EXPECT(TARVO_OK, tarvo_set_text_w(s, L"Wide", L"T\u00EDtulo", L"Gr\u00FC\u00DFe \u2713"));
    /* The key was written with a small accented i and is read with the capital one, so case
       matching has to reach beyond ASCII. */
    EXPECT(TARVO_OK, tarvo_get_text_w(s, L"wide", L"T\u00CDTULO", NULL, text, 64, &needed));
    CHECK(wcscmp(text, L"Gr\u00FC\u00DFe \u2713") == 0 && needed == wcslen(text) + 1);
    char utf8[64];
    /* The same entry through the narrow functions, which must give its UTF-8 form. */
    EXPECT(TARVO_OK, tarvo_get_text(s, "Wide", "T\xC3\xADtulo", NULL, utf8, sizeof utf8, NULL));
    /* The literal is split because a hex escape takes every hex digit that follows: the "e" would
       otherwise become part of \x9F. */
    CHECK(strcmp(utf8, "Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x9C\x93") == 0);

    int32_t i = 0;
    EXPECT(TARVO_OK, tarvo_set_int_w(s, L"Wide", L"Int", 7));
    EXPECT(TARVO_OK, tarvo_get_int_w(s, L"Wide", L"Int", 0, &i));
    CHECK(i == 7);
    uint32_t u = 0;
    EXPECT(TARVO_OK, tarvo_set_uint_w(s, L"Wide", L"UInt", 8));
    EXPECT(TARVO_OK, tarvo_get_uint_w(s, L"Wide", L"UInt", 0, &u));
    CHECK(u == 8);
    /* Both the variable and the default are 1, so only a stored 0 can make the check pass. */
    int b = 1;
    EXPECT(TARVO_OK, tarvo_set_bool_w(s, L"Wide", L"Bool", 0));
    EXPECT(TARVO_OK, tarvo_get_bool_w(s, L"Wide", L"Bool", 1, &b));
    CHECK(b == 0);
    double d = 0;
    EXPECT(TARVO_OK, tarvo_set_double_w(s, L"Wide", L"Double", -2.5));
    EXPECT(TARVO_OK, tarvo_get_double_w(s, L"Wide", L"Double", 0, &d));
    CHECK(d == -2.5);
    EXPECT(TARVO_REFUSED, tarvo_set_text_w(s, L"Wide", L"[Key", L"v"));
}

static void lists(tarvo_settings* s) {
    const int32_t ints[] = {1, -2, 3};
    const uint32_t uints[] = {7, 4294967295u};
    const double doubles[] = {0.5, 2, 1e-7};
    int32_t i[4] = {0};
    uint32_t u[4] = {0};
    double d[4] = {0};
    size_t count = 0;
    char text[64];

    EXPECT(TARVO_OK, tarvo_set_int_list(s, "Lists", "Ints", ints, 3));
    /* Reading the list as text pins its stored form: numbers parted by single spaces. */
    EXPECT(TARVO_OK, tarvo_get_text(s, "Lists", "Ints", NULL, text, sizeof text, NULL));
    CHECK(strcmp(text, "1 -2 3") == 0);
    /* No buffer and a capacity of 0 is the way to ask for the length: the status says too small,
       and count still gets 3. */
    EXPECT(TARVO_BUFFER_TOO_SMALL, tarvo_get_int_list(s, "Lists", "Ints", NULL, 0, &count));
    CHECK(count == 3);
    EXPECT(TARVO_OK, tarvo_get_int_list(s, "Lists", "Ints", i, 4, &count));
    CHECK(count == 3 && i[0] == 1 && i[1] == -2 && i[2] == 3);
    EXPECT(TARVO_OK, tarvo_set_uint_list(s, "Lists", "UInts", uints, 2));
    EXPECT(TARVO_OK, tarvo_get_uint_list(s, "Lists", "UInts", u, 4, &count));
    CHECK(count == 2 && u[1] == 4294967295u);
    EXPECT(TARVO_OK, tarvo_set_double_list(s, "Lists", "Doubles", doubles, 3));
    EXPECT(TARVO_OK, tarvo_get_double_list(s, "Lists", "Doubles", d, 4, &count));
    CHECK(count == 3 && d[0] == 0.5 && d[2] == 1e-7);
    /* The -2 does not fit an unsigned list, and one bad element rejects the whole list: count is
       0, not 1. */
    EXPECT(TARVO_WRONG_TYPE, tarvo_get_uint_list(s, "Lists", "Ints", u, 4, &count));
    CHECK(count == 0);
    /* An empty list is stored as a key that exists, so reading it succeeds with count 0, while the
       missing key below is absent. */
    EXPECT(TARVO_OK, tarvo_set_double_list(s, "Lists", "Empty", NULL, 0));
    EXPECT(TARVO_OK, tarvo_get_double_list(s, "Lists", "Empty", d, 4, &count));
    CHECK(count == 0);
    EXPECT(TARVO_ABSENT, tarvo_get_int_list(s, "Lists", "None", i, 4, &count));

    EXPECT(TARVO_OK, tarvo_set_int_list_w(s, L"WideLists", L"Ints", ints, 3));
    EXPECT(TARVO_OK, tarvo_get_int_list_w(s, L"WideLists", L"Ints", i, 4, &count));
    CHECK(count == 3 && i[2] == 3);
    EXPECT(TARVO_OK, tarvo_set_uint_list_w(s, L"WideLists", L"UInts", uints, 2));
    EXPECT(TARVO_OK, tarvo_get_uint_list_w(s, L"WideLists", L"UInts", u, 4, &count));
    CHECK(count == 2 && u[0] == 7);
    EXPECT(TARVO_OK, tarvo_set_double_list_w(s, L"WideLists", L"Doubles", doubles, 2));
    EXPECT(TARVO_OK, tarvo_get_double_list_w(s, L"WideLists", L"Doubles", d, 4, &count));
    CHECK(count == 2 && d[1] == 2);
}

static void sectionsAndKeys(tarvo_settings* s) {
    char list[256];
    char joined[256];
    size_t needed = 0;
    size_t count = 0;
    EXPECT(TARVO_OK, tarvo_sections(s, list, sizeof list, &needed, &count));
    joinNames(list, count, joined, sizeof joined);
    /* Sections come in the order in which the earlier groups first wrote them. A new section in
       any of those groups has to be added here. */
    CHECK(strcmp(joined, "Viewport|Wide|Lists|WideLists") == 0);
    /* The size argument is taken by value before the call writes to needed, so this passes exactly
       one byte too few. */
    EXPECT(TARVO_BUFFER_TOO_SMALL, tarvo_sections(s, list, needed - 1, &needed, &count));
    EXPECT(TARVO_OK, tarvo_keys(s, "Lists", list, sizeof list, &needed, &count));
    joinNames(list, count, joined, sizeof joined);
    CHECK(strcmp(joined, "Ints|UInts|Doubles|Empty") == 0);
    EXPECT(TARVO_ABSENT, tarvo_keys(s, "None", list, sizeof list, &needed, &count));

    wchar_t wide[256];
    EXPECT(TARVO_OK, tarvo_sections_w(s, wide, 256, &needed, &count));
    /* The comparison stops at the first terminator, so it sees only the first name; count covers
       the rest. */
    CHECK(count == 4 && wcscmp(wide, L"Viewport") == 0);
    EXPECT(TARVO_OK, tarvo_keys_w(s, L"WideLists", wide, 256, &needed, &count));
    CHECK(count == 3 && wcscmp(wide, L"Ints") == 0);

    /* A NULL key asks about the section itself. */
    EXPECT(TARVO_OK, tarvo_exists(s, "viewport", NULL));
    EXPECT(TARVO_OK, tarvo_exists(s, "Viewport", "ZOOM"));
    EXPECT(TARVO_ABSENT, tarvo_exists(s, "Viewport", "None"));
    EXPECT(TARVO_OK, tarvo_exists_w(s, L"Wide", L"Int"));
    EXPECT(TARVO_ABSENT, tarvo_exists_w(s, L"Nowhere", NULL));

    EXPECT(TARVO_OK, tarvo_delete_key(s, "Viewport", "Zoom"));
    EXPECT(TARVO_ABSENT, tarvo_delete_key(s, "Viewport", "Zoom"));
    EXPECT(TARVO_OK, tarvo_delete_key_w(s, L"Wide", L"Int"));
    EXPECT(TARVO_ABSENT, tarvo_exists_w(s, L"Wide", L"Int"));
    EXPECT(TARVO_OK, tarvo_delete_section(s, "Lists"));
    EXPECT(TARVO_ABSENT, tarvo_delete_section(s, "Lists"));
    EXPECT(TARVO_OK, tarvo_delete_section_w(s, L"WideLists"));
    EXPECT(TARVO_OK, tarvo_sections(s, list, sizeof list, &needed, &count));
    joinNames(list, count, joined, sizeof joined);
    CHECK(strcmp(joined, "Viewport|Wide") == 0);
}

/* An update's function: adds one to [Counter] n of its view. */
static int addOne(tarvo_settings* view, void* context) {
    int32_t n = 0;
    (void)context;
    /* The status is ignored because an absent key leaves the default 0 in n: the first update
       writes 1, the second 2. */
    tarvo_get_int(view, "Counter", "n", 0, &n);
    return tarvo_set_int(view, "Counter", "n", n + 1) == TARVO_OK;
}

static int decline(tarvo_settings* view, void* context) {
    (void)context;
    /* Written only to be thrown away: returning 0 drops the view's changes, and the update reports
       absent. */
    tarvo_set_int(view, "Counter", "n", 100);
    return 0;
}

static void changesTogether(tarvo_settings* s) {
    tarvo_settings* batch = NULL;
    int32_t i = 0;
    EXPECT(TARVO_OK, tarvo_begin_batch(s, &batch));
    EXPECT(TARVO_OK, tarvo_set_int(batch, "Batch", "a", 1));
    EXPECT(TARVO_OK, tarvo_set_text(batch, "Batch", "b", "two"));
    EXPECT(TARVO_ABSENT, tarvo_get_int(s, "Batch", "a", 0, &i)); /* not yet written */
    EXPECT(TARVO_OK, tarvo_commit(batch));
    EXPECT(TARVO_OK, tarvo_get_int(s, "Batch", "a", 0, &i));
    CHECK(i == 1);
    EXPECT(TARVO_OK, tarvo_begin_batch(s, &batch));
    EXPECT(TARVO_OK, tarvo_set_int(batch, "Batch", "a", 2));
    EXPECT(TARVO_REFUSED, tarvo_set_text(batch, "Batch", "b", "line\nbreak"));
    /* One refused write spoils the whole batch: the accepted a = 2 is not written either, and the
       file keeps 1. */
    EXPECT(TARVO_REFUSED, tarvo_commit(batch));
    EXPECT(TARVO_OK, tarvo_get_int(s, "Batch", "a", 0, &i));
    CHECK(i == 1);
    EXPECT(TARVO_OK, tarvo_begin_batch(s, &batch));
    EXPECT(TARVO_OK, tarvo_set_int(batch, "Batch", "a", 3));
    EXPECT(TARVO_OK, tarvo_close(batch)); /* discarded */

    EXPECT(TARVO_OK, tarvo_update(s, addOne, NULL));
    EXPECT(TARVO_OK, tarvo_update(s, addOne, NULL));
    EXPECT(TARVO_ABSENT, tarvo_update(s, decline, NULL));
    EXPECT(TARVO_OK, tarvo_get_int(s, "Counter", "n", 0, &i));
    /* Two updates counted and the declined 100 left no trace. */
    CHECK(i == 2);

    tarvo_settings* snapshot = NULL;
    EXPECT(TARVO_OK, tarvo_snapshot(s, &snapshot));
    EXPECT(TARVO_OK, tarvo_set_int(s, "Counter", "n", 50));
    /* The snapshot still gives 2 after the file has moved on to 50. */
    EXPECT(TARVO_OK, tarvo_get_int(snapshot, "Counter", "n", 0, &i));
    CHECK(i == 2);
    EXPECT(TARVO_READ_ONLY, tarvo_set_int(snapshot, "Counter", "n", 60));
    EXPECT(TARVO_OK, tarvo_close(snapshot));
    EXPECT(TARVO_OK, tarvo_get_int(s, "Counter", "n", 0, &i));
    CHECK(i == 50);
}

static void handles(const char* path) {
    tarvo_settings* s = NULL;
    char text[1024];
    wchar_t wide[1024];
    size_t needed = 0;
    EXPECT(TARVO_INVALID_ARGUMENT, tarvo_open("", &s));
    CHECK(s == NULL);
    EXPECT(TARVO_OK, tarvo_open(path, &s));
    EXPECT(TARVO_OK, tarvo_path(s, text, sizeof text, &needed));
    /* The handle may report a fuller path than the one given, so the check looks for the argument
       inside it. */
    CHECK(strstr(text, path) != NULL && needed == strlen(text) + 1);
    EXPECT(TARVO_OK, tarvo_path_w(s, wide, 1024, &needed));
    CHECK(needed == wcslen(wide) + 1);
    EXPECT(TARVO_OK, tarvo_close(s));

    wchar_t widePath[1024];
    size_t length = 0;
    for (; path[length] != '\0' && length + 1 < 1024; ++length)
        widePath[length] = (wchar_t)(unsigned char)path[length];
    widePath[length] = L'\0';
    EXPECT(TARVO_OK, tarvo_open_w(widePath, &s));
    int32_t i = 0;
    /* Written by values through another handle, closed by now, so the number has to come from the
       file. */
    EXPECT(TARVO_OK, tarvo_get_int(s, "Viewport", "Width", 0, &i)); /* the same file */
    CHECK(i == -640);
    EXPECT(TARVO_OK, tarvo_close(s));
    EXPECT(TARVO_OK, tarvo_close(NULL));

    EXPECT(TARVO_OK, tarvo_open_default(&s));
    EXPECT(TARVO_OK, tarvo_path(s, text, sizeof text, NULL));
    CHECK(strstr(text, "Tarvo.ini") != NULL);
    EXPECT(TARVO_OK, tarvo_close(s));
}

/* What the watch callbacks saw: the number of calls, and the last change's kind and value. */
static atomic_int watchCalls;
/* Plain variables, because onChanges fills them before it raises watchCalls; read them only after
   waitForCalls has seen that call. */
static int lastKind = 0;
static char lastValue[64];

static void onChanges(void* context, const tarvo_change* changes, size_t count) {
    (void)context;
    /* Relies on at least one change per call, since count - 1 is the index. */
    lastKind = changes[count - 1].kind;
    /* With a count of 1, joinNames serves as a copy bounded by the buffer's size. A change without
       a new value is recorded as "(null)". */
    joinNames(changes[count - 1].new_value ? changes[count - 1].new_value : "(null)", 1, lastValue,
              sizeof lastValue);
    /* Must stay last: the atomic increment is what makes the kind and value above visible to the
       waiting thread. */
    atomic_fetch_add(&watchCalls, 1);
}

static void onWideChanges(void* context, const tarvo_change_w* changes, size_t count) {
    /* The kind is tested first, so the text is compared only for a changed key. */
    if (changes[0].kind == TARVO_KEY_CHANGED && wcscmp(changes[0].new_value, L"two") == 0)
        *(size_t*)context += count;
}

/* Waits (without any system call: this program is plain C) until the callback has run `calls`
 * times; at most about 20 seconds. */
static int waitForCalls(int calls) {
    const time_t deadline = time(NULL) + 20;
    while (atomic_load(&watchCalls) < calls && time(NULL) < deadline) {
    }
    /* Read once more, so that a call arriving just at the deadline still counts. */
    return atomic_load(&watchCalls) >= calls;
}

static void watches(tarvo_settings* s) {
    tarvo_watch* watch = NULL;
    /* A key without a section is refused, and the output pointer stays NULL. */
    EXPECT(TARVO_INVALID_ARGUMENT, tarvo_watch_open(s, NULL, "k", onChanges, NULL, &watch));
    CHECK(watch == NULL);
    /* Opened before the write, so that the new key counts as a change. The NULL key watches the
       whole section. */
    EXPECT(TARVO_OK, tarvo_watch_open(s, "Watched", NULL, onChanges, NULL, &watch));
    EXPECT(TARVO_OK, tarvo_set_text(s, "Watched", "Key", "one"));
    /* The wait stands first, so the kind and value are not read unless the callback has run. */
    CHECK(waitForCalls(1) && lastKind == TARVO_KEY_ADDED && strcmp(lastValue, "one") == 0);
    /* Closed before the key is written again, so onChanges does not also receive "two" from this
       watch. */
    EXPECT(TARVO_OK, tarvo_watch_close(watch));

    /* Drained: the handle exists, and drains give the change once it has been seen. */
    tarvo_watch* drained = NULL;
    /* Without a callback at opening, changes wait until a drain collects them. */
    EXPECT(TARVO_OK, tarvo_watch_open_w(s, L"Watched", L"Key", NULL, NULL, &drained));
    intptr_t handle = -1;
    EXPECT(TARVO_OK, tarvo_watch_handle(drained, &handle));
    CHECK(handle != -1);
    EXPECT(TARVO_OK, tarvo_set_text(s, "Watched", "Key", "two"));
    size_t wide = 0;
    const time_t deadline = time(NULL) + 20;
    /* Polls instead of waiting on the handle, which would take a system call. An early drain finds
       nothing and still succeeds. */
    while (wide == 0 && time(NULL) < deadline)
        EXPECT(TARVO_OK, tarvo_watch_drain_w(drained, onWideChanges, &wide, NULL));
    CHECK(wide == 1);
    /* Starts at 5 so that the 0 must come from the drain: a change already delivered is not given
       again. */
    size_t count = 5;
    EXPECT(TARVO_OK, tarvo_watch_drain(drained, onChanges, NULL, &count));
    CHECK(count == 0);
    EXPECT(TARVO_OK, tarvo_watch_close(drained));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_program FILE (an ASCII path; the file is removed first)\n");
        return 2;
    }
    /* The result is ignored because the file may not exist. Left-over content would upset the
       exact section lists checked later. */
    remove(argv[1]);
    tarvo_settings* settings = NULL;
    if (tarvo_open(argv[1], &settings) != TARVO_OK) {
        fprintf(stderr, "c_program: %s\n", tarvo_last_error());
        return 1;
    }
    versionAndErrors();
    values(settings);
    wideValues(settings);
    lists(settings);
    sectionsAndKeys(settings);
    changesTogether(settings);
    watches(settings);
    /* Closed before handles opens the same path again, so that group starts without this handle. */
    tarvo_close(settings);
    handles(argv[1]);
    printf("c_program: %s\n", failures == 0 ? "every call behaved" : "FAILED");
    return failures == 0 ? 0 : 1;
}
