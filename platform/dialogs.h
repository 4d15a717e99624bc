// Modal dialogs and message boxes: the run set-up asks the user through these. A dialog
// is named by its template number and its controls by their control numbers; the
// desktop program shows real windows, tests answer from a script.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mc {

// Control texts of one dialog, by control number.
using ControlTexts = std::map<int, std::string>;

struct DialogResult {
  int button = 0;       // control number of the push button that closed the dialog
  ControlTexts texts;   // every edit field's text, at most kMaxControlText characters
};

class Dialogs {
 public:
  static constexpr std::size_t kMaxControlText = 60;

  virtual ~Dialogs() = default;
  // Shows dialog `templ` modally with its edit fields set to `initial`; returns when a
  // push button closed it.
  virtual DialogResult showDialog(int templ, const ControlTexts& initial) = 0;
  // A message box with one OK button; returns when it is acknowledged.
  virtual void messageBox(std::string_view text, std::string_view title) = 0;
};

// Cuts a control text to what a dialog hands back.
std::string cutControlText(std::string_view text);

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
