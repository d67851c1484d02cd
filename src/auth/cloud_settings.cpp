/*
 * Fills the address, key and salt from build-time macros; the limits keep their defaults.
 */
#include "auth/cloud_settings.h"

namespace quillet::account {

CloudSettings build_cloud_settings() {
  CloudSettings settings;
  settings.base_url = QUILLET_CLOUD_BASE_URL;
  settings.anon_key = QUILLET_CLOUD_ANON_KEY;
  settings.credential_salt = QUILLET_CREDENTIAL_SALT;
  return settings;
}

}  // namespace quillet::account
