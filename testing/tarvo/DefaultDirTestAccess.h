// Test access to DefaultDir's tables as built, before the accessors' bounds (the class names it
// a friend). Not installed.
#pragma once

#include "tarvo/DefaultDir.h"

class DefaultDirTestAccess {
public:
    static const wchar_t* Key(int i) { return DefaultDir::dirID[i]; }
    static int Dir(int i) { return DefaultDir::defDir[i]; }
    static int Csid(int i) { return DefaultDir::defCSID[i]; }
    static int Size() { return DefaultDir::kDirIDSize; }
};
