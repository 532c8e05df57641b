// The families of output_hashes, each a function that runs its table of
// cases into the family it is given. The order of output_hashes.cpp is the
// order of the output.
#pragma once

#include "hash_core.h"

namespace ohash
{

void FamilyPicmemCopy(Family& f);
void FamilyPicmemFlips(Family& f);
void FamilyPicmemDepths(Family& f);
void FamilyPicmemComponentCounts(Family& f);
void FamilyPicmemComponents(Family& f);
void FamilyLutBuilders(Family& f);
void FamilyPicmemLuts(Family& f);
void FamilyPicmemMaps(Family& f);
void FamilyPicmemTrueColor(Family& f);
void FamilyPicmemArith(Family& f);
void FamilyPicmemTwoPictureStatistics(Family& f);
void FamilyPicmemBinaryPlanes(Family& f);
void FamilyPicmemRotate(Family& f);
void FamilyPicmemStretch(Family& f);
void FamilyPicmemMaskOut(Family& f);
void FamilyPicmemBlend(Family& f);
void FamilyPicmemHistogram(Family& f);
void FamilyPicmemRatio(Family& f);
void FamilyPicmemSampleValues(Family& f);
void FamilyPicmemDrawPixels(Family& f);
void FamilyPicmemStatistics(Family& f);
void FamilyPicbufSmoothing(Family& f);
void FamilyPicbufMorphology(Family& f);
void FamilyPicbufDistanceLabels(Family& f);
void FamilyPicbufOperations(Family& f);
void FamilyBinMorphology(Family& f);
void FamilyBinLogic(Family& f);
void FamilyFourier(Family& f);
void FamilyHilbert(Family& f);
void FamilyFloatFilters(Family& f);
void FamilyFloatPlanes(Family& f);
void FamilyWavelets(Family& f);
void FamilyRunLength(Family& f);
void FamilyMeasurement(Family& f);
void FamilyLineDrawing(Family& f);
void FamilyColorimetry(Family& f);
void FamilyDocuments(Family& f);
void FamilyKilledDocuments(Family& f);

} // namespace ohash
