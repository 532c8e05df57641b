/*
 * Holds the process's one translation state: catalogs kept sorted in domain order, a primary and a
 * secondary language, per-module languages, and a store of untranslated keys. The GetStr methods
 * search the catalogs in two passes, first for each catalog's module language and then for the
 * secondary language. They return the catalog's text, or else the store's lasting copy of the key.
 * Each lookup's time is added to shared statistics under a lock tied to fork handling. Catalogs
 * come from a file or from memory and are placed by LX_CompareDomain when added.
 */
#include "gnr_system/intl/LxLocale.h"

#include <atomic>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "gnr_system/intl/LxDomainOrder.h"
#include "gnr_system/intl/LxMsgCatalog.h"
#include "gnr_system/intl/LxTranslationKeys.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/LxStrHelpers.h"
#include "w32_system/LxUtf.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"
#include "w32_system/timer/LxTimer.h"

namespace
{
// One locale state serves the process: its statistics' lock is the process's.
std::mutex g_statisticsLock;
const CLxForkGuard g_statisticsAcrossFork(LX_FORK_LOCALE_STATISTICS, &g_statisticsLock);
} // namespace

struct SLxLocaleState {
    // In domain order: by depth, then by name.
    std::list<CLxMsgCatalog> catalogs;
    // -1 until a language is set, so the first SetLangID or SetSecondaryLangID returns -1.
    std::atomic<int> primary{-1};
    std::atomic<int> secondary{-1};
    // Per-module override; GetModuleLangId falls back to primary for a module not in this map.
    std::map<LX_HMODULE, int> moduleLanguages;
    CLxTranslationKeyStore keys;
    // This field and lookups are only read or written under g_statisticsLock.
    double totalMs = 0;
    unsigned lookups = 0;
};

namespace
{

// Used only for the trace in SetLangID; any id not listed gives "Unknown".
const char16_t* languageName(int language)
{
    switch (language) {
    case 1033:
        return u"English";
    case 1029:
        return u"Czech";
    case 1031:
        return u"German";
    case 1036:
        return u"French";
    case 1040:
        return u"Italian";
    case 1045:
        return u"Polish";
    case 1049:
        return u"Russian";
    case 1041:
        return u"Japanese";
    default:
        return u"Unknown";
    }
}

// A null catalog means no translation was found; entry is the index returned by
// CLxMsgCatalog::Find.
struct SLxHit {
    const CLxMsgCatalog* catalog = nullptr;
    int entry = -1;
};

bool lookIn(const CLxMsgCatalog& catalog, const char* key, SLxHit* hit)
{
    // A negative index means the catalog lacks the key.
    int entry = catalog.Find(key);
    if (entry < 0)
        return false;
    *hit = SLxHit{&catalog, entry};
    return true;
}

// Pass 0 wants each catalog in its module's language, pass 1 in the
// secondary language. With a domain the closest catalog is asked first.
SLxHit findTranslation(SLxLocaleState& s, const char* key, const char* domain)
{
    SLxHit hit;
    // A catalog qualifies in pass 0 when its language equals GetModuleLangId of its module
    // (primary when the module has none), and in pass 1 when it equals the secondary language.
    for (int pass = 0; pass < 2; ++pass) {
        auto wanted = [&](const CLxMsgCatalog& catalog) {
            int language =
                pass == 0 ? CLxLocale::GetModuleLangId(catalog.GetModule()) : s.secondary.load();
            return catalog.GetLanguage() == language;
        };
        const CLxMsgCatalog* closest = nullptr;
        // The scan stops at the first catalog that LX_CompareDomain ranks after the domain. The
        // last qualifying catalog before that point becomes the closest and is asked first.
        if (domain && *domain) {
            for (const CLxMsgCatalog& catalog : s.catalogs) {
                if (LX_CompareDomain(catalog.GetName().c_str(), domain, true) > 0)
                    break;
                if (wanted(catalog))
                    closest = &catalog;
            }
            if (closest && lookIn(*closest, key, &hit))
                return hit;
        }
        // The closest catalog is skipped here because it already missed the key in this pass.
        for (const CLxMsgCatalog& catalog : s.catalogs)
            if (&catalog != closest && wanted(catalog) && lookIn(catalog, key, &hit))
                return hit;
    }
    // Still empty after both passes, so callers fall back to the key store.
    return hit;
}

// Adds one lookup's time to the statistics when it ends.
class CLxLookupTimer
{
  public:
    explicit CLxLookupTimer(SLxLocaleState& s) : m_state(s), m_start(LX_GetTimeCounter()) {}
    // Runs on every exit of a GetStr call, including the bad_alloc returns, so refused lookups are
    // counted too.
    ~CLxLookupTimer()
    {
        double elapsed = LX_GetTimeCounter() - m_start;
        std::lock_guard<std::mutex> lock(g_statisticsLock);
        m_state.totalMs += elapsed;
        ++m_state.lookups;
    }

