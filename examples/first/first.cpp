// The README's first program: the process-wide manager on the default settings file. Each run
// counts itself, so a second run shows what the first one stored.
#include <cstdio>
#include <vector>

#include "tarvo/ConfigManager.h"

int main() {
    // The process-wide manager; its first call runs the start-up.
    ConfigManager& settings = getCfgMgr();
    std::printf("settings file: %ls\n", settings.getIniFile());

    // Every value operation works on the current section.
    settings.setSection(L"Viewport");
    int runs = 0; // the default stays when the key is absent or empty
    settings.getInt(L"Runs", &runs);
    settings.putInt(L"Runs", runs + 1);  // written and flushed before it returns
    settings.putBool(L"ShowGrid", true); // stored as 1
    const float background[] = {0.1f, 0.2f, 0.25f};
    settings.putFloatArray(L"Background", 3, background); // "0.100000 0.200000 0.250000"

    // A list: its count first, then the values.
    int count = 0;
    settings.getFloatArray(L"Background", &count, nullptr, 0);
    std::vector<float> values(count);
    settings.getFloatArray(L"Background", &count, values.data(), count);

    // Every section of the file, in file order.
    TarvoSDK::Array<WStr> sections;
    settings.getAllSectionNames(sections);
    std::printf("run %d; %d background values; sections:", runs + 1, count);
    for (TarvoSDK::ArrayLength i = 0; i < sections.LengthUsed(); ++i)
        std::printf(" [%ls]", sections[i].data());
    std::printf("\n");
    return settings.keyExists(L"Runs") ? 0 : 1;
}
