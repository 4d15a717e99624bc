// The manual page documents exactly the options that "mcgrain --help" lists: every
// listed option has its entry under OPTIONS, and the page names no option the program
// does not know (in the synopsis, the text or the examples).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace mc {
namespace {

std::set<std::string> optionNames(const std::string& text) {
  static const std::regex option("--[a-z][a-z0-9-]*");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    names.insert(it->str());
  return names;
}

// The options of the --help text: those in brackets on the usage lines ("[--seed N]")
// and those that begin an indented line of the table ("  --seed N  ..."); an option
// mentioned in a sentence ("--option=value") is not one.
std::set<std::string> helpOptionNames(const std::string& help) {
  static const std::regex bracketed("\\[(--[a-z][a-z0-9-]*)");
  static const std::regex tableEntry("^[ \\t]+(--[a-z][a-z0-9-]*)");
  std::set<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    for (std::sregex_iterator it(line.begin(), line.end(), bracketed), end; it != end; ++it)
      names.insert((*it)[1].str());
    if (std::smatch m; std::regex_search(line, m, tableEntry)) names.insert(m[1].str());
  }
  return names;
}

// The page's text with roff's escaped minus signs ("\-") read as plain hyphens.
std::string manualText() {
  std::ifstream in(MCGRAIN_MANPAGE);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (std::size_t at; (at = s.find("\\-")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// The tag lines (the line after each .TP) of the OPTIONS section.
std::string optionEntries(const std::string& page) {
  std::istringstream in(page);
  std::string line, tags;
  bool inOptions = false, tagNext = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) inOptions = line.find("OPTIONS") != std::string::npos;
    if (!inOptions) continue;
    if (tagNext) tags += line + "\n";
    tagNext = line.rfind(".TP", 0) == 0;
  }
  return tags;
}

std::string helpText(int& status) {
  std::string out;
  FILE* p = popen(MCGRAIN_EXE " --help", "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = pclose(p);
  return out;
}

TEST(ManualPage, DocumentsExactlyTheOptionsOfHelp) {
  int status = -1;
  const std::string help = helpText(status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mcgrain --help failed";
  const std::set<std::string> listed = helpOptionNames(help);
  ASSERT_GE(listed.size(), 5u) << "no option list in the output of mcgrain --help:\n" << help;

  const std::string page = manualText();
  ASSERT_FALSE(page.empty()) << "cannot read the manual page " << MCGRAIN_MANPAGE;
  const std::set<std::string> entries = optionNames(optionEntries(page));
  for (const std::string& o : listed)
    EXPECT_TRUE(entries.count(o))
        << "option " << o << " is listed by mcgrain --help but has no entry (.TP) under "
        << "OPTIONS in the manual page " << MCGRAIN_MANPAGE;
  for (const std::string& o : optionNames(page))
    EXPECT_TRUE(listed.count(o)) << "the manual page " << MCGRAIN_MANPAGE << " names option "
                                 << o << ", which mcgrain --help does not list";
}

}  // namespace
}  // namespace mc
