// The probe catalogue: start-up and shutdown, lookups, groups and filter
// assignments. Every public member takes the catalogue's lock; the private
// ones run under the lock their caller holds.
#include "gnr_metaformats/LxFluoProbeBase.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "gnr_metaformats/LxFluoProbeBaseVector.h"
#include "gnr_metaformats/LxMetaformats.h"
#include "w32_system/LxForkLocks.h"

// Keeps a single process-wide probe catalogue, a CLxFluoProbeBaseVector reached through
// CLxFluoProbeBaseVector::Get and m_sVector, guarded by this read-write lock, which a CLxForkGuard
// ties to fork handling. Attach creates the catalogue and Detach deletes it, both under the write
// lock. Init snapshots state under the read lock, searches the disk unlocked, then merges its
// results under the write lock. Lookups resolve items through ItemAt or Match, which report null
// or -13 when no catalogue exists. The group-name members use only the constant table and take no
// lock.
pthread_rwlock_t g_LxFluoProbeBaseLock = PTHREAD_RWLOCK_INITIALIZER;
namespace
{
const CLxForkGuard g_catalogueAcrossFork(LX_FORK_PROBE_CATALOGUE, &g_LxFluoProbeBaseLock);
} // namespace

CLxFluoProbeBaseVector* CLxFluoProbeBase::m_sVector = nullptr;

const uint32_t CLxFluoProbeBase::m_uiGroupCount = 12;
// Group index 0 also serves as the fallback name for an item whose group is out of range.
const char16_t CLxFluoProbeBase::m_wsGroupNames[12][32] = {
    u"Unsorted",     u"Alexa Fluors",   u"Cyanine Dyes",
    u"Tracker Dyes", u"SYTO Dyes",      u"Fluorescent Proteins",
    u"QDots",        u"BODIPY Dyes",    u"Nucleic Acid Stains",
    u"Spectrums",    u"LIVE/DEAD Kits", u"Beads",
};

// A new item has an empty abbreviation and belongs to group 0.
CLxFluoProbeBaseItem::CLxFluoProbeBaseItem() : szAbbrev{}, uiGroup(0) {}

CLxFluoProbeBase::~CLxFluoProbeBase() = default;

namespace
{

// The item at index, or null for a bad index (also outside the library's
// lifetime).
CLxFluoProbeBaseItem* ItemAt(uint32_t index)
{
    // The returned pointer addresses an element inside the vector, so it is only good while the
    // caller holds the lock and nothing is appended.
    CLxFluoProbeBaseVector* v = CLxFluoProbeBaseVector::Get();
    return v && index < v->aItems.size() ? &v->aItems[index] : nullptr;
}

// The first item whose name begins with the query.
int Match(const CLxStringW& query, uint32_t& index)
{
    // Case-sensitive prefix match in catalogue order: the query "Cy" selects "Cy5" if that is the
    // first such name. An empty query matches item 0. Returns -13 with index equal to the item
    // count when nothing matches, or with index 0 when there is no catalogue.
    index = 0;
    CLxFluoProbeBaseVector* v = CLxFluoProbeBaseVector::Get();
    if (!v)
        return -13;
    const size_t n = size_t(query.GetLength());
    for (const CLxFluoProbeBaseItem& item : v->aItems) {
        const CLxStringW& name = item.sProbe.m_sName;
        // The length check comes first, so the comparison never reads past the end of a shorter
        // name.
        if (size_t(name.GetLength()) >= n &&
            std::equal(query.GetString(), query.GetString() + n, name.GetString()))
            return 0;
        ++index;
    }
    return -13;
}

} // namespace

void LX_FluoProbeBaseAttach()
{
    CLxFluoProbeWriteLock lock;
    // A repeated attach keeps the existing catalogue. A refused nothrow allocation leaves none,
    // and every lookup then behaves as empty.
    if (!CLxFluoProbeBaseVector::Get())
        CLxFluoProbeBaseVector::Set(new (std::nothrow) CLxFluoProbeBaseVector);
}