  private:
    SLxLocaleState& m_state;
    double m_start;
};

bool readFile(const char* path, std::vector<uint8_t>* bytes)
{
    // Backslashes become forward slashes, so Windows-style paths still open.
    std::string systemPath(path);
    for (char& c : systemPath)
        if (c == '\\')
            c = '/';
    FILE* file = fopen(systemPath.c_str(), "rb");
    if (!file)
        return false;
    bool read = false;
    if (fseeko(file, 0, SEEK_END) == 0) {
        off_t length = ftello(file);
        // Fails when the length is negative or exceeds UINT32_MAX, or when seeking back fails. A
        // zero-length file reads as success with no bytes.
        if (length >= 0 && uint64_t(length) <= UINT32_MAX && fseeko(file, 0, SEEK_SET) == 0) {
            bytes->resize(size_t(length));
            read = fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
        }
    }
    fclose(file);
    return read;
}

} // namespace

CLxLocale::CLxLocale() : m_state(new SLxLocaleState) {}

CLxLocale::~CLxLocale()
{
    delete m_state;
}

CLxLocale& CLxLocale::getInstance()
{
    // Function-local static, built on first use; State() reaches the shared state through it.
    static CLxLocale instance;
    return instance;
}

SLxLocaleState& CLxLocale::State()
{
    return *getInstance().m_state;
}

int CLxLocale::SetLangID(int language)
{
    // exchange hands back the old value atomically, so two concurrent setters each get a distinct
    // previous language.
    int previous = State().primary.exchange(language);
    LX_TRACE(u"CLxLocale::SetLangID(%i) : %s", language, languageName(language));
    return previous;
}

int CLxLocale::GetLangID()
{
    return State().primary;
}

int CLxLocale::SetSecondaryLangID(int language)
{
    return State().secondary.exchange(language);
}

int CLxLocale::GetSecondaryLangID()
{
    return State().secondary;
}

