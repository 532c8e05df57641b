// A test-only seam under the file layer: the program that links
// fault_seam.cpp defines the file calls of the C library itself, so the
// library objects linked into it reach them first. While armed, every call
// on a file of one folder is counted, and call N can be failed once, every
// write from N on can fail, the file system can turn read-only at N, or the
// process can end just before N.
//
// As on a network file system, a failed fsync or close loses what was
// written to the file since it was last flushed: those bytes read back as
// zeros, through any descriptor and after the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lxfault
{

enum class EMode {
    eCount,          // count only
    eFailOnce,       // call N fails with the given errno
    eFailWritesFrom, // every write or flush from call N on fails with it
    eReadOnlyFrom,   // from call N on, every call that would change a file
                     // fails with EROFS (opens for writing included)
    eKillBefore,     // SIGKILL just before call N
    eFailLocks,      // every flock on a file of the folder fails with the
                     // given errno, as where no lock manager answers (flock
                     // calls are not counted)
    eActBefore,      // the plan's action runs just before call N, as another
                     // process would act at that moment (its own calls count)
};

struct SPlan {
    EMode mode = EMode::eCount;
    uint64_t n = 0;
    int error = 0;
    void (*action)() = nullptr; // eActBefore
};

// One change to the armed folder, as a power loss sees it: the calls that
// succeeded, with the bytes each write gave.
struct SChange {
    enum EWhat : uint8_t {
        eFile,        // a file of the folder: there at Arm (path set) or made by an open
        eWrite,       // bytes at an offset of a file
        eSize,        // a file's length set (ftruncate, O_TRUNC, an allocation that grows it)
        eFlush,       // fsync or fdatasync of a file
        eFolderFlush, // fsync of the folder
        eRename,      // path to `to`
        eUnlink,      // path
    };
    EWhat what;
    int file = -1;        // the file's number, in the order of its eFile
    std::string path, to; // names in the folder
    uint64_t at = 0;      // eWrite: the offset; eSize: the length
    std::vector<uint8_t> bytes;
};

// From the next Arm on, also records the changes to the folder: first an
// eFile for every file it holds, then every change in the order made.
void RecordChanges(bool on);
// The changes recorded since Arm.
std::vector<SChange> Changes();

// Counts the calls on paths under folder (absolute, no trailing slash) and
// on the descriptors opened on them, from now until Disarm.
void Arm(const std::string& folder, const SPlan& plan);
// Stops counting; the number of calls counted.
uint64_t Disarm();
// The calls counted since Arm so far, counting on.
uint64_t Counted();
// Whether the plan failed a call since Arm.
bool Fired();
// The calls counted since Arm, "1:open 2:pwrite ...", the failed ones
// marked with '!'.
std::string Trace();
// The numbers of the calls counted since Arm that were made on a
// duplicate of a watched descriptor (fcntl F_DUPFD*, dup).
std::vector<uint64_t> CallsThroughCopies();
// The numbers of the calls counted since Arm that were made on a
// descriptor of a JPEG 2000 writer's side file ("<file>.endmeta").
std::vector<uint64_t> CallsOnSideFiles();

} // namespace lxfault
