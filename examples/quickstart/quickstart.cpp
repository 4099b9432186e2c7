// An example with a file of its own: writes a few settings, reads them back, lists the file.
#include <cstdio>
#include <string>

#include "tarvo/ConfigManager.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        // The library's rule for INI file names, which setIniFile applies.
        std::fprintf(stderr, "usage: tarvo-quickstart FILE.ini\n"
                             "A relative FILE is taken in the default INI folder (not the current "
                             "folder), and \".ini\" is\nappended unless FILE ends in it; the "
                             "file used is printed first.\n");
        return 2;
    }
    const std::string path8 = argv[1];
    const std::wstring path(path8.begin(), path8.end()); // the example takes an ASCII path

    ConfigManager settings(nullptr, nullptr, 0);
    settings.setIniFile(path.c_str());
    settings.setSection(L"Directories");
    settings.putString(L"Scenes", L"scenes/demo");
    settings.setSection(L"Viewport");
    settings.putInt(L"Width", 640);
    settings.putFloat(L"Gamma", 2.2f);
    settings.putBool(L"ShowGrid", true);

    WStr scenes;
    settings.setSection(L"Directories");
    settings.getString(L"Scenes", scenes);
    int width = 0;
    float gamma = 0;
    bool grid = false;
    settings.setSection(L"Viewport");
    settings.getInt(L"Width", &width);
    settings.getFloat(L"Gamma", &gamma);
    settings.getBool(L"ShowGrid", &grid);

    std::printf("file:     %ls\n", settings.getIniFile());
    std::printf("Scenes:   %ls\n", scenes.data());
    std::printf("Width:    %d\nGamma:    %.2f\nShowGrid: %s\n", width, gamma, grid ? "yes" : "no");

    TarvoSDK::Array<WStr> sections;
    settings.getAllSectionNames(sections);
    std::printf("sections:");
    for (TarvoSDK::ArrayLength i = 0; i < sections.LengthUsed(); ++i)
        std::printf(" [%ls]", sections[i].data());
    std::printf("\n");
    return 0;
}
