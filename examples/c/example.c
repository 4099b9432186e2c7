/* The C interface: a file of its own, typed values with fallbacks, a list, and a status with a
 * message for what went wrong. */
#include <stdio.h>

#include "tarvo/tarvo.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "example.ini"; /* relative: the current folder */
    tarvo_settings* settings = NULL;
    if (tarvo_open(path, &settings) != TARVO_OK) {
        fprintf(stderr, "%s\n", tarvo_last_error());
        return 1;
    }
    int32_t runs = 0; /* the fallback, 0, when the key is absent */
    tarvo_get_int(settings, "Viewport", "Runs", 0, &runs);
    tarvo_set_int(settings, "Viewport", "Runs", runs + 1); /* on the disk when it returns */
    const double background[] = {0.1, 0.2, 0.25};
    tarvo_set_double_list(settings, "Viewport", "Background", background, 3);

    char title[256];
    tarvo_get_text(settings, "Viewport", "Title", "Main view", title, sizeof title, NULL);
    /* Input that would add lines to the file is refused, and nothing is written. */
    tarvo_status status = tarvo_set_text(settings, "Viewport", "Title", "two\n[lines]");
    printf("run %d of '%s'; a title with a line break: %s (%s)\n", (int)runs + 1, title,
           tarvo_status_text(status), tarvo_last_error());
    tarvo_close(settings);
    return status == TARVO_REFUSED ? 0 : 1;
}
