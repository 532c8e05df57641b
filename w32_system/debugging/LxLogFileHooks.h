// Test hook of the log file: the host application's main window
// ("K3_MAINWND_CLASS") never exists on this platform, so its presence is
// simulated to test the rule that keeps the log closed while it exists.
#pragma once

void LX_SimulateMainWindow(bool present);

// Looks for "SetupOptions.xml" in this folder instead of the executable's
// (null: the executable's folder again).
void LX_SetSettingsFolderOverride(const char16_t* folder);

// Moments of a record's write at which a test may hold the writer while
// other processes write: the log looked at and its record about to be
// written; the log found full and about to be moved aside.
enum ELxLogMoment { LX_LOG_WRITING, LX_LOG_MOVING_ASIDE };
// Called at each such moment (null: nothing is called).
void LX_SetLogMomentHook(void (*hook)(ELxLogMoment moment));
