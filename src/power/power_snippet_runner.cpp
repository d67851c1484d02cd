/*
 * Readies the focused application for a power snippet, plays the steps and counts the use. The
 * three free functions differ in their preparation and all end in play_and_count;
 * PowerSnippetRunner forwards to two of them with its own services. Everything happens on the
 * calling thread, which is blocked through the pauses and steps.
 */
#include "power/power_snippet_runner.h"

#include <array>
#include <chrono>
#include <utility>

#include "expansion/input_steps.h"
#include "power/power_steps.h"

namespace quillet::power {
namespace {

using std::chrono::milliseconds;
namespace vk = platform::vk;

// The keys a shortcut may hold down, released in this order.
constexpr std::array<platform::VirtualKey, 7> kShortcutModifiers = {
    vk::lmenu, vk::lshift, vk::rshift, vk::lcontrol, vk::rcontrol, vk::lwin, vk::rwin};

void erase(const PowerRunServices& s, std::size_t chars_to_delete) {
  (void)expansion::send_backspaces(s.desktop.input(), chars_to_delete);
  s.clock.sleep(milliseconds(10));
}

// The steps, then the use count: one raise and one save per run. A failure
// of either is dropped; a snippet deleted meanwhile is left uncounted.
void play_and_count(const PowerRunServices& s, std::vector<storage::PowerElement> elements,
                    const std::string& id) {
  // Returns nothing, so a run whose steps failed is counted like any other.
  play_power_elements(s, std::move(elements));
  (void)s.storage.power_snippets_store().bump_use_count(id);
}

}  // namespace

void run_power_snippet_command(const PowerRunServices& services,
                               std::vector<storage::PowerElement> elements, std::string id,
                               std::size_t chars_to_delete) {
  // The popup must go before the backspaces are sent, so that they reach the application behind
  // it; the pause below gives the focus time to return. An application without a popup is passed
  // over.
  if (auto popup = services.app->window("popup")) (void)popup->hide();
  services.clock.sleep(milliseconds(100));
  erase(services, chars_to_delete);
  play_and_count(services, std::move(elements), id);
}

void run_power_elements(const PowerRunServices& services,
                        std::vector<storage::PowerElement> elements, std::string id,
                        std::size_t chars_to_delete) {
  services.clock.sleep(milliseconds(20));
  erase(services, chars_to_delete);
  play_and_count(services, std::move(elements), id);
}

void run_power_snippet_shortcut(const PowerRunServices& services,
                                std::vector<storage::PowerElement> elements, std::string id) {
  services.clock.sleep(milliseconds(20));
  // The user may still be holding the shortcut when the steps begin. Each release is sent on its
  // own and its result dropped, so one that fails does not hold back the rest.
  for (const platform::VirtualKey key : kShortcutModifiers) {
    const platform::Input release = platform::key_up(key);
    (void)services.desktop.input().send_input({&release, 1});
  }
  services.clock.sleep(milliseconds(30));
  play_and_count(services, std::move(elements), id);
}

void PowerSnippetRunner::run_power_elements(std::vector<storage::PowerElement> elements,
                                            std::string id, std::size_t chars_to_delete) {
  // The namespace is needed: inside the class, the bare name finds this method and hides the free
  // function.
  power::run_power_elements(services_, std::move(elements), std::move(id), chars_to_delete);
}

void PowerSnippetRunner::run_power_shortcut(std::vector<storage::PowerElement> elements,
                                            std::string id) {
  run_power_snippet_shortcut(services_, std::move(elements), std::move(id));
}

}  // namespace quillet::power