int CLxLocale::SetModuleLangId(LX_HMODULE module, int language)
{
    try {
        // emplace inserts only when the module is absent. A new module returns -1, the same as a
        // refused allocation; an existing one is overwritten and its old language returned.
        auto inserted = State().moduleLanguages.emplace(module, language);
        if (inserted.second)
            return -1;
        int previous = inserted.first->second;
        inserted.first->second = language;
        return previous;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CLxLocale::GetModuleLangId(LX_HMODULE module)
{
    SLxLocaleState& s = State();
    auto found = s.moduleLanguages.find(module);
    return found != s.moduleLanguages.end() ? found->second : s.primary.load();
}

bool CLxLocale::AddCatalog(const char* path)
{
    try {
        std::vector<uint8_t> bytes;
        if (!path || !readFile(path, &bytes))
            return false;
        // A file-loaded catalog has no module and language -1.
        return AddCatalog(bytes.data(), bytes.size(), nullptr, -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CLxLocale::AddCatalog(const void* data, size_t size, LX_HMODULE module, int language)
{
    try {
        CLxMsgCatalog catalog;
        if (!catalog.Load(module, language, data, size))
            return false;
        std::list<CLxMsgCatalog>& catalogs = State().catalogs;
        // A catalog with the same language and exactly the same name is refused and the list is
        // left unchanged.
        for (const CLxMsgCatalog& other : catalogs)
            if (other.GetLanguage() == language && other.GetName() == catalog.GetName())
                return false;
        auto position = catalogs.begin();
        // It moves past every catalog that compares equal or lower, so catalogs that compare equal
        // keep the order in which they were added.
        while (position != catalogs.end() &&
               LX_CompareDomain(catalog.GetName().c_str(), position->GetName().c_str(), false) >= 0)
            ++position;
        catalogs.insert(position, std::move(catalog));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CLxLocale::RemoveCatalog(const char* name)
{
    // Case-insensitive; every catalog of that name goes. The result is true even when nothing
    // matched.
    if (name)
        State().catalogs.remove_if([name](const CLxMsgCatalog& catalog) {
            return LX_stricmp(catalog.GetName().c_str(), name) == 0;
        });
    return true;
}

bool CLxLocale::RemoveCatalog(LX_HMODULE module, int language)
{
    std::list<CLxMsgCatalog>& catalogs = State().catalogs;
    for (auto it = catalogs.begin(); it != catalogs.end();) {
        // Language -1 removes all of the module's catalogs; otherwise only the first match is
        // removed, through the break below.
        if (it->GetModule() != module || (language != -1 && it->GetLanguage() != language)) {
            ++it;
            continue;
        }
        it = catalogs.erase(it);
        if (language != -1)
            break;
    }
    return true;
}

bool CLxLocale::RemoveAllCatalogs()
{
    State().catalogs.clear();
    return true;
}

const char16_t* CLxLocale::GetStrW(const char16_t* key, const char* domain)
{
    if (!key)
        return nullptr;
    SLxLocaleState& s = State();
    CLxLookupTimer timer(s);
    try {
        // An empty key skips the search. The temporary UTF-8 string lives until the full
        // expression ends, which covers the findTranslation call.
        SLxHit hit = *key ? findTranslation(s, LX_Utf16ToUtf8(key).c_str(), domain) : SLxHit();
        // The key store hands back the same lasting pointer for an equal key on every call.
        return hit.catalog ? hit.catalog->GetWideText(hit.entry) : s.keys.Wide(key);
    } catch (const std::bad_alloc&) {
        // A caller that counts refusals tells this text from the real one.
        lxmem::NoteRefusedBlock();
        // Returned when an allocation is refused, whether during conversion, search or key
        // storage.
        return u"";
    }
}

const char16_t* CLxLocale::GetStrW(const char* key, const char* domain)
{
    if (!key)
        return nullptr;
    SLxLocaleState& s = State();
    CLxLookupTimer timer(s);
    try {
        SLxHit hit = findTranslation(s, key, domain);
        // The UTF-16 form is converted once per distinct narrow key and then reused.
        return hit.catalog ? hit.catalog->GetWideText(hit.entry) : s.keys.WideOfNarrow(key);
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        return u"";
    }
}

const char* CLxLocale::GetStrA(const char* key, const char* domain)
{
    if (!key)
        return nullptr;
    SLxLocaleState& s = State();
    CLxLookupTimer timer(s);
    try {
        SLxHit hit = findTranslation(s, key, domain);
        return hit.catalog ? hit.catalog->GetText(hit.entry) : s.keys.Narrow(key);
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        // On refusal the caller's own key comes back, valid only as long as the caller keeps it.
        return key;
    }
}

void CLxLocale::GetStatistics(double& totalMs, unsigned& count)
{
    SLxLocaleState& s = State();
    // Both values are copied under one lock, so the total and the count always belong to the same
    // set of lookups.
    std::lock_guard<std::mutex> lock(g_statisticsLock);
    totalMs = s.totalMs;
    count = s.lookups;
}
