// A program outside the project that uses the installed library: writes typed values to the
// settings file named on its command line, reads them back, and checks what it got.
#include <cstdio>
#include <cstring>
#include <string>

#include "tarvo/ConfigManager.h"
#include "tarvo/DefaultDir.h"
#include "tarvoutil/Array.h"
#include "tarvoutil/Path.h"
#include "tarvoutil/WStr.h"

namespace {

// Writes an integer, a float array and a string through ConfigManager, then reads them back and
// counts each mismatch in failures. A failed check prints its line and the program goes on, so one
// run shows all the failing steps. The exit code is 0 when all passed, 1 when a check failed and 2
// for a wrong command line.
int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvo-consumer FILE.ini\n"
                             "A relative FILE is taken in the default INI folder (not the current "
                             "folder), and \".ini\" is\nappended unless FILE ends in it.\n");
        return 2;
    }
    // The example takes an ASCII path.
    const std::string path8 = argv[1];
    // Widens each byte to one character without decoding, which is right for ASCII only.
    const std::wstring path(path8.begin(), path8.end());

    ConfigManager settings(nullptr, nullptr, 0);
    settings.setIniFile(path.c_str());
    settings.setSection(L"Viewport");
    check(settings.putInt(L"Width", 640) != 0, "putInt");
    // These three values are exact in binary, so the later comparison with == has no rounding to
    // allow for.
    const float color[] = {0.25f, 0.5f, 1.0f};
    check(settings.putFloatArray(L"Color", 3, color) != 0, "putFloatArray");
    settings.setSection(L"Directories");
    check(settings.putString(L"Scenes", L"scenes/demo") != 0, "putString");

    int width = 0;
    // The section chosen last applies to reads too, so it is switched back from Directories first.
    settings.setSection(L"Viewport");
    check(settings.getInt(L"Width", &width) != 0 && width == 640, "getInt reads 640");
    float read[3] = {};
    int count = 0;
    check(settings.getFloatArray(L"Color", &count, read, 3) != 0 && count == 3 && read[1] == 0.5f,
          "getFloatArray reads three numbers");
    WStr scenes;
    settings.setSection(L"Directories");
    settings.getString(L"Scenes", scenes);
    check(std::wcscmp(scenes.data(), L"scenes/demo") == 0, "getString reads the text");

    TarvoSDK::Array<WStr> sections;
    settings.getAllSectionNames(sections);
    // The count holds only if the file had no other sections before; the lower-case name tests the
    // case rule.
    check(sections.LengthUsed() == 2 && settings.sectionExists(L"viewport"),
          "two sections, found without regard to case");

    TarvoSDK::Util::Path folder(settings.getIniFile());
    folder.RemoveLeaf();
    check(!folder.IsEmpty(), "Path of tarvoutil gives the file's folder");
    check(DefaultDir::Instance().GetNumDirs() == 52 &&
              std::wcscmp(DefaultDir::Instance().GetDirIniKey(0), L"Fonts") == 0,
          "DefaultDir has 52 rows, the first Fonts");

    std::printf("%s\n", failures == 0 ? "consumer: all checks passed" : "consumer: FAILED");
    return failures == 0 ? 0 : 1;
}
