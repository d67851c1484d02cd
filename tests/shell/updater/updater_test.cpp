// The updater against a local server: the manifest, the download with its
// progress, the signature check before the install, and the install itself.
#include "shell/updater/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/sim/recording_app.h"
#include "shell/updater/support/signing_pair.h"
#include "shell/updater/updater_service.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace quillet::shell::updater {
namespace {

using nlohmann::json;

// Compares the versions as plain text. That orders the ones used here, such as "0.3.4" before
// "0.3.5" before "99.0.0", but it would put "0.10.0" before "0.9.0", so new cases need versions
// that sort as text.
bool newer(std::string_view offered, std::string_view running) {
  return offered > running;
}

// A file that cannot be opened reads as empty text, so a program file that had vanished would
// still fail the comparisons below.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tab in front of version: makes it a field of its own, which signed_version needs to find it.
std::string version_comment(const std::string& version) {
  return "timestamp:1766000000\tfile:quillet\tversion:" + version;
}

// Runs a local server that hands out one manifest and one package, next to a small program file in
// a temporary folder. A test calls offer() to fill both answers, builds an Updater from
// settings(), and then looks at the program file to see what was installed. The server's handlers
// run on other threads, so they read the answers under mutex_, and offer() writes them under the
// same lock.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      response.status = manifest_status_;
      response.set_content(manifest_, "application/json");
    });
    // The package has one fixed path whatever version is offered, so the name in the address says
    // nothing about the version that is served.
    server_.Get("/quillet-0.3.5", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      response.set_content(package_, "application/octet-stream");
    });
    // A manifest without end, as a hostile server sends it.
    server_.Get("/endless.json", [](const httplib::Request&, httplib::Response& response) {
      // The provider reports success each time and never ends the stream, so the response lasts
      // until the client gives up. Blanks are valid JSON whitespace and give a reader no reason to
      // stop early. At 65536 bytes a piece, 16 pieces make exactly 1048576 bytes and the next one
      // goes over the limit tested below.
      response.set_chunked_content_provider("application/json",
                                            [](std::size_t, httplib::DataSink& sink) {
                                              const std::string piece(64 * 1024, ' ');
                                              return sink.write(piece.data(), piece.size());
                                            });
    });
    program_ = folder_.path() / "quillet";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode is set. Tests compare this text to see that nothing was installed, and the mode is the
    // one expected of a newly installed program.
    std::ofstream(program_) << "the running program";
    ::chmod(program_.c_str(), 0755);
  }

  // The manifest offers `version` with the package signed by `signer`, whose
  // trusted comment names that version unless told otherwise.
  void offer(const std::string& version, const SigningPair& signer, std::string package,
             std::string signed_package = {}, std::optional<std::string> trusted_comment = {}) {
    const std::lock_guard lock(mutex_);
    // Stored first because the signature below is made from package_; the parameter has been moved
    // from and must not be read again.
    package_ = std::move(package);
    // With no signed_package the served bytes are the ones signed. A different text gives a
    // genuine signature over other bytes, which is how a tampered package is made.
    const std::string signature =
        signer.sign(signed_package.empty() ? package_ : signed_package, false,
                    trusted_comment.value_or(version_comment(version)));
    // The Windows entry has an unusable address and signature, so an updater that picked the wrong
    // platform would fail.
    manifest_ =
        json{{"version", version},
             {"notes", "Faster"},
             {"pub_date", "2026-12-01T10:00:00Z"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", local_.url() + "/quillet-0.3.5"}, {"signature", signature}}},
               {"windows-x86_64", {{"url", "https://example.invalid/x.msi"}, {"signature", "x"}}}}}}
            .dump();
  }

  // The trusted key is passed in separately from the signer given to offer(), so a test can make
  // the two disagree. The running version is 0.3.4: an offer of 0.3.5 is newer, and one of 0.3.4
  // is not.
  UpdaterSettings settings(const SigningPair& trusted) const {
    UpdaterSettings s;
    s.manifest_url = local_.url() + "/latest.json";
    s.public_key = trusted.public_key();
    s.running_version = "0.3.4";
    s.program = program_;
    s.is_newer = newer;
    return s;
  }

  testing_support::TempDir folder_;
  std::filesystem::path program_;
  httplib::Server server_;
  // Built from server_, so it has to be declared after it.
  testing_support::LocalServer local_{server_};
  std::mutex mutex_;
  int manifest_status_ = 200;
  std::string manifest_;
  std::string package_;
  SigningPair pair_;
};

