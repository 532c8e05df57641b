// How deep an experiment may nest: one bound for both formats. Its tree is
// stored as variant XML, which the readers take up to
// LX_VARIANT_XML_MAX_DEPTH elements deep; a JPEG 2000 document holds it one
// element deeper than a QX2 file, so a writer of either format keeps one
// element of room. A chain of plain loops takes two elements a level and
// two more: LX_EXPERIMENT_MAX_CHAIN levels are stored, one more is
// refused (a QX2 reader still reads that one from an earlier writer).
#pragma once

#include <cstddef>

#include "gnr_system/serializerxml/LxSerializerXML.h"

struct SLxExperiment;

enum : int { LX_EXPERIMENT_MAX_CHAIN = (LX_VARIANT_XML_MAX_DEPTH - 4) / 2 };

// True when the variant XML document (UTF-8) nests deeper than the variant
// reader takes: it is refused for that, whatever else it holds.
bool LX_VariantTextTooDeep(const char* text, size_t size);

// True, with a record naming the writer, its file and the call refused, when
// the experiment's tree nests deeper than a reader of either format reads
// it back.
bool LX_ExperimentTooDeep(const char16_t* writer, const char16_t* where, const char16_t* call,
                          const SLxExperiment& loops);
