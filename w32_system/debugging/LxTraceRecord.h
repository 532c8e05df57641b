// Internal pieces of the trace-record writer, exposed for the tests.
#pragma once

#include <cstdint>
#include <string>

// Outlet of the event log: the assertion layer's syslog writer. True while
// the event log is still enabled for the process.
bool LX_DiagEventLogEnabled();

// The source position that DiagOutputExW_hlp recorded on this thread.
int LX_DiagSourceLine();

// Records dropped whole because a block they needed was refused: log
// records (CLxLogFile::Log's -3), trace records and assertion reports.
// Counted for the process; only ever grows.
void LX_NoteDroppedRecord();
uint64_t LX_DroppedRecords();
