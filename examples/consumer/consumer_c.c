/* A C program outside the project that uses the installed library's C interface: writes typed
 * values to the settings file named on its command line, reads them back, and checks them. */
#include <stdio.h>
#include <string.h>

#include "tarvo/tarvo.h"

/* Failed checks so far; main makes its exit status from this count. */
static int failures = 0;

/* Reports one check and counts a failure without stopping, so one run shows the outcome of the
   later checks too. */
static void check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

int main(int argc, char** argv) {
    /* Status 2 means wrong usage, 1 a failed open or check, 0 success. */
    if (argc != 2) {
        fprintf(stderr, "usage: tarvo-consumer-c FILE.ini (exactly this file; a relative one "
                        "from the current folder)\n");
        return 2;
    }
    tarvo_settings* settings = NULL;
    if (tarvo_open(argv[1], &settings) != TARVO_OK) {
        fprintf(stderr, "tarvo-consumer-c: %s\n", tarvo_last_error());
        return 1;
    }
    check(tarvo_api_version() >= TARVO_API_VERSION, "the library serves this header");
    check(tarvo_set_int(settings, "Viewport", "Width", 640) == TARVO_OK, "tarvo_set_int");
    const double color[] = {0.25, 0.5, 1.0};
    check(tarvo_set_double_list(settings, "Viewport", "Color", color, 3) == TARVO_OK,
          "tarvo_set_double_list");
    check(tarvo_set_text(settings, "Directories", "Scenes", "scenes/demo") == TARVO_OK,
          "tarvo_set_text");

    int32_t width = 0;
    /* The value was stored under "Viewport" and "Width". The default is 0, so an absent key could
       not pass for 640. */
    check(tarvo_get_int(settings, "viewport", "width", 0, &width) == TARVO_OK && width == 640,
          "tarvo_get_int reads 640, names without regard to case");
    double read[3] = {0};
    size_t count = 0;
    /* 0.5 has an exact binary form, so comparing with == is sound here. */
    check(tarvo_get_double_list(settings, "Viewport", "Color", read, 3, &count) == TARVO_OK &&
              count == 3 && read[1] == 0.5,
          "tarvo_get_double_list reads three numbers");
    char scenes[64];
    /* strcmp runs after the status test because scenes has no initial value. */
    check(tarvo_get_text(settings, "Directories", "Scenes", NULL, scenes, sizeof scenes, NULL) ==
                  TARVO_OK &&
              strcmp(scenes, "scenes/demo") == 0,
          "tarvo_get_text reads the text");
    /* Written as it stands, this value would put "[b]" on a line of its own, like a section
       header. */
    check(tarvo_set_text(settings, "Directories", "Scenes", "a\n[b]") == TARVO_REFUSED,
          "a line break is refused");
    size_t sections = 0;
    char names[64];
    /* Viewport and Directories make two; a third would show that the refused text had reached the
       file. */
    check(tarvo_sections(settings, names, sizeof names, NULL, &sections) == TARVO_OK &&
              sections == 2,
          "two sections");
    tarvo_close(settings);

    printf("%s\n", failures == 0 ? "consumer-c: all checks passed" : "consumer-c: FAILED");
    return failures == 0 ? 0 : 1;
}
