// UTF-8 for C++ callers: std::string_view names, std::optional results.
#include <cstdio>

#include "tarvo/Settings.h"

int main(int argc, char** argv) {
    // A relative path is taken from the current folder.
    const std::optional<tarvo::Settings> settings =
        tarvo::Settings::open(argc > 1 ? argv[1] : "example.ini");
    if (!settings) {
        std::fprintf(stderr, "%s\n", tarvo_last_error());
        return 1;
    }
    settings->setText("Straße", "Name", "Köln"); // this file is UTF-8
    settings->setDoubleList("Viewport", "Background", {0.1, 0.2, 0.25});
    const int width = settings->getInt("Viewport", "Width").value_or(640); // absent: 640
    tarvo_status why = TARVO_OK;
    if (!settings->getInt("straße", "Name", &why)) // not an int: nullopt, and why
        std::printf("Name is no int: %s\n", tarvo_status_text(why));
    for (const std::string& section : settings->sections().value_or(std::vector<std::string>{}))
        std::printf("[%s]\n", section.c_str());
    return width == 640 ? 0 : 1;
}
