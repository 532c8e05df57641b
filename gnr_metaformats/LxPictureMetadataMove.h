// Handing a finished picture metadata record to a caller without a block:
// a reader builds the record apart and gives it only once it is whole, so
// that a refused block leaves the caller's record as it was.
#pragma once

struct SLxPictureMetadata;

// dst takes src's fields and arrays; src keeps dst's old arrays (freed
// with src). Cannot fail: the arrays change hands and the strings share
// their buffers.
void LX_MovePictureMetadata(SLxPictureMetadata& dst, SLxPictureMetadata& src);
