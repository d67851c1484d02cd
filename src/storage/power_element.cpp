#include "storage/power_element.h"

#include "core/file_out.h"

namespace quillet::storage {

// The records own all their texts and lists, so a copy shares nothing.
std::vector<PowerElement> clone_power_elements(const std::vector<PowerElement>& elements) {
  return elements;
}

}  // namespace quillet::storage

QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::PowerElement);