void LX_FluoProbeBaseDetach()
{
    CLxFluoProbeWriteLock lock;
    delete CLxFluoProbeBaseVector::Get();
    CLxFluoProbeBaseVector::Set(nullptr);
}

void LX_FluoProbeBaseResetForTests()
{
    // Detach and Attach each take the lock on their own, so another thread can briefly see no
    // catalogue in between.
    LX_FluoProbeBaseDetach();
    LX_FluoProbeBaseAttach();
}

// Runs under the caller's write lock. Paths already loaded are skipped, so appending the same file
// twice adds its item once. On bad_alloc, both the path set and the item list are rolled back to
// their state before the call, and -3 is returned.
int CLxFluoProbeBaseVector::Append(std::vector<SFile>& files)
{
    const size_t items = aItems.size();
    std::vector<const std::u16string*> added;
    try {
        added.reserve(files.size());
        aItems.reserve(items + files.size());
        for (SFile& file : files) {
            if (!aLoadedPaths.insert(file.path).second)
                continue; // appended by an Init that ran meanwhile
            added.push_back(&file.path);
            aItems.push_back(file.item);
        }
    } catch (const std::bad_alloc&) {
        // The recorded pointers refer into files, which this function never resizes, so they stay
        // valid during the rollback.
        for (const std::u16string* path : added)
            aLoadedPaths.erase(*path);
        aItems.resize(items);
        return -3;
    }
    return 0;
}

// Files are walked and read, and the built-in table made, without the lock,
// which is held only to append the items: readers and a fork never wait for
// the disk.
int CLxFluoProbeBase::Init(const char16_t* folder)
{
    bool predefined = false;
    std::set<std::u16string> loaded;
    try {
        CLxFluoProbeReadLock lock;
        if (!m_sVector)
            return -3;
        predefined = m_sVector->bPredefined;
        // The snapshot of loaded paths lets the file search skip them; paths appended meanwhile by
        // another Init are caught by Append.
        if (folder)
            loaded = m_sVector->aLoadedPaths;
    } catch (const std::bad_alloc&) {
        return -3;
    }
    std::vector<CLxFluoProbeBaseItem> builtins;
    std::vector<CLxFluoProbeBaseVector::SFile> files;
    int res = 0;
    try {
        if (!predefined)
            LX_FluoProbeBuiltins(builtins);
        if (folder)
            res = LX_FluoProbeFindFiles(folder, loaded, files);
    } catch (const std::bad_alloc&) {
        return -3;
    }

    CLxFluoProbeWriteLock lock;
    CLxFluoProbeBaseVector* v = m_sVector;
    if (!v)
        return -3;
    // The built-ins are inserted only if neither the snapshot nor the current state has them. When
    // the snapshot already had them, builtins was never filled.
    if (!v->bPredefined && !predefined) {
        const size_t before = v->aItems.size();
        try {
            v->aItems.insert(v->aItems.end(), builtins.begin(), builtins.end());
        } catch (const std::bad_alloc&) {
            v->aItems.resize(before); // never a partial table
            return -3;
        }
        v->bPredefined = true;
    }
    // For example, a reset between the two locks clears bPredefined after the snapshot saw it set,
    // and the call then fails.
    if (!v->bPredefined)
        return -3; // the table was refused
    // A failed append overrides everything; otherwise the file search's own result is returned.
    return v->Append(files) != 0 ? -3 : res;
}

uint32_t CLxFluoProbeBase::GetCount()
{
    CLxFluoProbeReadLock lock;
    CLxFluoProbeBaseVector* v = m_sVector;
    return v ? uint32_t(v->aItems.size()) : 0;
}

