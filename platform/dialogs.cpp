/*
 * Cuts a text to kMaxControlText bytes; a shorter one stays whole.
 */
#include "platform/dialogs.h"

namespace mc {

std::string cutControlText(std::string_view text) {
  return std::string(text.substr(0, Dialogs::kMaxControlText));
}

}  // namespace mc
