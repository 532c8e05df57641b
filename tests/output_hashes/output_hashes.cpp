// Hashes the outputs of a broad sample of calls of the installed library, so
// that two builds can be compared: one line per family,
//   <family> <number of cases> <64-bit FNV-1a hex>
// over the output bytes and status codes of its calls, then a total line.
// Options: -v prints one line per case (family#n, case hash, parameters)
// before its family's line, so that diffing two runs finds the first
// differing case; -f NAME runs the families whose names start with NAME.
// Uses only the installed headers and the shared library.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "families.h"

namespace
{

struct Entry {
    const char* name;
    void (*run)(ohash::Family&);
};

const Entry kFamilies[] = {
    {"picmem.copy", &ohash::FamilyPicmemCopy},
    {"picmem.flips", &ohash::FamilyPicmemFlips},
    {"picmem.depths", &ohash::FamilyPicmemDepths},
    {"picmem.component_counts", &ohash::FamilyPicmemComponentCounts},
    {"picmem.components", &ohash::FamilyPicmemComponents},
    {"lut.builders", &ohash::FamilyLutBuilders},
    {"picmem.luts", &ohash::FamilyPicmemLuts},
    {"picmem.maps", &ohash::FamilyPicmemMaps},
    {"picmem.truecolor", &ohash::FamilyPicmemTrueColor},
    {"picmem.arith", &ohash::FamilyPicmemArith},
    {"picmem.statistics2", &ohash::FamilyPicmemTwoPictureStatistics},
    {"picmem.binary_planes", &ohash::FamilyPicmemBinaryPlanes},
    {"picmem.rotate", &ohash::FamilyPicmemRotate},
    {"picmem.stretch", &ohash::FamilyPicmemStretch},
    {"picmem.maskout_shading", &ohash::FamilyPicmemMaskOut},
    {"picmem.blend", &ohash::FamilyPicmemBlend},
    {"picmem.histogram", &ohash::FamilyPicmemHistogram},
    {"picmem.ratio", &ohash::FamilyPicmemRatio},
    {"picmem.sample_values", &ohash::FamilyPicmemSampleValues},
    {"picmem.draw_pixels", &ohash::FamilyPicmemDrawPixels},
    {"picmem.statistics", &ohash::FamilyPicmemStatistics},
    {"picbuf.smoothing", &ohash::FamilyPicbufSmoothing},
    {"picbuf.morphology", &ohash::FamilyPicbufMorphology},
    {"picbuf.distance_labels", &ohash::FamilyPicbufDistanceLabels},
    {"picbuf.operations", &ohash::FamilyPicbufOperations},
    {"binpicbuf.morphology", &ohash::FamilyBinMorphology},
    {"binpicbuf.logic", &ohash::FamilyBinLogic},
    {"transform.fourier", &ohash::FamilyFourier},
    {"transform.hilbert", &ohash::FamilyHilbert},
    {"transform.float_filters", &ohash::FamilyFloatFilters},
    {"transform.float_planes", &ohash::FamilyFloatPlanes},
    {"transform.wavelets", &ohash::FamilyWavelets},
    {"rle", &ohash::FamilyRunLength},
    {"measure", &ohash::FamilyMeasurement},
    {"draw.lines", &ohash::FamilyLineDrawing},
    {"colorimetry", &ohash::FamilyColorimetry},
    {"documents", &ohash::FamilyDocuments},
    {"documents.killed", &ohash::FamilyKilledDocuments},
};

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else if (!std::strcmp(argv[i], "-f") && i + 1 < argc)
            only.emplace_back(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [-v] [-f family-prefix]...\n", argv[0]);
            return 2;
        }
    }
    uint64_t cases = 0, total = ohash::kFnvOffset;
    const auto start = std::chrono::steady_clock::now();
    for (const Entry& e : kFamilies) {
        bool chosen = only.empty();
        for (const std::string& prefix : only)
            chosen = chosen || std::strncmp(e.name, prefix.c_str(), prefix.size()) == 0;
        if (!chosen)
            continue;
        const auto t0 = std::chrono::steady_clock::now();
        ohash::Family family(e.name, verbose);
        e.run(family);
        family.Finish();
        const uint64_t hash = family.Hash();
        std::printf("%s %llu %016llx\n", e.name, static_cast<unsigned long long>(family.Cases()),
                    static_cast<unsigned long long>(hash));
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %.2f s\n", e.name,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cases += family.Cases();
        total = ohash::fnv(total, &hash, sizeof hash);
    }
    std::printf("total %llu %016llx\n", static_cast<unsigned long long>(cases),
                static_cast<unsigned long long>(total));
    std::fprintf(stderr, "all: %.2f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
