// Handing a finished experiment tree to a caller without a block: a reader
// builds the tree apart and gives it only once it is whole, so that a
// refused block leaves the caller's tree as it was.
#pragma once

struct SLxExperiment;

// dst takes src's level and its next levels; src is left an empty level.
// dst's old level is released as Copy releases a destination: its buffers
// freed, its next levels left alone. Cannot fail.
void LX_MoveExperimentLevel(SLxExperiment& dst, SLxExperiment& src);
