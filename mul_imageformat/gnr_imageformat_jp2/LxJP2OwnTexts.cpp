// Builders of the own XML box texts and the contents of own "uuid" boxes.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxStringUtils.h"
#include "gnr_system/variant/LxListVariant.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"

namespace
{

// Every text starts this way. RootStart in the recogniser expects this comment first and skips the
// white space after it.
CLxStringA Begin()
{
    CLxStringA text(jp2_generator_comment);
    text += "\r\n";
    return text;
}

// printf's "%f" family without the process locale's decimal separator.
CLxStringA Fixed(const char* format, double value)
{
    // Output longer than the buffer is cut. The separator is swapped only when it is a single
    // character other than '.'. For example, 1.5 in a comma locale prints "1,500000" and becomes
    // "1.500000".
    char buffer[512];
    snprintf(buffer, sizeof buffer, format, value);
    const char* point = localeconv()->decimal_point;
    if (point && point[0] && point[0] != '.' && !point[1])
        for (char* p = buffer; *p; ++p)
            if (*p == point[0])
                *p = '.';
    return CLxStringA(buffer);
}

CLxStringA Unsigned(uint32_t value)
{
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%u", value);
    return CLxStringA(buffer);
}

// The serializer's UTF-8 text from its "<variant" element on.
CLxStringA VariantXml(const CLxVariant& v)
{
    CLxStringA document;
    CLxXMLAPI::VariantToXMLDocument_UTF8(document, v);
    const int at = document.Find("<variant");
    // A positive position drops whatever the serializer wrote before the element. Otherwise the
    // whole document is kept.
    return at > 0 ? document.Mid(at) : document;
}

CLxStringA Utf8(const CLxStringW& text)
{
    CLxStringA out;
    CLxStringUtils::WtoUTF8(text.GetString(), out);
    return out;
}

CLxStringA AttributeValue(const CLxStringW& text)
{
    CLxStringW escaped(text);
    // Escaping is done on the wide text, which is then converted to UTF-8.
    CLxXMLAPI::ValidateXML_AttValue(escaped);
    return Utf8(escaped);
}

// A tag name of custom data: no blank, no markup, not empty.
bool UsableName(const CLxStringA& name)
{
    if (name.IsEmpty())
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Bytes at or below space and markup characters are refused. Bytes from 0x80 up pass, so
        // UTF-8 names work. The recogniser ends a sequence name at white space, so a blank would
        // break it.
        if (c <= ' ' || strchr("<>/\"'&=", c))
            return false;
    }
    return true;
}

// The generator comment, then one element: "<name attributes>body</name>"
// and what ends the text.
CLxStringA Element(const CLxStringA& name, const CLxStringA& attributes, const CLxStringA& body,
                   const char* end = "")
{
    CLxStringA text = Begin();
    text += "<";
    text += name;
    text += attributes;
    text += ">";
    text += body;
    text += "</";
    text += name;
    text += ">";
    text += end;
    return text;
}

CLxStringA SequenceIndex(uint32_t index)
{
    // "%u" never writes leading zeros, which the recogniser's index check requires.
    return " _SEQUENCE_INDEX=\"" + Unsigned(index) + "\"";
}

constexpr char kVersion1[] = " version=\"1.0\"";
constexpr char kLineEnd[] = "\r\n";

} // namespace

CLxStringA LX_Jp2TextAdvancedAttributes(uint32_t significantBits, uint32_t virtualComponents)
{
    CLxVariant v;
    v.Append(CLxVariant(significantBits, CLxStringW(u"SignificantBits")));
    v.Append(CLxVariant(virtualComponents, CLxStringW(u"VirtualComponents")));
    return Element("AdvancedImageAttributes", "", VariantXml(v), kLineEnd);
}

CLxStringA LX_Jp2TextCalibration(double calibration, double aspect)
{
    // A 2 x 2 matrix with zero off-diagonal cells, and cell 22 equal to calibration times aspect.
    // For example, 0.5 and 2 give "0.500000" and "1.000000".
    const CLxStringA values = "<CalibrationValues Calibration_11=\"" + Fixed("%f", calibration) +
                              "\" Calibration_12=\"0\" Calibration_21=\"0\" Calibration_22=\"" +
                              Fixed("%f", calibration * aspect) + "\"/>";
    return Element("Calibration", " _DOCTYPE=\"CalibrationDocument\" _VERSION=\"1.000000\"", values,
                   kLineEnd);
}

CLxStringA LX_Jp2TextCalibrationSeq(uint32_t index, double calibration, double aspect, bool valid,
                                    const CLxStringW& objective)
{
    CLxVariant v;
    v.Append(CLxVariant(calibration, CLxStringW(u"dCalibration")));
    v.Append(CLxVariant(aspect, CLxStringW(u"dAspect")));
    v.Append(CLxVariant(valid, CLxStringW(u"bValid")));
    v.Append(CLxVariant(objective, CLxStringW(u"sObjective")));
    return Element("CalibrationSeq", SequenceIndex(index), VariantXml(v), kLineEnd);
}

CLxStringA LX_Jp2TextReportObjects(const CLxStringA& reportObjects)
{
    // There is no wrapping element. The caller's text is recognised only if it starts with
    // "<ReportObjects ".
    CLxStringA text = Begin();
    text += reportObjects;
    return text;
}

