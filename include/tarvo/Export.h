// Export macro of the tarvoconfig library.
#pragma once

#if defined(_WIN32)
#if defined(TARVOCONFIG_BUILDING)
#define TARVOCONFIG_API __declspec(dllexport)
#else
#define TARVOCONFIG_API __declspec(dllimport)
#endif
#else
#define TARVOCONFIG_API __attribute__((visibility("default")))
#endif
