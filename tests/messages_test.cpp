// The coded messages of the tool as its documents give them: each code
// and its English once in the table of messages.h, and the man page and
// docs/json.md saying the same.
#include "report/messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// `english` with `name` in place of its "%s", if it has one.
std::string with_name(std::string english, const std::string& name) {
  if (const std::size_t at = english.find("%s"); at != std::string::npos)
    english.replace(at, 2, name);
  return english;
}

TEST(Messages, TheManPageAndTheJsonDocumentGiveEachCodeAndItsEnglish) {
  const std::string man = text_of(TUNERIP_SOURCE_DIR "/man/tunerip.1");
  const std::string json = text_of(TUNERIP_SOURCE_DIR "/docs/json.md");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(json.empty());
  for (const tunerip::messages::Coded* message : tunerip::messages::kCodedMessages) {
    SCOPED_TRACE(message->code);
    EXPECT_NE(man.find("\\(lq" + with_name(message->english, "\\fIname\\fP") + "\\(rq"),
              std::string::npos);
    const std::string row = "| `" + std::string(message->code) + "` | ";
    const std::size_t at = json.find(row);
    ASSERT_NE(at, std::string::npos);
    const std::string english = with_name(message->english, "NAME");
    // A failure's and a warning's row gives the English next; a note's
    // row gives it last, in backquotes.
    EXPECT_TRUE(json.compare(at + row.size(), english.size(), english) == 0 ||
                json.find("`" + english + "` |", at) < json.find('\n', at))
        << json.substr(at, json.find('\n', at) - at);
  }
}

}  // namespace
