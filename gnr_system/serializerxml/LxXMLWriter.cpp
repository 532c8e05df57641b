// Writing a variant tree as XML text, in UTF-16 or UTF-8.
#include "gnr_system/serializerxml/LxSerializerXML.h"

#include <new>

#include "gnr_system/string/LxStrStorage.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

bool IsOfKind(const CLxVariant& v, ELxVariantKind kind)
{
    return v.GetData() && v.GetData()->GetKind() == kind;
}

// The value text, escaped unless it is Base64. A value that writes nothing
// (a null variant, an empty byte array) gives an empty text.
CLxStringW EscapedValueText(const CLxVariant& v)
{
    CLxStringW value;
    v.Write(value);
    if (!IsOfKind(v, eLxVariantByteArray))
        CLxXMLAPI::ValidateXML_AttValue(value);
    return value;
}

void AddValueText(CLxStringW& out, const CLxVariant& v)
{
    out += EscapedValueText(v);
}

// Converting to UTF-8 after escaping turns the control-character escapes
// (U+F0000 + code) into proper 4-byte sequences.
void AddValueText(CLxStringA& out, const CLxVariant& v)
{
    if (IsOfKind(v, eLxVariantDouble)) {
        CLxStringA number;
        LX_VariantDoubleToTextG(v.GetDouble(), number);
        out += number;
        return;
    }
    out += EscapedValueText(v).GetString();
}

// Names and run-type names need no escaping: both are restricted to letters,
// digits, '.', '-' and '_'. Narrow literals and names are UTF-8 and UTF-16
// names convert on appending, so one body serves both encodings.
template <class Text> void AddElement(Text& out, const CLxVariant& v)
{
    out += "<";
    out += v.GetName().GetString();
    out += " runtype=\"";
    out += v.GetRunType().GetName().GetString();
    const int count = v.GetCount();
    if (count < 0) {
        out += "\" value=\"";
        AddValueText(out, v);
        out += "\"/>";
        return;
    }
    // Empty containers keep the long form: the short form is how values look.
    out += "\">";
    for (int i = 0; i < count; ++i) {
        if (const CLxVariant* member = v.IndexPtr(i))
            AddElement(out, *member);
    }
    out += "</";
    out += v.GetName().GetString();
    out += ">";
}

// A string whose storage is refused stays as it was, so a text built while
// a refusal happened lacks a part: -3, the caller's text untouched.
int Built(int refusalsBefore, const char16_t* what)
{
    if (LX_StrStorageRefusals() == refusalsBefore)
        return 0;
    LX_TRACE(u"CLxXMLAPI::%s: no memory for the whole text; nothing written.", what);
    return -3;
}

// A value's text may be built in standard containers, whose refusal is an
// exception: the same -3.
int Refused(const char16_t* what)
{
    lxmem::NoteRefusedBlock();
    LX_TRACE(u"CLxXMLAPI::%s: no memory for the whole text; nothing written.", what);
    return -3;
}

template <class Text> int AppendElement(Text& text, const CLxVariant& v, const char16_t* what)
try {
    const int refusals = LX_StrStorageRefusals();
    Text element;
    AddElement(element, v);
    if (const int status = Built(refusals, what))
        return status;
    text += element;
    return Built(refusals, what);
} catch (const std::bad_alloc&) {
    return Refused(what);
}

template <class Text>
int WriteDocument(Text& out, const char* declaration, const CLxVariant& v, const char16_t* what)
try {
    const int refusals = LX_StrStorageRefusals();
    Text text;
    text += declaration;
    text += "<variant version=\"1.0\">";
    AddElement(text, v);
    text += "</variant>";
    if (const int status = Built(refusals, what))
        return status;
    out = text; // shares the buffer: nothing to refuse
    return 0;
} catch (const std::bad_alloc&) {
    return Refused(what);
}

} // namespace

int CLxXMLAPI::VariantToXML(CLxStringW& text, const CLxVariant& v)
{
    return AppendElement(text, v, u"VariantToXML");
}

int CLxXMLAPI::VariantToXML_UTF8(CLxStringA& text, const CLxVariant& v)
{
    return AppendElement(text, v, u"VariantToXML_UTF8");
}

int CLxXMLAPI::VariantToXMLDocument(CLxStringW& text, const CLxVariant& v)
{
    // U+FEFF, the byte-order mark, in UTF-8 so that the literal stays narrow.
    return WriteDocument(text, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>", v,
                         u"VariantToXMLDocument");
}

int CLxXMLAPI::VariantToXMLDocument_UTF8(CLxStringA& text, const CLxVariant& v)
{
    return WriteDocument(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", v,
                         u"VariantToXMLDocument_UTF8");
}
