// The INI engine (through the profile functions of the shared library) against the floor of
// each of its operations, each pair measured in turns (bench/runner/RoundRobin.h) so that
// every ratio comes from one run:
//   reparse/ours         a read of one key after another program changed one byte of a 5 MB
//                        file: the engine reads the file again and parses it
//   reparse/read_bytes   reading the same changed file into memory: open, read, close
//   reparse_ascii/...    the same on a file whose text values are ASCII only (in the other,
//                        as in every file of bench_peers, they end in a few non-ASCII letters)
//   put_flush/ours       a put that changes one value of the file
//   put_flush/floor      the same bytes written as durably with plain system calls: a
//                        temporary file written, flushed and renamed over the file, and (POSIX)
//                        the folder flushed
//   put_unchanged/ours_aged   a put of the value the key has, on a file older than the
//                        engine's trust delay (2.1 s), as a host saving settings it did not
//                        change meets it
//   put_unchanged/ours_young  the same on a file that changed just before each put, whose
//                        cached copy the engine must not trust
//   put_unchanged/status one status query of the file (stat, or GetFileAttributesExW)
// on the files of bench_peers (10, 1,000 and 50,000 keys; for the re-parse, as many keys as
// make 5 MB), in UTF-8 and UTF-16LE. Each contender has a file of its own; before each put and
// each plain replace, everything pending is written to the disk (not timed).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers/Model.h"
#include "bench/peers/Workspace.h"
#include "bench/runner/RoundRobin.h"
#include "bench/support/BenchPlatform.h"
#include "rules/Utf.h"
#include "tarvoutil/Profile.h"

namespace fs = std::filesystem;
using namespace tarvo_peers;
using tarvo_bench::Comparison;
using tarvo_bench::Contender;
using TarvoSDK::Util::GetPrivateProfileStringW;
using TarvoSDK::Util::WritePrivateProfileStringW;

namespace {

constexpr int kSizes[] = {10, 1000, 50000};
constexpr Encoding kEncodings[] = {Encoding::Utf8, Encoding::Utf16le};
constexpr std::size_t kReparseBytes = 5000000;
constexpr TarvoSDK::ULong kValueBuffer = 256;

// One benchmark file, and the key in the middle of it that the workloads read and put.
struct Target {
    const Model* model = nullptr;
    Encoding encoding = Encoding::Utf8;
    std::string file;
    std::wstring wideFile;
    int key = 0;
    std::wstring section;
    std::wstring name;
    std::wstring value; // as the file has it

