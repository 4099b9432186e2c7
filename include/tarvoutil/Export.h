// Export macro of the tarvoutil library.
#pragma once

#if defined(_WIN32)
#if defined(TARVOUTIL_STATIC_BUILD)
#define TARVOUTIL_API
#elif defined(TARVOUTIL_BUILDING)
#define TARVOUTIL_API __declspec(dllexport)
#else
// Users of a static build must define TARVOUTIL_STATIC_BUILD too, or they land here.
#define TARVOUTIL_API __declspec(dllimport)
#endif
#else
// Keeps symbols exported even under -fvisibility=hidden.
#define TARVOUTIL_API __attribute__((visibility("default")))
#endif
