// The two dialogs the page may open: a folder chooser and an ask box.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace zelk::desktop {

struct AskBox {
  std::string message;
  std::string title;
  std::string ok_label;
  std::string cancel_label;
};

// Both answer through the callback on the main thread once the dialog
// closes; neither blocks the page meanwhile. Each gives the dialog on
// screen: destroyed before it is answered, it answers nothing. Each takes
// its answer from a click, or from a key pressed once it has been on
// screen a moment with the keys still; keys pressed before go to `parent`,
// where they were typed.
GtkWidget* pick_folder(GtkWindow* parent, std::function<void(std::optional<std::string>)> done);
GtkWidget* ask(GtkWindow* parent, const AskBox& box, std::function<void(bool)> done);

}  // namespace zelk::desktop