TEST_F(UpdaterTest, OffersANewerVersionOnly) {
  offer("0.3.5", pair_, "new");
  const Updater updater(settings(pair_));
  const std::optional<UpdateOffer> found = updater.check().value();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "0.3.5");
  EXPECT_EQ(found->notes, "Faster");
  EXPECT_EQ(found->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(found->url, local_.url() + "/quillet-0.3.5");

  // The same Updater sees the changed manifest, so a check fetches it anew. Having nothing newer
  // is a successful result without an offer, not an error.
  offer("0.3.4", pair_, "same");
  EXPECT_EQ(updater.check().value(), std::nullopt);

  manifest_status_ = 404;
  EXPECT_EQ(updater.check().error().text(), "Update check failed: status 404 Not Found");

  UpdaterSettings without_address = settings(pair_);
  without_address.manifest_url.clear();
  EXPECT_EQ(Updater(without_address).check().error().text(), kNoManifestAddress);
}

TEST_F(UpdaterTest, ReadsTheManifestStrictly) {
  struct Case {
    const char* manifest;
    const char* error;
  };
  // Each row gets one step further than the one before: JSON, version, platforms, this platform's
  // entry, web address, signature. The version 1.0.0 is newer than the running 0.3.4, so reading
  // goes on to the platforms.
  const Case cases[] = {
      {"not json", "Update check failed: the manifest is not JSON"},
      {R"({"platforms":{}})", "Update check failed: the manifest names no version"},
      {R"({"version":"1.0.0"})", "Update check failed: the manifest names no platforms"},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{}}})",
       "Update check failed: no package for linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"file:///bin/sh","signature":"x"}}})",
       "Update check failed: the package has no web address"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a.example/q"}}})",
       "Update check failed: the package is not signed"},
  };
  for (const Case& c : cases) {
    const auto read = read_manifest(c.manifest, "linux-x86_64", "0.3.4", newer);
    ASSERT_FALSE(read) << c.manifest;
    EXPECT_EQ(read.error().text(), c.error);
  }
  // Nothing more is read of a manifest that offers nothing new.
  EXPECT_EQ(read_manifest(R"({"version":"0.3.4"})", "linux-x86_64", "0.3.4", newer).value(),
            std::nullopt);
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageOverTheProgramWithProgress) {
  const std::string package(100000, 'q');
  offer("0.3.5", pair_, package);
  const Updater updater(settings(pair_));
  std::vector<DownloadProgress> reports;
  // The offer is a temporary that lives to the end of the full expression, and so through the
  // whole download and install.
  ASSERT_TRUE(updater.download_and_install(
      *updater.check().value(), [&](const DownloadProgress& p) { reports.push_back(p); }));
  EXPECT_EQ(read_file(program_), package);
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // st_mode also holds the file type, which the mask removes. The new file has to be executable
  // like the one it replaced.
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().event, DownloadEvent::started);
  EXPECT_EQ(reports.front().content_length, package.size());
  EXPECT_EQ(reports.back().event, DownloadEvent::finished);
  std::size_t downloaded = 0;
  // Skips the started and finished reports at the two ends. How many pieces the download arrives
  // in is not fixed, so the sum of their lengths is checked: it must come to the 100000 bytes
  // announced at the start.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].event, DownloadEvent::progress);
    downloaded += reports[i].chunk_length;
  }
  EXPECT_EQ(downloaded, package.size());
}

