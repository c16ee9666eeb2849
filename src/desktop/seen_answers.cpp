// The answers the window has seen go by.
#include "desktop/seen_answers.h"

#include <nlohmann/json.hpp>

namespace zelk::desktop {

// queued and ended both ask this, so a command counted up is also the one counted down; an answer
// for one never queued would take the count below zero.
bool shown_running(std::string_view command) {
  return command == "run" || command == "edit_column" || command == "filter_step" || command == "filter_view" ||
         command == "open_folder";
}

void SeenAnswers::queued(std::string_view command) {
  if (!shown_running(command)) return;
  std::lock_guard lock(mutex_);
  ++running_;
}

void SeenAnswers::ended(std::string_view command, const Json* answer) {
  std::lock_guard lock(mutex_);
  // Before the null check, so a rejected command stops counting as running too.
  if (shown_running(command)) --running_;
  if (answer == nullptr) return;
  if (command == "workspace" || command == "open_folder") {
    // Another folder: the lists seen were the old one's.
    if (workspace_ != *answer) {
      // An answer equal to the last one keeps both lists, so asking for the same workspace again
      // loses nothing.
      files_ = Json();
      modules_ = Json();
    }
    workspace_ = *answer;
  } else if (command == "files") {
    files_ = *answer;
  } else if (command == "modules") {
    modules_ = *answer;
  }
}

Json SeenAnswers::watch(std::string_view command, const std::function<Json()>& body) {
  try {
    Json answer = body();
    ended(command, &answer);
    return answer;
  } catch (...) {
    // A failure leaves what was seen unchanged and still reaches the caller as its rejection.
    ended(command, nullptr);
    throw;
  }
}

// One lock covers all four, so the lists match the folder. With two runs queued and one ended,
// "running" is still true.
Json SeenAnswers::known() const {
  std::lock_guard lock(mutex_);
  return Json{{"workspace", workspace_}, {"files", files_}, {"modules", modules_}, {"running", running_ > 0}};
}

}  // namespace zelk::desktop
