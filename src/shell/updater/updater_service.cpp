/*
 * Answers a page's two updater commands by running the Updater on an executor and turning its
 * results into JSON. An unknown command is answered at once by the caller's thread, the others
 * from the spawned task. with_updater routes the commands here, and attach supplies the
 * application handle that carries progress events to the calling window. The handle is copied when
 * a command starts, so attach has to come before run.
 */
#include "shell/updater/updater_service.h"

#include <nlohmann/json.hpp>

#include "shell/command_call.h"

namespace quillet::shell::updater {
namespace {

std::string offer_json(const UpdateOffer& offer) {
  // The replace handler substitutes bytes that are not valid UTF-8, where dump would throw by
  // default.
  return nlohmann::ordered_json{
      {"version", offer.version}, {"notes", offer.notes}, {"pub_date", offer.pub_date}}
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string progress_json(const DownloadProgress& progress) {
  switch (progress.event) {
    case DownloadEvent::started:
      // An unknown length is sent as 0, so the page cannot tell it from an empty package.
      return nlohmann::ordered_json{
          {"event", "Started"}, {"data", {{"contentLength", progress.content_length.value_or(0)}}}}
          .dump();
    case DownloadEvent::progress:
      return nlohmann::ordered_json{{"event", "Progress"},
                                    {"data", {{"chunkLength", progress.chunk_length}}}}
          .dump();
    case DownloadEvent::finished:
      break;
  }
  return R"({"event":"Finished"})";
}

}  // namespace

UpdaterService::UpdaterService(std::shared_ptr<const Updater> updater, core::Executor& executor)
    : updater_(std::move(updater)), executor_(executor) {}

void UpdaterService::attach(std::weak_ptr<AppHandle> app) {
  *app_ = std::move(app);
}

void UpdaterService::run(std::string_view command, std::string_view window,
                         bridge::BuiltinAnswer answer) {
  const bool install = command == "updater.download_and_install";
  if (!install && command != "updater.check") {
    return answer(false, json_string("shell:" + std::string(command) + " is not available"));
  }
  // The task owns what it needs: the window label is copied because the view may end before the
  // task runs. The application is held weakly, so a long download does not keep it alive and later
  // progress is dropped.
  executor_.spawn([updater = updater_, app = *app_, window = std::string(window), install,
                   answer = std::move(answer)] {
    // An install checks again instead of taking an offer from the page, so it may install a later
    // version than the page last saw.
    core::Result<std::optional<UpdateOffer>> offer = updater->check();
    if (!offer) return answer(false, json_string(offer.error().text()));
    // Finding no update is a success with "null" for a check, but an error for an install.
    if (!install) return answer(true, *offer ? offer_json(**offer) : "null");
    if (!*offer) return answer(false, json_string("No update is available"));
    const core::Status installed =
        updater->download_and_install(**offer, [&](const DownloadProgress& progress) {
          if (const std::shared_ptr<AppHandle> handle = app.lock()) {
            (void)handle->emit_to(window, "updater-progress", progress_json(progress));
          }
        });
    if (!installed) return answer(false, json_string(installed.error().text()));
    answer(true, "null");
  });
}

bridge::BuiltinServices with_updater(bridge::BuiltinServices services,
                                     std::shared_ptr<UpdaterService> service) {
  services.updater = [service](std::string_view command, std::string_view window,
                               bridge::BuiltinAnswer answer) {
    service->run(command, window, std::move(answer));
  };
  return services;
}

}  // namespace quillet::shell::updater
