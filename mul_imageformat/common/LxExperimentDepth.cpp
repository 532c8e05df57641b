#include "mul_imageformat/common/LxExperimentDepth.h"

#include <expat.h>

#include <algorithm>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

struct SDepthScan {
    int depth = 0;
    int deepest = 0;
};

void XMLCALL OnStart(void* user, const XML_Char*, const XML_Char**)
{
    SDepthScan& s = *static_cast<SDepthScan*>(user);
    s.deepest = std::max(s.deepest, ++s.depth);
}

void XMLCALL OnEnd(void* user, const XML_Char*)
{
    --static_cast<SDepthScan*>(user)->depth;
}

// The deepest element nesting of a UTF-8 text (its root element is 1), as
// far as it parses; -1 when no parser could be made.
int Deepest(const char* text, size_t size)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return -1;
    SDepthScan scan;
    XML_SetUserData(parser, &scan);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    static const char kEmpty[1] = {0};
    if (!text)
        text = kEmpty, size = 0;
    // expat takes its lengths as int: the text in pieces.
    bool parsed = true;
    do {
        const size_t part = std::min(size, size_t(1) << 30);
        parsed = XML_Parse(parser, text, int(part), part == size) == XML_STATUS_OK;
        text += part;
        size -= part;
    } while (parsed && size > 0);
    XML_ParserFree(parser);
    return scan.deepest;
}

} // namespace

bool LX_VariantTextTooDeep(const char* text, size_t size)
{
    // <variant> is level 1, the root variant's element level 2.
    return Deepest(text, size) > LX_VARIANT_XML_MAX_DEPTH + 1;
}

bool LX_ExperimentTooDeep(const char16_t* writer, const char16_t* where, const char16_t* call,
                          const SLxExperiment& loops)
{
    // Measured on the text the readers would parse; a text that cannot be
    // made is the writer's own store to report.
    CLxVariant tree;
    tree.EnableTypeChange(true);
    CLxStringA text;
    if (SLxExperiment::SaveToVariant(tree, loops) != 0 ||
        CLxXMLAPI::VariantToXML_UTF8(text, tree) != 0)
        return false;
    const int deepest = Deepest(text.GetString(), size_t(text.GetLength()));
    if (deepest < LX_VARIANT_XML_MAX_DEPTH)
        return false;
    LX_TRACE(u"%s writer %s: %s refused: the experiment nests %d elements deep, and readers take "
             u"%d (a chain of at most %d loops).",
             writer, where, call, deepest, int(LX_VARIANT_XML_MAX_DEPTH) - 1,
             int(LX_EXPERIMENT_MAX_CHAIN));
    return true;
}
