// The genius and password group behind the typing engine: what a user sees
// when typing a login's abbreviation into a login form, or a genius snippet's
// into the editor and then confirming the builder's form.
#include "genius/genius_and_password_workers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/json_parse.h"
#include "genius/fill.h"
#include "genius/genius_completion.h"
#include "genius/parser.h"
#include "keyboard/hook/feature_workers.h"
#include "platform/utf16.h"
#include "support/engine_fixture.h"

namespace quillet::genius {
namespace {

// The bytes C3 A9 are one non-ASCII character in UTF-8, so a comparison with this value also
// checks the conversion to and from UTF-16. Keep the part "s3cret" if the value changes: the
// secrecy check searches for just that text.
constexpr std::string_view kPassword = "s3cret-\xC3\xA9";

class GeniusAndPasswordEngine : public testing_support::EngineFixture {
 protected:
  // The features member passed here is declared further down, yet it is ready: member initialisers
  // run before the constructor body.
  GeniusAndPasswordEngine() {
    engine = std::make_unique<keyboard::TypingEngine>(
        app, keyboard::EngineParts{desktop, *store.storage, vault, executor, store.clock, values,
                                   features, power});
    engine->refresh_swallow_set();
  }

  std::string field(const platform::sim::FormWindow& form, std::size_t index) {
    return platform::utf16_to_utf8(form.app->field(index).text());
  }
  // ASSERT_TRUE returns from this helper alone. A failed store change is reported, but the calling
  // test still goes on to type.
  void add_unprotected_password() {
    ASSERT_TRUE(store.storage->unprotected_passwords_store()
                    .change([](storage::UnprotectedPasswordData& root) {
                      storage::UnprotectedPassword p;
                      p.id = "u1";
                      p.abbreviation = "pw";
                      p.username = "ann";
                      p.password = crypto::SecretBytes::from_text(kPassword);
                      p.auto_insert_username = true;
                      p.auto_submit = true;
                      root.passwords.push_back(p);
                    })
                    .ok());
  }
  // Nothing the program logged or emitted carries the password.
  void expect_password_kept_secret() {
    for (const auto& lines : {log.out_lines(), log.err_lines()}) {
      for (const std::string& line : lines) EXPECT_EQ(line.find("s3cret"), std::string::npos);
    }
    // An event without a payload counts as an empty string, which passes the search.
    for (const auto& event : app->events()) {
      EXPECT_EQ(event.payload.value_or("").find("s3cret"), std::string::npos);
    }
  }

  // Members are initialised in the order they are declared. The group is built from caret and
  // vault_clipboard, and features from idle and the group, so moving one below its user would hand
  // over an object not yet constructed.
  keyboard::CaretLocator caret{desktop, store.clock};
  keyboard::IdleWorkers idle;
  expansion::VaultPasswordOnClipboard vault_clipboard;
  GeniusAndPasswordWorkers group{
      {engine->expansion_services(), vault_clipboard, values, caret, executor, executor}};
  keyboard::FeatureWorkers features{idle, group, idle};
};

// With auto_insert_username and auto_submit both set, the user name lands in field 0, the password
// in field 1, and the form is sent once.
TEST_F(GeniusAndPasswordEngine, ATypedLoginFillsAndSubmitsTheForm) {
  add_unprotected_password();
  const platform::sim::FormWindow form = desktop.open_form();
  type("pw ");
  run_workers();
  EXPECT_EQ(field(form, 0), "ann");
  EXPECT_EQ(field(form, 1), kPassword);
  // This has to be an ASSERT, as the next line reads submissions()[0], which does not exist if
  // nothing was submitted.
  ASSERT_EQ(form.app->submissions().size(), 1u);
  EXPECT_EQ(platform::utf16_to_utf8(form.app->submissions()[0][1]), kPassword);
  EXPECT_EQ(store.storage->unprotected_passwords_store().snapshot().value()[0].use_count, 1u);
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
  expect_password_kept_secret();
}

// The entry has a user name too, but it is not typed: the password goes into field 0, where the
// login above put the name, and nothing is submitted.
TEST_F(GeniusAndPasswordEngine, ATypedVaultEntryFillsThePasswordOnly) {
  storage::VaultEntry entry;
  entry.id = "v1";
  entry.abbreviation = "bank";
  entry.username = "ann";
  entry.password = crypto::SecretBytes::from_text(kPassword);
  vault.open_vault(crypto::SecretKey(std::array<std::uint8_t, 32>{}),
                   std::vector<std::uint8_t>(32, 1), {entry});
  const platform::sim::FormWindow form = desktop.open_form();
  type("bank ");
  run_workers();
  EXPECT_EQ(field(form, 0), kPassword);
  EXPECT_TRUE(form.app->submissions().empty());
  expect_password_kept_secret();
}

// Both halves share values: the trigger leaves the window typed in there, and the completion takes
// it out to know where to paste.
TEST_F(GeniusAndPasswordEngine, ATypedGeniusSnippetOpensTheBuilderAndItsFormCompletes) {
  ASSERT_TRUE(store.storage->genius_snippets_store()
                  .change([](storage::GeniusSnippetData& root) {
                    root.snippets.push_back({"g1",
                                             "gx",
                                             std::nullopt,
                                             "Dear $(input:Name:text), (a:Apple/b:Banana)",
                                             {},
                                             "c",
                                             "u",
                                             0,
                                             false});
                  })
                  .ok());
  type("Hi gx ");
  run_workers();
  EXPECT_TRUE(values.genius_builder_open.load());
  EXPECT_EQ(desktop.foreground_window(), app->state("genius-builder")->native_handle);
  const auto events = app->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "genius-snippet-triggered");
  // Three characters are "gx" and the space that ended it. The closing brace in the pattern keeps
  // 3 from matching the start of a longer number such as 30.
  EXPECT_NE(events.back().payload->find(R"("chars_to_delete":3})"), std::string::npos);

  // The page confirms the form: the command fills the template and completes.
  const storage::ParsedTemplate parsed =
      parse_genius_markup("Dear $(input:Name:text), (a:Apple/b:Banana)");
  // "Ann" fills the input, and 1 picks the second option, counted from 0, which gives "Dear Ann,
  // Banana".
  const auto selections = core::json::parse(R"(["Ann", 1])");
  ASSERT_TRUE(selections.ok());
  const std::string text = fill_genius_template(parsed, selections.value().items());
  // The exchange empties the stored window as it reads it. Deleting 3 characters turns "Hi gx "
  // into "Hi ", and the text follows.
  complete_genius_snippet(engine->expansion_services(), values,
                          values.genius_return_window.exchange({}), "g1", text, 3);
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
  EXPECT_FALSE(values.genius_builder_open.load());
  EXPECT_EQ(store.storage->genius_snippets_store().snapshot().value()[0].use_count, 1u);
}

}  // namespace
}  // namespace quillet::genius
