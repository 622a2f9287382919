/*
 * Evaluates small scripts in a real JavaScript context and checks the UTF-8 text message_text
 * takes from the resulting values. Text comes back whole, with broken surrogates replaced; a value
 * that is no string, or a string holding a NUL, gives nullopt.
 */
#include "shell/message_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Values made by JavaScriptCore itself, as the page's messages are.
class MessageText : public ::testing::Test {
 protected:
  MessageText() : context_(jsc_context_new()) {}
  ~MessageText() override { g_object_unref(context_); }

  std::optional<std::string> read(const char* script) {
    // The evaluation hands over a reference that must be released here; the text is its own copy
    // and outlives it. The length -1 says the script ends at its NUL.
    JSCValue* value = jsc_context_evaluate(context_, script, -1);
    std::optional<std::string> text = message_text(value);
    g_object_unref(value);
    return text;
  }

 private:
  JSCContext* context_;
};

TEST_F(MessageText, ReadsTheWholeTextWithEachLoneSurrogateAsOneReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* script;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"'{\"name\":\"history\"}'", R"({"name":"history"})"},
      {"'\\uD800'", fffd},
      {"'a\\uDC00\\uD800b'", "a" + fffd + fffd + "b"},
      {"'{\"name\":\"history\"}\\uD800'", R"({"name":"history"})" + fffd},  // not cut at the surrogate
      {"'\\uD83D\\uDE00 \\u00e9'", "\xF0\x9F\x98\x80 \xC3\xA9"},
      {R"('{"\\uDFFF":"\\\\uD800"}')", R"({"\ufffd":"\\uD800"})"},  // escaped in the message: the escape is replaced
      {"''", ""},
      {"'a\\u0000b'", std::nullopt},
      {"12", std::nullopt},
      {"({ key: 'k' })", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.script), c.text) << c.script;

  std::string many;
  for (int i = 0; i < 100000; ++i) many += fffd;
  const std::optional<std::string> long_text = read("'\\uDBFF'.repeat(100000)");
  ASSERT_TRUE(long_text.has_value());
  // Compared inside EXPECT_TRUE so that a failure prints the size and not the text, which is
  // 300000 bytes long: 100000 replacements of three bytes.
  EXPECT_TRUE(*long_text == many) << long_text->size() << " bytes";
}

}  // namespace
}  // namespace qv
