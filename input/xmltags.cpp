/*
 * Walks the text once from front to back, cutting it into tags and the text between them. next()
 * finds the next '<', has skipPast() step over comments and declarations, and hands anything else
 * to readTag(), which fills the Tag and moves the shared position at_ past its '>'. Markup that
 * breaks off throws, and at_ then stays before the broken piece.
 */
#include "input/xmltags.h"

#include "input/latticeimage.h"

namespace mc {

namespace {

[[noreturn]] void fault(const std::string& why) { throw LatticeFormatError(why); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool TagReader::next(Tag& tag, std::string_view& between) {
  while (true) {
    const auto lt = s_.find('<', at_);
    if (lt == std::string_view::npos) {
      between = s_.substr(at_);
      at_ = s_.size();
      return false;
    }
    between = s_.substr(at_, lt - at_);
    // Tested before the plain "<!" case, which would end a comment at the first '>' inside it.
    if (s_.compare(lt, 4, "<!--") == 0) {
      at_ = skipPast(lt, "-->");
      continue;
    }
    if (s_.compare(lt, 2, "<?") == 0 || s_.compare(lt, 2, "<!") == 0) {
      at_ = skipPast(lt, ">");
      continue;
    }
    readTag(lt, tag);
    return true;
  }
}

std::size_t TagReader::skipPast(std::size_t from, std::string_view end) {
  const auto e = s_.find(end, from);
  if (e == std::string_view::npos) fault("the XML ends inside a declaration or comment");
  return e + end.size();
}

void TagReader::readTag(std::size_t lt, Tag& tag) {
  // Clears what a reused Tag still holds, so attributes of the previous tag cannot leak in.
  tag = Tag{};
  std::size_t p = lt + 1;
  if (p < s_.size() && s_[p] == '/') {
    tag.closing = true;
    ++p;
  }
  const std::size_t nameStart = p;
  while (p < s_.size() && !isSpace(s_[p]) && s_[p] != '>' && s_[p] != '/') ++p;
  tag.name = std::string(s_.substr(nameStart, p - nameStart));
  if (tag.name.empty()) fault("a tag without a name at byte " + std::to_string(lt));
  while (true) {
    while (p < s_.size() && isSpace(s_[p])) ++p;
    if (p >= s_.size()) fault("the XML ends inside the tag <" + tag.name + ">");
    if (s_[p] == '>') {
      at_ = p + 1;
      return;
    }
    if (s_[p] == '/' && p + 1 < s_.size() && s_[p + 1] == '>') {
      tag.empty = true;
      at_ = p + 2;
      return;
    }
    const std::size_t keyStart = p;
    while (p < s_.size() && !isSpace(s_[p]) && s_[p] != '=' && s_[p] != '>') ++p;
    const std::string key(s_.substr(keyStart, p - keyStart));
    while (p < s_.size() && isSpace(s_[p])) ++p;
    if (p >= s_.size() || s_[p] != '=') fault("the attribute " + key + " of <" + tag.name + "> has no value");
    ++p;
    while (p < s_.size() && isSpace(s_[p])) ++p;
    if (p >= s_.size() || (s_[p] != '"' && s_[p] != '\'')) fault("the attribute " + key + " of <" + tag.name + "> is not quoted");
    const char quote = s_[p++];
    // Searching for the opening quote character lets the value hold '>' or the other kind of
    // quote.
    const auto close = s_.find(quote, p);
    if (close == std::string_view::npos) fault("the XML ends inside the attribute " + key);
    // A repeated key keeps its last value, and entities in the text stay undecoded.
    tag.attributes[key] = std::string(s_.substr(p, close - p));
    p = close + 1;
  }
}

}  // namespace mc
