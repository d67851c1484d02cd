// The one-time conversion of an old cloud store that kept one folder per
// profile: each data file's copies are merged entry by entry into one root
// copy (the vault's two files from one profile), the profiles' tombstones into
// one root list (but for the ids the root copies keep: a profile's deletion is
// no deletion of another's entry), fresh metadata without
// profiles is uploaded, and only then are the profile folders deleted. Only a
// copy that a profile does not have is passed over: a download that fails
// otherwise, or a copy that does not read as its file, ends the conversion
// before anything is deleted, and the next pass runs it again.
#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_api_client.h"

namespace quillet::sync {

// The new metadata, or the error text of the download or upload that failed
// (a download's after its cloud path and ": ").
core::Result<CloudSyncMetadata> migrate_v1_cloud_format(const CloudSyncMetadata& metadata,
                                                        SyncApiClient& api, core::UtcTime now);

// Serialises the metadata and uploads it as sync_metadata.json.
core::Status upload_metadata(SyncApiClient& api, const CloudSyncMetadata& metadata);

}  // namespace quillet::sync
