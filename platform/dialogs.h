// Modal dialogs and message boxes: the run set-up asks the user through these. A dialog
// is named by its template number and its controls by their control numbers; the
// desktop program shows real windows; tests answer from a script of their own.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace mc {

// Control texts of one dialog, by control number.
using ControlTexts = std::map<int, std::string>;

// The text of control `control`, empty when the texts hold none.
inline std::string controlText(const ControlTexts& texts, int control) {
  const auto it = texts.find(control);
  return it == texts.end() ? std::string() : it->second;
}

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

}  // namespace mc
