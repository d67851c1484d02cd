// One pass's step for one of the five entry files.
//
// The step reads the cloud's copy before it writes over it, merges the two
// copies and writes the merge wherever it differs: so an upload never drops
// entries the cloud copy held, and a download never drops entries that only
// this device held. A local file that does not read is never uploaded: the
// entries the program holds are written in its place first (the damaged file
// kept aside), and the user is told. A cloud copy that does not read is kept
// aside here and replaced by this device's copy. A cloud copy that is not the
// one the metadata names (a late upload of another device, an overlapping
// pass) is merged again and written back with a new stamp, so that every
// device merges what it holds into it. After an upload the next pass reads
// the copy back to check it.
#pragma once

#include "bookkeeping/file_type.h"
#include "sync/pass_context.h"

namespace quillet::sync {

FileOutcome sync_entry_file(PassContext& pass, FileType type);

}  // namespace quillet::sync