int CLxFluoProbeBase::GetProbeName(uint32_t index, CLxStringW& out, bool abbreviation)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    if (!item)
        return -4;
    if (abbreviation)
        out = item->szAbbrev;
    else
        out = item->sProbe.m_sName;
    return 0;
}

int CLxFluoProbeBase::GetProbeName(uint32_t index, CLxStringW& name, CLxStringW& abbreviation,
                                   CLxStringW& groupName)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    if (!item)
        return -4;
    name = item->sProbe.m_sName;
    abbreviation = item->szAbbrev;
    // An out-of-range group falls back to name 0 instead of indexing past the table.
    groupName = m_wsGroupNames[item->uiGroup < m_uiGroupCount ? item->uiGroup : 0];
    return 0;
}

int CLxFluoProbeBase::GetProbe(uint32_t index, CLxFluorescentProbe& out)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    if (!item)
        return -4;
    out = item->sProbe;
    return 0;
}

int CLxFluoProbeBase::MatchProbeName(CLxStringW query, uint32_t& index)
{
    CLxFluoProbeReadLock lock;
    return Match(query, index);
}

CLxStringW& CLxFluoProbeBase::GetAbbreviation(CLxStringW query, CLxStringW& out)
{
    CLxFluoProbeReadLock lock;
    uint32_t index = 0;
    // Match and ItemAt run under the same lock, so a successful match always yields an item. With
    // no match, the query itself is returned.
    if (Match(query, index) == 0)
        out = ItemAt(index)->szAbbrev;
    else
        out = query;
    return out;
}

uint32_t CLxFluoProbeBase::GetGroupCount()
{
    return m_uiGroupCount;
}

int CLxFluoProbeBase::GetGroupName(uint32_t group, CLxStringW& out)
{
    if (group >= m_uiGroupCount)
        return -4;
    out = m_wsGroupNames[group];
    return 0;
}

uint32_t CLxFluoProbeBase::GetProbeCountInGroup(uint32_t group)
{
    CLxFluoProbeReadLock lock;
    CLxFluoProbeBaseVector* v = m_sVector;
    if (!v)
        return 0;
    // Counts items whose group equals the argument exactly; out-of-range groups are counted under
    // their raw value.
    return uint32_t(
        std::count_if(v->aItems.begin(), v->aItems.end(),
                      [group](const CLxFluoProbeBaseItem& i) { return i.uiGroup == group; }));
}

// With ensure false a filter acts as a toggle: a present name is removed and an absent one is
// added. With ensure true a present name stays and only absent names are added. Names never
// repeat.
int CLxFluoProbeBase::AssignFilter(uint32_t index, const CLxStringW& filter, bool ensure)
{
    CLxFluoProbeWriteLock lock;
    CLxFluoProbeBaseItem* item = ItemAt(index);
    if (!item)
        return -4;
    std::vector<CLxStringW>& names = item->aAssignedFilters;
    auto found = std::find(names.begin(), names.end(), filter);
    if (found != names.end()) {
        if (!ensure)
            names.erase(found);
        return 0;
    }
    try {
        names.push_back(filter);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    return 0;
}

bool CLxFluoProbeBase::IsFilterAssigned(uint32_t index, const CLxStringW& filter)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    return item && std::find(item->aAssignedFilters.begin(), item->aAssignedFilters.end(),
                             filter) != item->aAssignedFilters.end();
}

uint32_t CLxFluoProbeBase::GetAssignedFilterCount(uint32_t index)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    return item ? uint32_t(item->aAssignedFilters.size()) : 0;
}

// Returns the filter name at position, or -4 for a bad probe index or position.
int CLxFluoProbeBase::GetAssignedFilterCount(uint32_t index, uint32_t position, CLxStringW& out)
{
    CLxFluoProbeReadLock lock;
    const CLxFluoProbeBaseItem* item = ItemAt(index);
    if (!item || position >= item->aAssignedFilters.size())
        return -4;
    out = item->aAssignedFilters[position];
    return 0;
}
