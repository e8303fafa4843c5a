// How the run opens a file on Windows: the access it asks for and what it lets others do
// meanwhile. The configuration check asks the same of the host, so both must agree.
#pragma once

#include "host/file_system.h"
#include "host/win32/windows_api.h"

namespace orbendale {

// The generic rights an open of that access asks for.
DWORD DesiredAccess(FileAccess access);

// What others may do with a file while the run has it open: read it always; write it only
// while the run merely reads (the board may update its user file meanwhile), so that two
// writers never meet. A conflicting open is a sharing violation, error 70.
// A file the run creates new (its temporary file) may also be renamed while open, since the
// run renames it over the bulletin before it lets go of it.
DWORD ShareMode(const OpenRequest& request);

}  // namespace orbendale
