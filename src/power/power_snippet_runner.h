// The power snippet runner. Each road is the body of a worker its caller
// starts and never waits for; it prepares the target, plays the steps
// (power_steps.h), then raises the snippet's use count and saves the power
// snippet file once. Nothing is reported back: a failed use-count update is
// dropped, a snippet deleted meanwhile is simply not counted.
//
// - the command road (the pages' request to run a power snippet): hides the
//   suggestion popup, 100 ms, erases `chars_to_delete` characters, 10 ms;
// - the abbreviation road: 20 ms, erases `chars_to_delete` characters, 10 ms;
// - the shortcut road: 20 ms, releases both Alt, Shift, Ctrl and Windows keys
//   (left Alt, left and right Shift, left and right Ctrl, left and right
//   Windows, one key-up each) so the shortcut's modifiers do not act on the
//   steps, 30 ms; nothing is erased.
// The runner checks no setting and no `disabled` flag: its callers do.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "expansion/power_runner.h"
#include "power/power_run_services.h"
#include "storage/power_element.h"

namespace quillet::power {

void run_power_snippet_command(const PowerRunServices& services,
                               std::vector<storage::PowerElement> elements, std::string id,
                               std::size_t chars_to_delete);
void run_power_elements(const PowerRunServices& services,
                        std::vector<storage::PowerElement> elements, std::string id,
                        std::size_t chars_to_delete);
void run_power_snippet_shortcut(const PowerRunServices& services,
                                std::vector<storage::PowerElement> elements, std::string id);

// The runner the typing engine calls: the abbreviation and shortcut roads.
class PowerSnippetRunner final : public expansion::PowerRunner {
 public:
  explicit PowerSnippetRunner(PowerRunServices services) : services_(std::move(services)) {}

  void run_power_elements(std::vector<storage::PowerElement> elements, std::string id,
                          std::size_t chars_to_delete) override;
  void run_power_shortcut(std::vector<storage::PowerElement> elements, std::string id) override;

 private:
  PowerRunServices services_;
};

}  // namespace quillet::power
