// Copying a data file into a module's RCDATA resource and back; the
// resource containers are described in gnr_system/LxResource.h, which
// includes this header.
#pragma once

#include "w32_system/LxExport.h"

// The resource type of raw data blocks.
#define LX_RT_RCDATA 10

// Copies the whole data file at dataPath into the module's RCDATA resource
// called name, in the neutral language, replacing a resource of that name
// and language and keeping all others. Returns 0, or -9 with the reason for
// LX_GetResCopyError:
//   "Cannot load the dll file."   the module file cannot be read;
//   "Cannot open the data file."  the data file cannot be opened or read
//                                 whole;
//   "Updating resource failed."   the container is damaged or cannot be
//                                 written (the old one stays).
LX_EXPORT int LX_ResourceToDll(const char16_t* name, const char16_t* dllPath,
                               const char16_t* dataPath);

// Writes the bytes of the module's RCDATA resource called name, in the
// neutral language, to the data file at dataPath (created or emptied).
// Returns 0, or -9 with the reason for LX_GetResCopyError:
//   "Cannot load the dll file."    the module file cannot be read;
//   "Cannot load resource."        its container is damaged;
//   "Cannot locate resource."      there is no such resource (the data file
//                                  is then not touched);
//   "Cannot open the data file."   the data file cannot be created;
//   "Cannot write the data file."  writing it failed (it is removed).
LX_EXPORT int LX_DllToResource(const char16_t* name, const char16_t* dllPath,
                               const char16_t* dataPath);

// The reason of the last failure of LX_ResourceToDll or LX_DllToResource,
// kept after later successes; an empty text before the first failure.
LX_EXPORT const char* LX_GetResCopyError();
