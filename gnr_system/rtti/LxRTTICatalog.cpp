// The catalog: the classes declared by the module files of a folder, sorted
// by priority.
#include "gnr_system/rtti/LxRTTICatalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "gnr_system/rtti/LxCatalogSection.h"
#include "gnr_system/rtti/LxRttiRecords.h"
#include "gnr_system/rtti/LxSectionToVariant.h"
#include "w32_system/LxStrHelpers.h"
#include "w32_system/LxUtf.h"
#include "w32_system/dynlib/LxDynLib.h"

namespace
{

// The order of this array sets the group order of LX_RttiModuleFileNames: every ".so" name comes
// before every ".plugin" name.
const char* const kModuleEndings[] = {".so", ".plugin"};

bool EndsWith(const std::string& name, const std::string& ending)
{
    // The name must be strictly longer than the ending, so a bare ".so" is no match, while "a.so"
    // (4 > 3) is.
    return name.size() > ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to a directory counts as a directory; a path that cannot be
    // stat'ed counts as none and is kept.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    // readdir gives names in no fixed order, "." and ".." among them; the caller sorts them and
    // filters by ending.
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

const CLxVariantRunType& RunTypeRttiClass()
{
    // Built once, on first use, and compared with the run type of each declaration.
    static const CLxVariantRunType runType(LX_RUNTYPE_RTTI_CLASS);
    return runType;
}

std::u16string Units(const CLxStringW& text)
{
    // The units are taken one for one, so compare orders by unit value.
    return std::u16string(text.GetString(), size_t(text.GetLength()));
}

// The entry of one class declaration of a module's class index.
CLxVariant MakeEntry(const CLxVariant& classIndex, const CLxVariant& declaration,
                     const CLxStringW& path, LX_HMODULE module)
{
    const CLxStringW& className = declaration.GetName();
    CLxVariant entry(CLxVariantRunType(LX_RUNTYPE_RTTI_CACHE_ENTRY), className);
    CLxVariant& classMember = entry[eLxRttiEntryClass];
    classMember = declaration;
    classMember.SetName(className);
    if (module) {
        // Only for a loaded module. For class "CLxFoo" the symbol looked up is
        // "LX_ConstructorForCLxFoo"; without a module, m_creator stays as the new entry had it.
        void* creator = LX_GetSymbol(module, LX_RttiConstructorName(className).c_str());
        entry[eLxRttiEntryCreator] = creator;
    }
    entry[eLxRttiEntryLibrary] = path;
    CLxVariant& addInfo = entry[eLxRttiEntryAddInfo];
    // Every other member of the index with the class's name goes to m_addInfo. The address test
    // skips the declaration itself. LX_RttiPriority searches there.
    for (int i = 0; i < classIndex.GetCount(); ++i) {
        const CLxVariant& other = classIndex[i];
        if (&other != &declaration && other.GetName().Equals(className))
            addInfo.Append(other);
    }
    return entry;
}

// Appends the entries of one module file; nothing when it is no catalog
// module. False when a section could not be read for want of memory.
bool AddModuleEntries(std::vector<CLxVariant>& entries, const CLxStringW& path,
                      const LxLoadedModuleFn& loaded)
{
    // The status LX_SectionToVariant gives when storage was refused.
    constexpr int kNoMemory = -3;
    CLxVariant classIndex, identification;
    const int index = LX_SectionToVariant(classIndex, path, LX_CLASS_INDEX_SECTION);
    // The identification is read only when the class index was.
    const int named =
        index == 0 ? LX_SectionToVariant(identification, path, LX_IDENTIFICATION_SECTION) : 0;
    if (index == kNoMemory || named == kNoMemory)
        return false;
    // A missing section, another read failure, or an identification without "NDEBUG" skips the
    // module but still returns true: nothing ran short of memory.
    if (index != 0 || named != 0 || !identification.SearchFixedOneLevel(u"NDEBUG"))
        return true;
    // Asked once per module; a null handle leaves all of its entries without a creator.
    const LX_HMODULE module = loaded(path);
    for (int i = 0; i < classIndex.GetCount(); ++i) {
        const CLxVariant& declaration = classIndex[i];
        // Only class declarations become entries. Other members of the index only serve as
        // add-info.
        if (declaration.GetRunType() == RunTypeRttiClass())
            entries.push_back(MakeEntry(classIndex, declaration, path, module));
    }
    return true;
}

} // namespace

std::vector<std::string> LX_RttiModuleFileNames(const std::string& folder)
{
    std::vector<std::string> all = FolderEntries(folder);
    // Sorted once before the two passes, so each group keeps byte order.
    std::sort(all.begin(), all.end());
    std::vector<std::string> modules;
    for (const char* ending : kModuleEndings) {
        for (const std::string& name : all) {
            if (EndsWith(name, ending) && !IsDirectory(folder + "/" + name))
                modules.push_back(name);
        }
    }
    return modules;
}

const CLxVariant* LX_RttiPriority(const CLxVariant& entry)
{
    const CLxVariant& addInfo = entry[eLxRttiEntryAddInfo];
    for (int i = 0; i < addInfo.GetCount(); ++i) {
        // The first member whose m_RTTIpriority is a CLxStringW wins. One of any other type is
        // passed over.
        const CLxVariant* priority = addInfo[i].Search(u"m_RTTIpriority");
        if (priority && priority->GetRunType() == CLxVariantRunType::Builtin(eLxVariantStringW))
            return priority;
    }
    return nullptr;
}

int LX_RttiComparePriority(const CLxVariant& a, const CLxVariant& b)
{
    const CLxVariant* pa = LX_RttiPriority(a);
    const CLxVariant* pb = LX_RttiPriority(b);
    if (!pa || !pb)
        return pa ? 1 : pb ? -1 : 0;
    const int order = Units(pa->GetCLxStringW()).compare(Units(pb->GetCLxStringW()));
    // The sign is flipped so that higher text sorts first. For "9" against "10", '9' (0x39) is
    // above '1' (0x31), so order > 0 and the result is -1: "9" comes before "10".
    return order < 0 ? 1 : order > 0 ? -1 : 0;
}

std::string LX_RttiConstructorName(const CLxStringW& className)
{
    return "LX_ConstructorFor" + LX_Utf16ToUtf8(className.GetString(), className.GetLength());
}

bool LX_ReadRttiCatalog(CLxVariant& catalog, const CLxStringW& folder, const CLxStringW& ownModule,
                        const LxLoadedModuleFn& loaded)
{
    // Type change is allowed only for making the catalog an empty list. After that the caller's
    // setting comes back.
    const bool typeChange = catalog.EnableTypeChange(true);
    catalog.MakeNull();
    catalog.ClearList();
    catalog.EnableTypeChange(typeChange);

    std::vector<CLxVariant> entries;
    // Keyed by device and inode, so that two names of one file are read once.
    std::set<std::pair<dev_t, ino_t>> filesRead;
    bool whole = true;
    auto addOnce = [&](const CLxStringW& path) {
        struct stat info;
        const std::string systemPath = LX_Utf16ToUtf8(path.GetString(), path.GetLength());
        // A path that cannot be stat'ed is read anyway and is not remembered.
        if (stat(systemPath.c_str(), &info) == 0 &&
            !filesRead.emplace(info.st_dev, info.st_ino).second)
            return;
        // AddModuleEntries stands first so that it still runs after a failure. Once false, whole
        // stays false.
        whole = AddModuleEntries(entries, path, loaded) && whole;
    };
    // Read first, so its entries come before equal ones. A folder name that leads to the same file
    // is then passed over.
    if (!ownModule.IsEmpty())
        addOnce(ownModule);
    const std::string folderPath = LX_Utf16ToUtf8(folder.GetString(), folder.GetLength());
    for (const std::string& name : LX_RttiModuleFileNames(folderPath)) {
        // The name is appended directly, so folder must already end with '/'.
        CLxStringW path(folder);
        path += LX_Utf8ToUtf16(name.c_str()).c_str();
        addOnce(path);
    }

    // Only indices move during the sort. stable_sort keeps file order among entries that compare
    // equal.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&entries](size_t a, size_t b) {
        return LX_RttiComparePriority(entries[a], entries[b]) < 0;
    });
    for (size_t i : order)
        catalog.Append(entries[i]);
    return whole;
}
