#include "mul_imageformat/common/LxRecordTime.h"

#include <expat.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace
{

// The time element of a record: found among the record's own members
// (<variant> is level 1, the record 2), with its type and value texts.
struct SRecordTimeScan {
    int depth = 0;
    int found = 0;
    bool typed = false;
    std::string value;
    bool starved = false;
};

// Attribute names read as the variant reader reads them: without regard to
// case, the first of a name.
const XML_Char* Attribute(const XML_Char** attributes, const char* name)
{
    for (int i = 0; attributes[i]; i += 2)
        if (strcasecmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

void XMLCALL OnTimeStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    SRecordTimeScan& s = *static_cast<SRecordTimeScan*>(user);
    if (++s.depth != 3 || strcmp(name, "dTimeMSec") != 0 || s.starved)
        return;
    ++s.found;
    const XML_Char* type = Attribute(attributes, "runtype");
    const XML_Char* value = Attribute(attributes, "value");
    s.typed = type && strcmp(type, "double") == 0;
    try {
        s.value = value ? value : "";
    } catch (const std::bad_alloc&) {
        s.starved = true;
    }
}

void XMLCALL OnTimeEnd(void* user, const XML_Char*)
{
    --static_cast<SRecordTimeScan*>(user)->depth;
}

} // namespace

int LX_RecordTime(const char* text, size_t size, double* time)
{
    *time = -1.0;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return -3;
    SRecordTimeScan scan;
    XML_SetUserData(parser, &scan);
    XML_SetElementHandler(parser, OnTimeStart, OnTimeEnd);
    // expat takes its lengths as int: the text in pieces.
    static const char kEmpty[1] = {0};
    if (!text || size == 0)
        text = kEmpty, size = 0;
    size_t left = size;
    bool parsed = true;
    do {
        const size_t part = std::min(left, size_t(1) << 30);
        parsed = XML_Parse(parser, text, int(part), part == left) == XML_STATUS_OK;
        text += part;
        left -= part;
    } while (parsed && left > 0);
    const bool starved =
        scan.starved || (!parsed && XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY);
    XML_ParserFree(parser);
    if (starved)
        return -3;
    // Read whole or not at all: "5abc", "0x10" and "1,5" are no numbers, and
    // from_chars never reads a sign "+", blanks or another locale's digits.
    double value = 0.0;
    const char* begin = scan.value.data();
    const char* end = begin + scan.value.size();
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (parsed && scan.found == 1 && scan.typed && begin != end && r.ec == std::errc() &&
        r.ptr == end && std::isfinite(value))
        *time = value;
    return 0;
}