TEST_F(UpdaterTest, InstallsNothingThatFailsTheSignatureCheck) {
  const SigningPair stranger;
  struct Case {
    const char* name;
    const SigningPair& signer;
    std::string signed_package;
    const SigningPair& trusted;
  };
  // In the last two rows the empty text means that the served package itself is signed, so they
  // fail on the key alone. The signers are held by reference because a SigningPair cannot be
  // copied.
  const Case cases[] = {
      {"tampered package", pair_, "what was signed", pair_},
      {"other signer", stranger, "", pair_},
      {"wrong trusted key", pair_, "", stranger},
  };
  for (const Case& c : cases) {
    offer("0.3.5", c.signer, "#!/bin/sh\nrm -rf ~\n", c.signed_package);
    const Updater updater(settings(c.trusted));
    // check() still makes an offer for each of these rows: it does not verify the signature, so
    // the refusal has to come from download_and_install. The empty braces leave out the progress
    // callback.
    const core::Status installed = updater.download_and_install(*updater.check().value(), {});
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error().text(), "The update's signature does not match") << c.name;
    EXPECT_EQ(read_file(program_), "the running program") << c.name;
  }
}

// Only the trusted comment is signed: the version installed is the one it
// names, which must be the one offered and newer than the running one. A
// validly signed old package offered as a new version is a replay.
TEST_F(UpdaterTest, InstallsOnlyTheSignedVersionAndNeverAnOlderOne) {
  struct Case {
    const char* name;
    std::string offered;
    std::string trusted_comment;
    std::string error;
  };
  // These signatures are all valid, so the refusals rest on the version. In the first row 0.1.0 is
  // also older than the running 0.3.4, but the error names the offered version, so that comparison
  // comes first. In the last row both versions agree, and the refusal comes from 0.3.4 not being
  // newer than itself.
  const Case cases[] = {
      {"an old package offered as new", "99.0.0", version_comment("0.1.0"),
       "Invalid update signature: it is for version 0.1.0, not for the offered version 99.0.0"},
      {"a signature that names no version", "0.3.5", "timestamp:1766000000\tfile:quillet",
       "Invalid update signature: it names no version"},
      {"an empty version", "0.3.5", "version:\tfile:quillet",
       "Invalid update signature: it names no version"},
      {"the running version's package", "0.3.4", version_comment("0.3.4"),
       "Invalid update signature: version 0.3.4 is not newer than the running version 0.3.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offer(c.offered, pair_, "#!/bin/sh\necho old\n", {}, c.trusted_comment);
    const Updater updater(settings(pair_));
    // The offer as the manifest makes it, whether or not the check offers it.
    UpdateOffer as_offered = *read_manifest(manifest_, "linux-x86_64", "0.0.0", newer).value();
    // Reading the manifest as if 0.0.0 were running turned even 0.3.4 into an offer. The updater
    // itself runs 0.3.4, so the install has to compare the versions again and cannot rely on an
    // earlier check.
    const core::Status installed = updater.download_and_install(as_offered, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text(), c.error);
    EXPECT_EQ(read_file(program_), "the running program");
  }
}

TEST_F(UpdaterTest, DownloadsHaveASizeLimit) {
  UpdaterSettings endless = settings(pair_);
  endless.manifest_url = local_.url() + "/endless.json";
  // The limit is 1024 * 1024 bytes. Without it this check would never return, as the server does
  // not end its answer.
  EXPECT_EQ(Updater(endless).check().error().text(),
            "Update check failed: the manifest is larger than 1048576 bytes");

  offer("0.3.5", pair_, std::string(5000, 'n'));
  UpdaterSettings small = settings(pair_);
  // The manifest keeps its own limit, so the check still succeeds, and the 5000 bytes of the
  // package then meet the limit of 1000 in the download.
  small.max_package_bytes = 1000;
  const Updater updater(small);
  EXPECT_EQ(updater.download_and_install(*updater.check().value(), {}).error().text(),
            "Update download failed: the package is larger than 1000 bytes");
  EXPECT_EQ(read_file(program_), "the running program");
}

TEST_F(UpdaterTest, AnswersThatItCannotInstallWhereTheProgramCannotBeReplaced) {
  offer("0.3.5", pair_, "new");
  UpdaterSettings unknown = settings(pair_);
  // A check does not need the program's path: it still finds the offer, and the missing path is
  // reported by the install.
  unknown.program.clear();
  EXPECT_EQ(
      Updater(unknown).download_and_install(*Updater(unknown).check().value(), {}).error().text(),
      "Cannot install the update: the program's file is not known");

  UpdaterSettings missing = settings(pair_);
  // The folder does not exist, so there is nowhere to put the new file. The test fixes only the
  // start of the error text.
  missing.program = folder_.path() / "no-such-folder" / "quillet";
  const core::Status installed =
      Updater(missing).download_and_install(*Updater(missing).check().value(), {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().text().starts_with("Cannot install the update: "));

  UpdaterSettings broken_key = settings(pair_);
  // The key is read when installing: with a broken key the check still gives an offer, and the
  // error comes from download_and_install.
  broken_key.public_key = "RWQ=";
  EXPECT_TRUE(Updater(broken_key)
                  .download_and_install(*Updater(broken_key).check().value(), {})
                  .error()
                  .text()
                  .starts_with("Invalid updater public key: "));
  EXPECT_EQ(read_file(program_), "the running program");
}

TEST_F(UpdaterTest, TheBridgeServiceAnswersAndReportsProgressToTheCallingWindow) {
  offer("0.3.5", pair_, std::string(5000, 'n'));
  // Queued work waits here until run_all(), so the test decides when the checks and downloads run
  // and can compare the order of the answers.
  core::SerialExecutor executor;
  auto service =
      std::make_shared<UpdaterService>(std::make_shared<Updater>(settings(pair_)), executor);
  auto app = std::make_shared<sim::RecordingApp>();
  service->attach(app);
  const bridge::BuiltinServices services = with_updater({}, service);

  std::vector<std::pair<bool, std::string>> answers;
  const auto record = [&](bool ok, std::string value) {
    answers.emplace_back(ok, std::move(value));
  };
  services.updater("updater.check", "main", record);
  services.updater("updater.download_and_install", "main", record);
  services.updater("updater.install", "main", record);
  executor.run_all();

  ASSERT_EQ(answers.size(), 3u);
  // The unknown command was called last but answers first: it is refused at once, while the other
  // two wait in the executor.
  EXPECT_EQ(answers[0].second, R"("shell:updater.install is not available")");
  // The page gets the version, notes and date. The package's address and signature are not part of
  // the answer, and the page hands no offer back when it asks for the install.
  EXPECT_EQ(
      answers[1],
      (std::pair<bool, std::string>{
          true, R"({"version":"0.3.5","notes":"Faster","pub_date":"2026-12-01T10:00:00Z"})"}));
  EXPECT_EQ(answers[2], (std::pair<bool, std::string>{true, "null"}));
  const std::vector<sim::EmittedEvent> events = app->events();
  ASSERT_GE(events.size(), 3u);
  // The number of progress events between the first and the last is not fixed, so the two ends are
  // compared. The last field shows that they go to the window that made the call.
  EXPECT_EQ(events.front(),
            (sim::EmittedEvent{"updater-progress",
                               R"({"event":"Started","data":{"contentLength":5000}})", "main"}));
  EXPECT_EQ(events.back(),
            (sim::EmittedEvent{"updater-progress", R"({"event":"Finished"})", "main"}));

  // Up to date: the check answers null and nothing is installed.
  offer("0.3.4", pair_, "old");
  answers.clear();
  services.updater("updater.check", "main", record);
  services.updater("updater.download_and_install", "main", record);
  executor.run_all();
  // The 0.3.5 offer from the first round does not linger: once the manifest names 0.3.4, the check
  // succeeds with null and the install command answers an error.
  EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{
                         {true, "null"}, {false, R"("No update is available")"}}));
}

}  // namespace
}  // namespace quillet::shell::updater
