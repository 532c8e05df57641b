// The text of an errno value for log and trace records.
#pragma once

// The C library's untranslated description ("No such file or directory"),
// or "Unknown error". It reads a static table: no block is asked for, so a
// record made while memory runs out, in a locale with translated messages,
// cannot fail inside the C library's message catalogues.
const char* LX_ErrnoText(int code) noexcept;
