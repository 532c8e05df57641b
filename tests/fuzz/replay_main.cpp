// Runs a fuzz target over the files of the folders (or files) given, the way
// libFuzzer replays a corpus, for builds without libFuzzer:
//   fuzz_replay <target> <folder or file>...
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// replay_targets.h calls LXFUZZ_REPLAYED once for each target. Here each call declares that
// target's C-linkage entry point. The header is included again below with another definition to
// build the table, so both lists come from one place.
#define LXFUZZ_REPLAYED(target) extern "C" int target##_TestOneInput(const uint8_t*, size_t);
#include "replay_targets.h"
#undef LXFUZZ_REPLAYED

namespace
{

using TestOneInput = int (*)(const uint8_t*, size_t);

// Pairs a target's command-line name with its entry point.
struct ReplayedTarget {
    const char* name;
    TestOneInput run;
};

const ReplayedTarget kTargets[] = {
#define LXFUZZ_REPLAYED(target) {#target, target##_TestOneInput},
#include "replay_targets.h"
#undef LXFUZZ_REPLAYED
};

// Reads the whole file as bytes and hands them to the target, ignoring what it returns. A path
// that cannot be read gives an empty input. Returns 1 so callers can add up the inputs run.
int RunFile(TestOneInput run, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    run(bytes.data(), bytes.size());
    return 1;
}

// Returns -1 when the path does not exist and 1 for a plain file. For a folder it returns the
// number of its entries, each passed to RunFile in readdir order without going into subfolders. A
// folder that cannot be opened counts 0.
int RunPath(TestOneInput run, const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode))
        return RunFile(run, path);
    int count = 0;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                count += RunFile(run, path + "/" + name);
        }
        closedir(dir);
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    TestOneInput run = nullptr;
    // The last target whose name matches wins. With no arguments at all, run stays null and the
    // usage is printed.
    for (const ReplayedTarget& target : kTargets)
        if (argc > 1 && strcmp(argv[1], target.name) == 0)
            run = target.run;
    if (!run) {
        fprintf(stderr, "usage: fuzz_replay <target> <folder or file>...; targets:\n");
        for (const ReplayedTarget& target : kTargets)
            fprintf(stderr, "  %s\n", target.name);
        return 2;
    }
    int total = 0;
    for (int i = 2; i < argc; ++i) {
        int n = RunPath(run, argv[i]);
        if (n < 0) {
            fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
        total += n;
    }
    printf("replayed %d inputs\n", total);
    // Exit status 1 when nothing was replayed, for example when every folder given is empty.
    return total > 0 ? 0 : 1;
}
