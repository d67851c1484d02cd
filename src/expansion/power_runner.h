// The power snippet runner as the typing engine starts it. The engine starts
// each call on a worker of its own and never waits for it; the runner carries
// out the steps, raises the power snippet's use count and saves its store.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "storage/power_element.h"

namespace quillet::expansion {

class PowerRunner {
 public:
  virtual ~PowerRunner() = default;

  // A power snippet whose abbreviation was typed: erase `chars_to_delete`
  // characters, then carry out the elements.
  virtual void run_power_elements(std::vector<storage::PowerElement> elements, std::string id,
                                  std::size_t chars_to_delete) = 0;
  // A power snippet whose shortcut was pressed: release the shortcut's
  // modifiers, then carry out the elements; nothing is erased.
  virtual void run_power_shortcut(std::vector<storage::PowerElement> elements, std::string id) = 0;
};

}  // namespace quillet::expansion
