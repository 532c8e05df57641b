// The built-in probes, from the table generated out of
// fluoprobe/builtin_probes.tsv.
#include <new>

#include "gnr_metaformats/LxFluoProbeBase.h"
#include "gnr_metaformats/LxFluoProbeBaseVector.h"
#include "gnr_metaformats/LxFluoProbeBuiltin.h"

namespace
{

// Longest spectrum of the table; checked per row below.
constexpr uint32_t kMaxPoints = 512;

} // namespace

// Each table row becomes one item. Excitation wavelengths come from LX_BuiltinExcitationNm, and
// emission wavelengths step by one from uiEmsFirst. The values, excitation then emission from
// row.uiValueOffset, are stored in millionths: a stored 250000 becomes 0.25.
void LX_FluoProbeBuiltins(std::vector<CLxFluoProbeBaseItem>& items)
{
    // Items already in the vector are kept; only room for the rows is added.
    items.reserve(items.size() + g_uiLxBuiltinProbeRows);
    double wavelengths[kMaxPoints];
    double values[kMaxPoints];
    CLxFluoProbeBaseItem item;
    for (uint32_t r = 0; r < g_uiLxBuiltinProbeRows; ++r) {
        const SLxBuiltinProbeRow& row = g_LxBuiltinProbeRows[r];
        const int32_t* micro = g_LxBuiltinProbeValues + row.uiValueOffset;
        // Rows longer than the stack arrays are skipped rather than written past them.
        if (row.uiExcCount > kMaxPoints || row.uiEmsCount > kMaxPoints)
            continue; // the generated table never has such a row

        for (uint32_t i = 0; i < row.uiExcCount; ++i) {
            wavelengths[i] = double(LX_BuiltinExcitationNm(row, i));
            values[i] = double(micro[i]) / 1e6;
        }
        CLxOpticalFilterSpectrum excitation(wavelengths, values, row.uiExcCount);
        micro += row.uiExcCount;
        for (uint32_t i = 0; i < row.uiEmsCount; ++i) {
            wavelengths[i] = double(row.uiEmsFirst + i);
            values[i] = double(micro[i]) / 1e6;
        }
        CLxOpticalFilterSpectrum emission(wavelengths, values, row.uiEmsCount);
        // A short count from either spectrum, here or after the probe copy, is thrown as
        // std::bad_alloc.
        if (excitation.GetCount() != row.uiExcCount || emission.GetCount() != row.uiEmsCount)
            throw std::bad_alloc();

        item.sProbe =
            CLxFluorescentProbe(CLxStringW(row.pwsName), row.uiColor, excitation, emission);
        if (item.sProbe.m_ExcitationSpectrum.GetCount() != row.uiExcCount ||
            item.sProbe.m_EmissionSpectrum.GetCount() != row.uiEmsCount)
            throw std::bad_alloc();
        // item is reused from row to row, so its abbreviation is emptied before the new one is
        // copied in.
        item.szAbbrev[0] = 0;
        CLxStringW(row.pwsAbbrev).CopyToBufferW(item.szAbbrev, 64);
        item.uiGroup = row.uiGroup;
        items.push_back(item);
    }
}
