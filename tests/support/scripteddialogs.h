// Dialogs answered from a script, recording everything shown: the tests of the dialog
// sequence run through this in place of real windows.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"

namespace mc {

// Answers dialogs from a script and records everything shown, for tests.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Step {
    int templ = 0;       // the dialog expected to be shown
    int button = 0;      // the button "pressed"
    ControlTexts typed;  // texts typed over the initial ones
  };
  struct Shown {
    int templ = 0;
    ControlTexts initial;
  };
  struct Message {
    std::string text, title;
  };
  // One entry per dialog or message box, in order: "D<templ>" or "M<title>".
  std::vector<std::string> trace;
  std::vector<Shown> shown;
  std::vector<Message> messages;

  ScriptedDialogs& then(int templ, int button, ControlTexts typed = {}) {
    script_.push_back({templ, button, std::move(typed)});
    return *this;
  }
  bool scriptUsedUp() const { return script_.empty(); }

  // Throws std::logic_error when the script is used up or expects another dialog.
  DialogResult showDialog(int templ, const ControlTexts& initial) override;
  void messageBox(std::string_view text, std::string_view title) override;

 private:
  std::deque<Step> script_;
};

}  // namespace mc
