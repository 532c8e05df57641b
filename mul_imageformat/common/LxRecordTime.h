// The time a picture metadata record holds, read from the record's variant
// XML text alike by every format: whole, or no time at all.
#pragma once

#include <cstddef>

// The record's time element ("dTimeMSec", once among the record's own
// members, of run type "double") as a finite number whose whole text is the
// number. *time is -1.0 (no time) for a missing, repeated or misspelt
// element, another run type, a missing or empty value, a value that is not a
// number as a whole ("5abc", "0x10", "1,5", " 5") and for "inf" and "nan": no
// moment of an acquisition. 0; -3 without memory.
int LX_RecordTime(const char* text, size_t size, double* time);
