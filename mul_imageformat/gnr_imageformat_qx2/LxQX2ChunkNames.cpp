/*
 * Builds and parses the chunk names of a QX2 document. Each builder formats a name and compares
 * lxmem::RefusedBlocks before and after; if any block was refused on the way it returns an empty
 * string, so a half-formed name never reaches the chunker. The parsers accept only exact forms: a
 * known prefix, then a decimal index of at most eight digits with no leading zero, then a '!' that
 * ends the name. IsKnown combines these tests to sort any chunk name into understood or foreign.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"

#include <cstring>

#include "gnr_system/string/LxStringUtils.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxChunkLayout.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace LxQX2Names
{

namespace
{

// *length is set to the prefix length whether or not it matches; strncmp stops at text's
// terminator, so a shorter text simply fails.
bool StartsWith(const char* text, const char* prefix, size_t* length)
{
    *length = strlen(prefix);
    return strncmp(text, prefix, *length) == 0;
}

// A plain decimal of [p, end) no larger than kMaxFrameIndex.
bool ParseDecimal(const char* p, const char* end, uint32_t* value)
{
    // Example: "7" and "0" parse, "07" fails for its leading zero, and "10000001" has eight digits
    // but exceeds kMaxFrameIndex. Eight digits also keep v within 32 bits.
    const size_t digits = size_t(end - p);
    if (digits == 0 || digits > 8 || (digits > 1 && *p == '0'))
        return false;
    uint32_t v = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + uint32_t(*p - '0');
    }
    if (v > kMaxFrameIndex)
        return false;
    *value = v;
    return true;
}

// "<prefix><name>|<index>!" with a non-empty name.
bool IsCustomSeq(const char* name, const char* prefix)
{
    size_t n = 0;
    if (!StartsWith(name, prefix, &n))
        return false;
    const char* rest = name + n;
    // The first '!' after the prefix must be the last character, and the index follows the last
    // '|' before it. Example: "CustomDataSeq|a|b|3!" gives name "a|b" and index 3, while
    // "CustomDataSeq||3!" fails because bar equals rest.
    const char* bang = strchr(rest, '!');
    const char* bar =
        bang ? static_cast<const char*>(memrchr(rest, '|', size_t(bang - rest))) : nullptr;
    uint32_t index = 0;
    return bar && bar != rest && bang[1] == 0 && ParseDecimal(bar + 1, bang, &index);
}

} // namespace

CLxStringA Indexed(const char* prefix, uint32_t seq)
{
    // Example: prefix "ImageDataSeq|" with seq 12 gives "ImageDataSeq|12!".
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringA name;
    name.Format("%s%u!", prefix, seq);
    return lxmem::RefusedBlocks() == refused ? name : CLxStringA();
}

CLxStringA Custom(ECustomKind kind, const char16_t* name, uint32_t seq)
{
    // A refused conversion would leave the name out: "CustomData|!".
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringA utf8;
    CLxStringUtils::WtoUTF8(name, utf8);
    // The wide name is converted first; only a conversion that had no refused block is formatted
    // into a chunk name.
    return lxmem::RefusedBlocks() == refused ? Custom(kind, utf8, seq) : CLxStringA();
}

CLxStringA Custom(ECustomKind kind, const CLxStringA& utf8, uint32_t seq)
{
    // An unlisted kind leaves out empty, the same answer as a refusal.
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringA out;
    switch (kind) {
    case eCustomBytes:
        out.Format("CustomData|%s!", utf8.GetString());
        break;
    case eCustomBytesSeq:
        out.Format("CustomDataSeq|%s|%u!", utf8.GetString(), seq);
        break;
    case eCustomVar:
        out.Format("CustomDataVar|%s!", utf8.GetString());
        break;
    case eCustomVarSeq:
        out.Format("CustomDataVarSeq|%s|%u!", utf8.GetString(), seq);
        break;
    }
    return lxmem::RefusedBlocks() == refused ? out : CLxStringA();
}

// Example: "ImageDataSeq|5!" with kFramePrefix gives 5; "ImageDataSeq|05!", "ImageDataSeq|!" and
// "ImageDataSeq|5!x" are all false, as is a null name.
bool ParseIndexed(const char* name, const char* prefix, uint32_t* index)
{
    size_t n = 0;
    if (!name || !StartsWith(name, prefix, &n))
        return false;
    const char* digits = name + n;
    const char* bang = strchr(digits, '!');
    return bang && bang[1] == 0 && ParseDecimal(digits, bang, index);
}

bool IsKnown(const char* name)
{
    static const char* const kFixed[] = {LxChunkLayout::kSignatureName,
                                         LxChunkLayout::kMapChunkName,
                                         kExperiment,
                                         kEvents,
                                         kBinary,
                                         kTextInfo,
                                         kAttributes,
                                         kReportObjects};
    static const char* const kIndexed[] = {kMetadataPrefix, kCalibrationPrefix,
                                           kReportObjectsPrefix, kFramePrefix};
    for (const char* fixed : kFixed)
        if (strcmp(name, fixed) == 0)
            return true;
    // An indexed-looking name with a malformed index, such as "ImageMetadataSeq|007!", matches no
    // prefix here and is foreign.
    uint32_t index = 0;
    for (const char* prefix : kIndexed)
        if (ParseIndexed(name, prefix, &index))
            return true;
    // The unsequenced custom forms match by prefix alone, so kTimeCache is known through
    // "CustomData|"; the sequenced forms need IsCustomSeq, since "CustomDataSeq|" does not start
    // with "CustomData|".
    size_t n = 0;
    return StartsWith(name, "CustomData|", &n) || StartsWith(name, "CustomDataVar|", &n) ||
           IsCustomSeq(name, "CustomDataSeq|") || IsCustomSeq(name, "CustomDataVarSeq|");
}

} // namespace LxQX2Names
