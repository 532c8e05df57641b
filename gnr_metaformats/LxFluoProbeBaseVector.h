// The probe catalogue's storage, its lock and the pieces of the spectra-file
// reader that the tests and the fuzz target reach.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "gnr_metaformats/LxFluoProbeBase.h"
#include "gnr_system/variant/LxHostLocks.h"

class CLxFluoProbeBaseVector
{
  public:
    std::vector<CLxFluoProbeBaseItem> aItems;
    std::set<std::u16string> aLoadedPaths; // spectra files appended so far
    bool bPredefined = false;              // the built-in probes are in

    // The catalogue, or null outside the library's lifetime. The caller holds
    // the lock.
    static CLxFluoProbeBaseVector* Get() { return CLxFluoProbeBase::m_sVector; }
    static void Set(CLxFluoProbeBaseVector* v) { CLxFluoProbeBase::m_sVector = v; }

    // Text of a spectra file (no terminator needed) into the two spectra,
    // which start empty: 0, -4 when either gets no point, -3 no memory.
    static int ParseSpectra(const char* text, size_t length, CLxOpticalFilterSpectrum& excitation,
                            CLxOpticalFilterSpectrum& emission);
    // A field as a number with "%lf"'s reading: leading blanks skipped, the
    // leading number taken, the rest ignored. False when it does not begin
    // with a finite number.
    static bool ReadNumber(const char* field, size_t length, double& value);
    // The probe name of a spectra file: the path's last component without
    // its extension (kept when the '.' is the first character), every '#'
    // turned into '/'.
    static CLxStringW ProbeName(const char16_t* path);
    static int ReadLine(const char* line, size_t length, const char* fields[4], size_t lengths[4])
    {
        return CLxFluoProbeBase::ReadLine(line, length, fields, lengths);
    }
    static int LoadFile(const char16_t* path) { return CLxFluoProbeBase::LoadFile(path); }

    // Appends items of spectra files not loaded before, each with its path;
    // the catalogue unchanged when memory is refused (-3).
    struct SFile {
        std::u16string path;
        CLxFluoProbeBaseItem item;
    };
    int Append(std::vector<SFile>& files);
};

// The built-in probes, appended to items; throws std::bad_alloc.
void LX_FluoProbeBuiltins(std::vector<CLxFluoProbeBaseItem>& items);
// One spectra file as an item (see LxFluoProbeBase.h): 0 or its status.
int LX_FluoProbeReadFile(const char16_t* path, CLxFluoProbeBaseItem& item);
// The spectra files of the folder's tree that are not in `loaded`, read
// without any lock; those that fail are passed over. -1013 no such folder,
// -1025 it cannot be listed.
int LX_FluoProbeFindFiles(const char16_t* folder, const std::set<std::u16string>& loaded,
                          std::vector<CLxFluoProbeBaseVector::SFile>& files);

// The catalogue's reader-writer lock (never destroyed). Items hold strings,
// copied under it: the host's locks come first. No file is read under it.
extern pthread_rwlock_t g_LxFluoProbeBaseLock;

class CLxFluoProbeReadLock
{
  public:
    CLxFluoProbeReadLock() { pthread_rwlock_rdlock(&g_LxFluoProbeBaseLock); }
    ~CLxFluoProbeReadLock() { pthread_rwlock_unlock(&g_LxFluoProbeBaseLock); }
    CLxFluoProbeReadLock(const CLxFluoProbeReadLock&) = delete;
    CLxFluoProbeReadLock& operator=(const CLxFluoProbeReadLock&) = delete;

  private:
    CLxHostLocks m_hostLocks;
};

class CLxFluoProbeWriteLock
{
  public:
    CLxFluoProbeWriteLock() { pthread_rwlock_wrlock(&g_LxFluoProbeBaseLock); }
    ~CLxFluoProbeWriteLock() { pthread_rwlock_unlock(&g_LxFluoProbeBaseLock); }
    CLxFluoProbeWriteLock(const CLxFluoProbeWriteLock&) = delete;
    CLxFluoProbeWriteLock& operator=(const CLxFluoProbeWriteLock&) = delete;

  private:
    CLxHostLocks m_hostLocks;
};

// Tests only: empties the catalogue as if the library had just been loaded.
void LX_FluoProbeBaseResetForTests();
