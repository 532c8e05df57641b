// Loading a document's events for a caller whole or not at all: the loader
// skips an event it cannot store, so a reader loads apart and hands over
// only a complete record.
#pragma once

struct SLxExperimentRecord;
class CLxVariant;

// SLxExperimentRecord::LoadFromVariant into a record of its own, then the
// notes and the events (after record's own) handed over without a block.
// Any failure, -3 when a block was refused, leaves record as it was.
int LX_LoadExperimentRecordWhole(SLxExperimentRecord& record, const CLxVariant& v);
