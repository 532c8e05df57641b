// Catalog sections as variant lists: every UTF-16 text of a section parsed
// as variant XML.
#include "gnr_system/rtti/LxSectionToVariant.h"

#include <cstddef>
#include <new>
#include <string>

#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "w32_system/dynlib/LxDynLib.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

enum : int { kFailed = -9, kNoMemory = -3 };

// One serializer for the life of the process: it keeps no state, and the
// section reader runs for every module file of every catalog read.
ILxSerializer* Serializer()
{
    static ILxSerializer* const serializer = [] {
        ILxInterface* object = LX_ConstructorForCLxSerializerXMLString("no file", 0xFFFFFFFFu);
        if (!object)
            return static_cast<ILxSerializer*>(nullptr);
        CLxClass* part = object->GetClass();
        auto* found = static_cast<ILxSerializer*>(part->QueryInterface("ILxSerializer"));
        part->Release();
        return found;
    }();
    return serializer;
}

// The section's bytes, read as little-endian 16-bit units without casting the
// buffer (its address need not be even).
class CLxUnitView
{
  public:
    CLxUnitView(const void* bytes, size_t size)
        : m_bytes(static_cast<const unsigned char*>(bytes)), m_units(size / 2)
    {
    }
    size_t Count() const { return m_units; }
    char16_t operator[](size_t i) const
    {
        return static_cast<char16_t>(m_bytes[2 * i] | (m_bytes[2 * i + 1] << 8));
    }

  private:
    const unsigned char* m_bytes;
    size_t m_units;
};

// The text at first up to its zero unit or the end of the section; end
// becomes the position after it.
CLxStringW TextAt(const CLxUnitView& units, size_t first, size_t& end)
{
    std::u16string text;
    for (end = first; end < units.Count() && units[end] != 0; ++end)
        text += units[end];
    return CLxStringW(text.c_str());
}

// The text as variant XML, or a "USER" text child when it is none; false
// when the parse was refused memory.
bool ParseText(ILxSerializer& serializer, CLxStringW& text, CLxVariant& child)
{
    child.EnableTypeChange(true);
    const CLxVariant params(static_cast<void*>(&text), CLxStringW(u"string"));
    const int loaded = serializer.Load(child, params);
    if (loaded == kNoMemory)
        return false;
    if (loaded != 0) {
        child = text;
        child.SetName(CLxStringW(u"USER"));
    }
    child.EnableTypeChange(false);
    return true;
}

} // namespace

int LX_SectionToVariant(CLxVariant& out, const CLxStringW& moduleFile, const char* sectionName)
{
    void* data = nullptr;
    size_t size = 0;
    const int read = LX_GetDataSeg(moduleFile.GetString(), sectionName, &data, &size);
    if (read != 0)
        return read;
    ILxSerializer* serializer = Serializer();
    if (!serializer) {
        LX_FreeDataSeg(&data);
        return kFailed;
    }

    const bool typeChange = out.EnableTypeChange(true);
    out.MakeNull();
    out.ClearList(); // an empty section still gives a list
    const CLxUnitView units(data, size);
    // The list drops a child it cannot store: a block refused anywhere
    // means the section may lack a part.
    const uint64_t refused = lxmem::RefusedBlocks();
    int status = 0;
    try {
        for (size_t i = 0; i < units.Count() && status == 0; ++i) {
            if (units[i] == 0)
                continue;
            size_t end = i;
            CLxStringW text = TextAt(units, i, end);
            CLxVariant child;
            if (ParseText(*serializer, text, child))
                out.Append(child);
            else
                status = kNoMemory;
            i = end;
        }
    } catch (const std::bad_alloc&) {
        // The texts are gathered in standard strings.
        status = kNoMemory;
    }
    if (status == 0 && lxmem::RefusedBlocks() != refused)
        status = kNoMemory;
    if (status != 0)
        out.ClearList();
    out.EnableTypeChange(typeChange);
    LX_FreeDataSeg(&data);
    return status;
}