    // Writes the model's file, an hour old.
    void Write() const { WriteAgedFile(file, model->Content(encoding)); }
    bool Read() const {
        wchar_t buffer[kValueBuffer];
        return GetPrivateProfileStringW(section.c_str(), name.c_str(), L"", buffer, kValueBuffer,
                                        wideFile.c_str()) > 0;
    }
    bool Put(const wchar_t* text) const {
        return WritePrivateProfileStringW(section.c_str(), name.c_str(), text, wideFile.c_str()) ==
               1;
    }
};

class Files {
public:
    Target Make(const Model& model, Encoding encoding, const std::string& use) const {
        Target target;
        target.model = &model;
        target.encoding = encoding;
        target.file = workspace_.File(use + "-" + std::to_string(model.KeyCount()) + "-" +
                                      EncodingName(encoding) + ".ini");
        target.wideFile = TarvoSDK::text::Utf8ToWide(target.file);
        target.key = model.MiddleTextKey();
        const KeyInfo& key = model.Key(target.key);
        target.section = TarvoSDK::text::Utf8ToWide(model.SectionName(key.section));
        target.name = TarvoSDK::text::Utf8ToWide(key.name);
        target.value = TarvoSDK::text::Utf8ToWide(key.value);
        return target;
    }

private:
    Workspace workspace_{"tarvo-floors-"};
};

std::string Name(const char* workload, const char* contender, const Target& target) {
    return std::string(workload) + "/" + contender + "/" +
           std::to_string(target.model->KeyCount()) + "/" + EncodingName(target.encoding);
}

// Where in the file the first letter of the target's value lies ("Value of key ..."): the byte
// that a change of the file turns from upper to lower case and back.
std::streamoff ValueLetterOffset(const Target& target) {
    const std::string text = "=Value of key " + std::to_string(target.key) + " ";
    std::string pattern;
    for (const char c : text) {
        pattern += c;
        if (target.encoding == Encoding::Utf16le)
            pattern += '\0';
    }
    const std::string content = target.model->Content(target.encoding);
    const std::size_t found = content.find(pattern);
    return static_cast<std::streamoff>(found + (target.encoding == Encoding::Utf16le ? 2 : 1));
}

// Changes one byte of the file in place, as an editor or another program might change a value.
void ChangeLetter(const std::string& file, std::streamoff offset) {
    std::fstream stream(fs::u8path(file), std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(offset);
    const int letter = stream.get();
    stream.seekp(offset);
    stream.put(static_cast<char>(letter ^ 0x20));
}

Comparison Reparse(const char* workload, const Files& files, const Model& model,
                   Encoding encoding) {
    const Target ours = files.Make(model, encoding, std::string(workload) + "-ours");
    const Target bytes = files.Make(model, encoding, std::string(workload) + "-bytes");
    const std::streamoff letter = ValueLetterOffset(ours);
    const auto size = static_cast<std::int64_t>(model.Content(encoding).size());

    Contender engine;
    engine.name = Name(workload, "ours", ours);
    engine.setUp = [ours] {
        ours.Write();
        return ours.Read();
    };
    engine.prepare = [ours, letter] { ChangeLetter(ours.file, letter); };
    engine.operation = [ours] { return ours.Read(); };
    engine.failure = "the read after a change failed";
    engine.bytesPerOperation = size;

    Contender read;
    read.name = Name(workload, "read_bytes", bytes);
    read.setUp = [bytes] {
        bytes.Write();
        return true;
    };
    read.prepare = [bytes, letter] { ChangeLetter(bytes.file, letter); };
    read.operation = [bytes, size] { return tarvo_bench::ReadFileBytes(bytes.wideFile) == size; };
    read.failure = "reading the file failed";
    read.bytesPerOperation = size;
    return {engine, read};
}

Comparison PutFlush(const Files& files, const Model& model, Encoding encoding) {
    const Target ours = files.Make(model, encoding, "put-ours");
    const Target floor = files.Make(model, encoding, "put-floor");

    Contender engine;
    engine.name = Name("put_flush", "ours", ours);
    engine.setUp = [ours] {
        ours.Write();
        return ours.Read();
    };
    // Each put and each plain replace starts with nothing pending on the disk, so that its
    // flushes carry its own writes only.
    engine.prepare = [] { tarvo_bench::FlushFileSystems(); };
    // Two values in turn, so that every put changes the file.
    engine.operation = [ours, flip = false]() mutable {
        flip = !flip;
        return ours.Put(flip ? L"alpha" : L"beta");
    };
    engine.failure = "the put failed";

    Contender plain;
    plain.name = Name("put_flush", "floor", floor);
    plain.prepare = engine.prepare;
    plain.setUp = [floor] {
        floor.Write();
        return true;
    };
    const auto alpha =
        std::make_shared<const std::string>(model.ContentAfterPut(encoding, floor.key, "alpha"));
    const auto beta =
        std::make_shared<const std::string>(model.ContentAfterPut(encoding, floor.key, "beta"));
    plain.operation = [floor, alpha, beta, flip = false]() mutable {
        flip = !flip;
        return tarvo_bench::ReplaceDurably(floor.wideFile, flip ? *alpha : *beta);
    };
    plain.failure = "the plain replace failed";
    return {engine, plain};
}

Comparison PutUnchanged(const Files& files, const Model& model, Encoding encoding) {
    const Target aged = files.Make(model, encoding, "unchanged-aged");
    const Target young = files.Make(model, encoding, "unchanged-young");
    const Target queried = files.Make(model, encoding, "unchanged-status");

    Contender agedPut;
    agedPut.name = Name("put_unchanged", "ours_aged", aged);
    // The put must leave the file as it is.
    agedPut.setUp = [aged] {
        aged.Write();
        const fs::file_time_type before = fs::last_write_time(fs::u8path(aged.file));
        return aged.Read() && aged.Put(aged.value.c_str()) &&
               fs::last_write_time(fs::u8path(aged.file)) == before;
    };
    agedPut.operation = [aged] { return aged.Put(aged.value.c_str()); };
    agedPut.failure = "the unchanged put failed or wrote the file";

    Contender youngPut;
    youngPut.name = Name("put_unchanged", "ours_young", young);
    youngPut.setUp = [young] {
        young.Write();
        return young.Read();
    };
    youngPut.prepare = [young] {
        fs::last_write_time(fs::u8path(young.file), fs::file_time_type::clock::now());
    };
    youngPut.operation = [young] { return young.Put(young.value.c_str()); };
    youngPut.failure = "the unchanged put failed";

    Contender status;
    status.name = Name("put_unchanged", "status", queried);
    const auto query = std::make_shared<tarvo_bench::StatCall>(queried.wideFile);
    status.setUp = [queried] {
        queried.Write();
        return true;
    };
    status.operation = [query] { return (*query)(); };
    status.failure = "the status query failed";
    return {agedPut, youngPut, status};
}

} // namespace

int main(int argc, char** argv) {
    const Files files;
    std::vector<std::unique_ptr<Model>> large;
    std::vector<std::unique_ptr<Model>> sized;
    std::vector<Comparison> comparisons;
    for (const TextValues texts : {TextValues::NonAscii, TextValues::AsciiOnly}) {
        const char* workload = texts == TextValues::NonAscii ? "reparse" : "reparse_ascii";
        for (const Encoding encoding : kEncodings) {
            large.push_back(
                std::make_unique<Model>(KeysForBytes(encoding, kReparseBytes, texts), texts));
            comparisons.push_back(Reparse(workload, files, *large.back(), encoding));
        }
    }
    for (const int keys : kSizes)
        sized.push_back(std::make_unique<Model>(keys));
    for (auto make : {PutFlush, PutUnchanged})
        for (const auto& model : sized)
            for (const Encoding encoding : kEncodings)
                comparisons.push_back(make(files, *model, encoding));
    return tarvo_bench::RunComparisons(comparisons, argc, argv);
}
