#include "framework/host/webkit/webkit_window.hpp"

#include <gtest/gtest.h>

namespace {

using framework::host::webkit::edit_batch_script;

TEST(EditBatchScript, PassesTheMessageAsOneStringLiteral) {
  struct Case {
    std::string message;
    std::string script;
  };
  const Case cases[] = {
      {R"([{"op":"text","v":"hi"}])", R"(window.trelmReceive("[{\"op\":\"text\",\"v\":\"hi\"}]"))"},
      // Quotes, backslashes and line breaks cannot end the literal or the call.
      {"\");alert(1);(\"", R"(window.trelmReceive("\");alert(1);(\""))"},
      {"a\\b\nc\u2028d", "window.trelmReceive(\"a\\\\b\\nc\u2028d\")"},
      // Bytes that are not UTF-8 are replaced rather than failing the whole batch.
      {"ok\xff", "window.trelmReceive(\"ok\xEF\xBF\xBD\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_batch_script(c.message), c.script);
  }
}

} // namespace
