/*
 * Stands in for real windows by answering each dialog from a queue of steps. Every call is
 * recorded before the script is checked, so the trace includes a dialog that then makes
 * showDialog() throw. Message boxes are only recorded and use up no step.
 */
#include "support/scripteddialogs.h"

#include <stdexcept>

namespace mc {

DialogResult ScriptedDialogs::showDialog(int templ, const ControlTexts& initial) {
  shown.push_back({templ, initial});
  trace.push_back("D" + std::to_string(templ));
  if (script_.empty())
    throw std::logic_error("dialog " + std::to_string(templ) + " shown after the script ended");
  Step step = std::move(script_.front());
  script_.pop_front();
  if (step.templ != templ)
    throw std::logic_error("dialog " + std::to_string(templ) + " shown where the script expects " +
                           std::to_string(step.templ));
  DialogResult result;
  result.button = step.button;
  for (const auto& [control, text] : initial) result.texts[control] = cutControlText(text);
  // Runs second so that typed texts win: initial "50" and typed "10" give "10".
  for (const auto& [control, text] : step.typed) result.texts[control] = cutControlText(text);
  return result;
}

void ScriptedDialogs::messageBox(std::string_view text, std::string_view title) {
  messages.push_back({std::string(text), std::string(title)});
  trace.push_back("M" + std::string(title));
}

}  // namespace mc
