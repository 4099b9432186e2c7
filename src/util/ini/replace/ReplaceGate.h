// Keeps this process's own file reads out of the moment a write puts its new file in place.
//
// On Windows a rename over a file fails while any handle to the file is open, even one that
// allows deletion, and a write that keeps being refused falls back to the slower rewrite in
// place through a journal; that rewrite in turn cannot open the file while a read holds it
// (reads refuse writers). Threads that read in a tight loop keep the file open nearly all the
// time, so a rename or a rewrite would rarely find a gap. The gate gives them precedence:
// while one waits, new reads wait, and it starts once the reads already under way are done.
// It costs a reader a lock and an unlock around each file read (not around reads answered
// from the cache), and it binds only the threads of one process.
#pragma once

#include <condition_variable>
#include <mutex>

namespace TarvoSDK {
namespace ini {

class ReplaceGate {
public:
    // Held while a file is opened and read.
    class Read {
    public:
        explicit Read(ReplaceGate& gate);
        ~Read();
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

    private:
        ReplaceGate& gate_;
    };

    // Held while a new file is put in place of an old one, or an old one rewritten in place.
    class Replace {
    public:
        explicit Replace(ReplaceGate& gate);
        ~Replace();
        Replace(const Replace&) = delete;
        Replace& operator=(const Replace&) = delete;

    private:
        ReplaceGate& gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int readers_ = 0;   // reads under way
    int replacers_ = 0; // replacements waiting or under way (several files may be replaced at once)
};

} // namespace ini
} // namespace TarvoSDK
