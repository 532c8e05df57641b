/*
 * Gives an experiment variant both items "vMetadata" and "vUnknownData", appending an empty list
 * for each one missing, and first turns the variant to null when it is neither a list nor counts
 * members.
 */
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"

void LX_NormalizeJp2ExperimentVariant(CLxVariant& variant)
{
    const char16_t* const items[] = {u"vMetadata", u"vUnknownData"};
    bool missing = false;
    for (const char16_t* name : items)
        missing = missing || !variant.SearchFixedOneLevel(name);
    // A variant holding both is left as it is.
    if (!missing)
        return;
    // Taking another run type needs the change allowed; the caller's setting is restored at the
    // end.
    const bool previous = variant.EnableTypeChange(true);
    const CLxVariantRunType list(CLxStringA("CLxListVariant"));
    // A record keeps its members as a plain list; a value has none to keep.
    if (variant.GetRunType() != list && variant.GetCount() < 0)
        variant.MakeNull();
    for (const char16_t* name : items)
        if (!variant.SearchFixedOneLevel(name))
            variant.Append(CLxVariant(list, CLxStringW(name)));
    variant.EnableTypeChange(previous);
}