CLxStringA LX_Jp2TextReportObjectsSeq(uint32_t index, const CLxStringA& reportObjects)
{
    return Element("ReportObjectsSeq", SequenceIndex(index), reportObjects);
}

CLxStringA LX_Jp2TextExperiment(const CLxVariant& experiment)
{
    // The current experiment tag is Metadata_V1.2, while LX_Jp2TextExperimentOld writes Metadata.
    // The recogniser maps them to different codes.
    return Element("Metadata_V1.2", kVersion1, VariantXml(experiment));
}

CLxStringA LX_Jp2TextExperimentOld(const CLxVariant& experiment)
{
    return Element("Metadata", kVersion1, VariantXml(experiment));
}

CLxStringA LX_Jp2TextPictureMetadata(uint32_t index, const CLxVariant& metadata)
{
    return Element("MetadataSeq", SequenceIndex(index), VariantXml(metadata));
}

CLxStringA LX_Jp2TextTextInfo(int count, double version, const CLxStringW* texts, size_t n)
{
    char head[64];
    // count goes into the Count attribute unchanged, whatever n is.
    snprintf(head, sizeof head, " Count=\"%d\" _DOCTYPE=\"TextInfoDocument\" _VERSION=\"", count);
    CLxStringA items;
    // There are always 14 items, indexed 0 to 13. Items past n, or all of them when texts is null,
    // get an empty Text.
    for (uint32_t i = 0; i < 14; ++i) {
        items += "<TextInfoItem Text=\"";
        if (texts && i < n)
            items += AttributeValue(texts[i]);
        items += "\" Index=\"";
        items += Unsigned(i);
        items += "\"/>";
    }
    return Element("TextInfo", head + Fixed("%0.6f", version) + "\"", items, kLineEnd);
}

CLxStringA LX_Jp2TextEvents(const CLxVariant& events)
{
    return Element("Events", kVersion1, VariantXml(events));
}

bool LX_Jp2TextCustomData(const CLxStringW& name, const CLxVariant& data, CLxStringA& text)
{
    const CLxStringA tag = Utf8(name);
    text.Empty();
    // An unusable name gives false with text left empty.
    if (!UsableName(tag))
        return false;
    text = Element(tag, "", VariantXml(data));
    return true;
}

bool LX_Jp2TextCustomDataSeq(const CLxStringW& name, uint32_t index, const CLxVariant& data,
                             CLxStringA& text)
{
    const CLxStringA tag = Utf8(name);
    text.Empty();
    if (!UsableName(tag))
        return false;
    // Gives "<name 5>...</name 5>"? No: gives "<name 5>...</name>", the form
    // LX_Jp2RecogniseCustomDataSeq reads, with a single blank before the index.
    text = Element(tag, " " + Unsigned(index), VariantXml(data));
    return true;
}

namespace
{

void Append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    // Skipping size 0 lets callers pass null data with no bytes.
    if (size)
        out.insert(out.end(), static_cast<const uint8_t*>(data),
                   static_cast<const uint8_t*>(data) + size);
}

void AppendName(std::vector<uint8_t>& out, const CLxStringW& name)
{
    const CLxStringA narrow = Utf8(name);
    // The extra byte takes the name's terminating zero, which LX_Jp2ParseCustomBinary looks for.
    Append(out, narrow.GetString(), size_t(narrow.GetLength()) + 1);
}

} // namespace

void LX_Jp2UuidCustomBinary(const CLxStringW& name, const uint8_t* data, size_t size,
                            std::vector<uint8_t>& out)
{
    out.clear();
    // Layout: the 16 uuid bytes, the UTF-8 name with its zero, then the data as given.
    Append(out, jp2_uuid_scdb, 16);
    AppendName(out, name);
    Append(out, data, size);
}

void LX_Jp2UuidCustomBinarySeq(const CLxStringW& name, uint32_t index, const uint8_t* data,
                               size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    Append(out, jp2_uuid_vcdb, 16);
    AppendName(out, name);
    // Little-endian, as LX_Jp2ParseCustomBinarySeq reads it.
    const uint8_t le[4] = {uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16),
                           uint8_t(index >> 24)};
    Append(out, le, 4);
    Append(out, data, size);
}

void LX_Jp2UuidImageBinary(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    // One allocation for both (and GCC 12 at -O2 then sees no false overflow).
    out.reserve(16 + size);
    Append(out, jp2_uuid_binl, 16);
    Append(out, data, size);
}

// Returns the first item whose name matches, skipping null items. Returns null when the value is
// not a list or nothing matches.
CLxVariant* LX_Jp2FindItem(CLxVariant& list, const char16_t* name)
{
    bool ok = false;
    CLxListVariant& items = list.GetCLxListVariant(&ok);
    if (!ok)
        return nullptr;
    for (int i = 0; i < items.Number(); ++i)
        if (CLxVariant* item = items.GetAt(i))
            if (item->GetName() == name)
                return item;
    return nullptr;
}

const CLxVariant* LX_Jp2FindItem(const CLxVariant& list, const char16_t* name)
{
    return LX_Jp2FindItem(const_cast<CLxVariant&>(list), name);
}
