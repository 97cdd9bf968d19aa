// markdown_to_html: the dialect's extensions, raw HTML shown as text, the link allow-list in every
// place a destination can come from, images that load nothing but over http(s), balanced output
// whatever the parser's events, and the bound on the output.

#include "chat/markdown_html_writer.hpp"
#include "markdown_html_check.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/markdown_blocks.hpp"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using markdown_check::markdown_html_fault;
using ui::chat::transcript::finished_markdown_blocks;
using ui::chat::transcript::markdown_to_html;
using ui::chat::transcript::sanitize_markdown_image_source;
using ui::chat::transcript::sanitize_markdown_link;

struct Case {
  std::string_view markdown;
  std::string_view html;
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(markdown_to_html(c.markdown), c.html) << "markdown: " << c.markdown;
  }
}

TEST(MarkdownToHtml, RendersExactlyTheThreeExtensions) {
  expect_cases({
      {"| a | b |\n|:--|--:|\n| 1 | *2* |\n",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n"
       "</thead>\n<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\"><em>2</em></td>\n"
       "</tr>\n</tbody>\n</table>\n"},
      {"~~gone~~ and ~one~\n", "<p><del>gone</del> and <del>one</del></p>\n"},
      {"- [ ] open\n- [x] done\n",
       "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" "
       "class=\"task-list-item-checkbox\" disabled>open</li>\n"
       "<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
       "disabled checked>done</li>\n</ul>\n"},
      // Left off: bare addresses, footnotes, math, wiki links, underline, smart punctuation.
      {"see https://example.com and www.example.com or a@b.example\n",
       "<p>see https://example.com and www.example.com or a@b.example</p>\n"},
      {"note[^1]\n\n[^1]: the note\n", "<p>note[^1]</p>\n<p>[^1]: the note</p>\n"},
      {"$x$ and [[Page]] and _under_ \"quoted\" -- dash\n",
       "<p>$x$ and [[Page]] and <em>under</em> &quot;quoted&quot; -- dash</p>\n"},
  });
}

TEST(MarkdownToHtml, RendersStandardMarkdown) {
  expect_cases({
      {"# Title\n\nSub\n---\n", "<h1>Title</h1>\n<h2>Sub</h2>\n"},
      {"*em* **strong** `co<de>`\n",
       "<p><em>em</em> <strong>strong</strong> <code>co&lt;de&gt;</code></p>\n"},
      {"```c++\nint a < b;\n```\n",
       "<pre><code class=\"language-c++\">int a &lt; b;\n</code></pre>\n"},
      {"> quote\nlazy\n", "<blockquote>\n<p>quote\nlazy</p>\n</blockquote>\n"},
      {"3. three\n4. four\n", "<ol start=\"3\">\n<li>three</li>\n<li>four</li>\n</ol>\n"},
      {"[a](https://x.example/?q=1&r=\"2\" \"T & t\")\n",
       "<p><a href=\"https://x.example/?q=1&amp;r=%222%22\" title=\"T &amp; t\">a</a></p>\n"},
      {"&copy; &#x41; &bogus;\n", "<p>\xC2\xA9 A &amp;bogus;</p>\n"},
  });
}

TEST(MarkdownToHtml, ShowsRawHtmlAsText) {
  expect_cases({
      {"<script>alert(1)</script>\n", "&lt;script&gt;alert(1)&lt;/script&gt;\n"},
      {"<div onclick=\"x()\">\n*not emphasis*\n</div>\n",
       "&lt;div onclick=&quot;x()&quot;&gt;\n*not emphasis*\n&lt;/div&gt;\n"},
      {"a <img src=x onerror=alert(1)> b\n", "<p>a &lt;img src=x onerror=alert(1)&gt; b</p>\n"},
      {"<!-- hidden -->\n", "&lt;!-- hidden --&gt;\n"},
      {"x <a href=\"javascript:alert(1)\">y</a>\n",
       "<p>x &lt;a href=&quot;javascript:alert(1)&quot;&gt;y&lt;/a&gt;</p>\n"},
      // Inside an image's alt text raw HTML must not close the attribute.
      {"![<b title=\"x\" onerror=\"alert(1)\">](https://x.example/p.png)\n",
       "<p><img src=\"https://x.example/p.png\" alt=\"&lt;b title=&quot;x&quot; "
       "onerror=&quot;alert(1)&quot;&gt;\"></p>\n"},
      {"`<b>` stays code\n", "<p><code>&lt;b&gt;</code> stays code</p>\n"},
  });
}

// The parser leaves the inner image of this line twice; the second must not close an attribute
// that is not open, nor turn the rest of the text into alt text.
TEST(MarkdownToHtml, KeepsImagesWellFormedWhenImageEventsDoNotPairUp) {
  EXPECT_EQ(markdown_to_html("![foo ![bar](http://a/![url)](http://a/url2)\nnext *line*\n"),
            "<p>![foo <img src=\"http://a/!%5Burl\" alt=\"bar\">\nnext <em>line</em></p>\n");
}

// The destination each form of link ends up with.
TEST(MarkdownToHtml, AllowListsDestinationsOfEveryLinkForm) {
  struct LinkCase {
    std::string_view markdown;
    std::string_view fragment; // expected somewhere in the HTML
  };
  const LinkCase cases[] = {
      {"[a](javascript:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](JaVaScRiPt:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](<javascript:alert(1)>)", "<a href=\"#\">a</a>"},
      {"[a](vbscript:msgbox)", "<a href=\"#\">a</a>"},
      {"[a](file:///etc/passwd)", "<a href=\"#\">a</a>"},
      {"[a](trelm://open)", "<a href=\"#\">a</a>"},
      {"[a](tel:123)", "<a href=\"#\">a</a>"},
      {"![a](data:image/png;base64,AAAA)", "<img alt=\"a\">"},
      {"![a](javascript:alert(1))", "<img alt=\"a\">"},
      {"<javascript:alert(1)>", "<a href=\"#\">javascript:alert(1)</a>"},
      {"<file:///etc/passwd>", "<a href=\"#\">file:///etc/passwd</a>"},
      {"[a][r]\n\n[r]: javascript:alert(1)", "<a href=\"#\">a</a>"},
      {"![a][r]\n\n[r]: data:text/html,x \"t\"", "<img alt=\"a\" title=\"t\">"},
      {"[r]\n\n[r]: vbscript:x", "<a href=\"#\">r</a>"},
      // Entities and escapes that spell a scheme once decoded.
      {"[a](java&#9;script:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](&#106;avascript:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](&#x6A;avascript&#x3A;alert(1))", "<a href=\"#\">a</a>"},
      {"[a](javascript&colon;alert(1))", "<a href=\"#\">a</a>"},
      {"[a](javascript&#58;alert(1))", "<a href=\"#\">a</a>"},
      {"[a](java&NewLine;script:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](&#1;javascript:alert(1))", "<a href=\"#\">a</a>"},
      {"[a](javascript\\:alert(1))", "<a href=\"#\">a</a>"},
      {"[a][r]\n\n[r]: &#x6A;avascript:x", "<a href=\"#\">a</a>"},
      // Kept as written.
      {"[a](https://example.com/x)", "<a href=\"https://example.com/x\">a</a>"},
      {"[a](HTTP://EXAMPLE.COM)", "<a href=\"HTTP://EXAMPLE.COM\">a</a>"},
      {"[a](mailto:me@example.com)", "<a href=\"mailto:me@example.com\">a</a>"},
      {"<https://example.com/a?b>", "<a href=\"https://example.com/a?b\">"},
      {"<me@example.com>", "<a href=\"mailto:me@example.com\">me@example.com</a>"},
      {"[a](/docs/page)", "<a href=\"/docs/page\">a</a>"},
      {"[a](docs/a:b)", "<a href=\"docs/a:b\">a</a>"},
      // Escaped punctuation is decided on unescaped: "foo):" is a relative path to a browser.
      {"[link](foo\\)\\:)", "<p><a href=\"foo):\">link</a></p>"},
      {"[a](#section)", "<a href=\"#section\">a</a>"},
      {"[a](?q=x:y)", "<a href=\"?q=x:y\">a</a>"},
      {"[a](//cdn.example/x)", "<a href=\"//cdn.example/x\">a</a>"},
      {"[a]()", "<a href=\"\">a</a>"},
      {"![a](https://example.com/p.png \"t\")",
       "<img src=\"https://example.com/p.png\" alt=\"a\" title=\"t\">"},
      {"[a][r]\n\n[r]: https://example.com", "<a href=\"https://example.com\">a</a>"},
  };
  for (const LinkCase& c : cases) {
    std::string html = markdown_to_html(c.markdown);
    EXPECT_NE(html.find(c.fragment), std::string::npos) << c.markdown << "\n gave " << html;
  }
}

TEST(SanitizeMarkdownLink, KeepsOnlyAllowedSchemesAndRelativeReferences) {
  struct LinkCase {
    std::string_view destination;
    std::string_view written;
  };
  const LinkCase cases[] = {
      {"javascript:alert(1)", "#"},
      {"  \tJavaScript:alert(1)", "#"},
      {"\xC2\xA0javascript:x", "#"}, // leading no-break space
      {"\x01javascript:x", "#"},
      {"java\tscript:x", "#"},
      {"java\nscript:x", "#"},
      {"data:", "#"},
      {"DATA:text/html,x", "#"},
      {"vbscript:x", "#"},
      {"file:///etc/passwd", "#"},
      {"custom-app://do", "#"},
      {"a+b.c-d:x", "#"},
      // What comes before the colon is no scheme: a browser reads a relative path.
      {"java script:x", "java script:x"},
      {"\xEF\xBD\x8A"
       "avascript:x",
       "\xEF\xBD\x8A"
       "avascript:x"}, // full-width letter
      {":x", ":x"},
      {"foo):", "foo):"},
      {"1http:x", "1http:x"},
      {"a_b:x", "a_b:x"},
      {"http://a.example", "http://a.example"},
      {"HTTPS://A.EXAMPLE/B", "HTTPS://A.EXAMPLE/B"},
      {"  https://a.example", "  https://a.example"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"data", "data"},
      {"/x:y", "/x:y"},
      {"x/y:z", "x/y:z"},
      {"#a:b", "#a:b"},
      {"?a:b", "?a:b"},
      {"//host/x", "//host/x"},
      {"", ""},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(sanitize_markdown_link(c.destination), c.written) << c.destination;
  }
}

// Only an http(s) image may ask for anything: a relative source would be requested from the app's
// own scheme, "#" would fetch the page itself.
TEST(MarkdownToHtml, WritesAnImageSourceOnlyForHttpAndHttps) {
  expect_cases({
      {"![a](https://x.example/p.png)", "<p><img src=\"https://x.example/p.png\" alt=\"a\"></p>\n"},
      {"![a](HTTP://x.example/p.png)", "<p><img src=\"HTTP://x.example/p.png\" alt=\"a\"></p>\n"},
      {"![a *b*](img/p.png \"t\")", "<p><img alt=\"a b\" title=\"t\"></p>\n"},
      {"![a](/p.png) ![b](//cdn.example/p.png) ![c](#x) ![d]()",
       "<p><img alt=\"a\"> <img alt=\"b\"> <img alt=\"c\"> <img alt=\"d\"></p>\n"},
      {"![a](mailto:a@b.example) ![b](file:///p.png)", "<p><img alt=\"a\"> <img alt=\"b\"></p>\n"},
      {"[![a](p.png)](https://x.example)",
       "<p><a href=\"https://x.example\"><img alt=\"a\"></a></p>\n"},
  });
  struct SourceCase {
    std::string_view destination;
    std::optional<std::string> written;
  };
  const SourceCase cases[] = {
      {"https://x.example/p.png", "https://x.example/p.png"},
      {" http://x.example", " http://x.example"},
      {"p.png", std::nullopt},
      {"//cdn.example/p.png", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"mailto:a@b.example", std::nullopt},
      {"https", std::nullopt},
  };
  for (const SourceCase& c : cases) {
    EXPECT_EQ(sanitize_markdown_image_source(c.destination), c.written) << c.destination;
  }
}

// The parser (md4c 0.4.8) leaves emphasis, strikethrough and links open, or closes them twice,
// when their marker also stands in a link destination; the page would show the rest of the answer
// in italics or bold. The writer closes what is open at the block's end and drops closes that
// match nothing.
TEST(MarkdownToHtml, KeepsInlineElementsBalancedWhateverTheParserSends) {
  expect_cases({
      {"*[](*)", "<p><em><a href=\"*\"></a></em></p>\n"},
      {"[](*)*", "<p><a href=\"*\"></a></p>\n"},
      {"~[](~)", "<p><del><a href=\"~\"></a></del></p>\n"},
      {"![]([)]()", "<p><img alt=\"\"></p>\n"},
      {"_See [Python](https://en.wikipedia.org/wiki/Python_(programming_language))_ and more\n\n"
       "Next paragraph.\n",
       "<p><em>See <a "
       "href=\"https://en.wikipedia.org/wiki/Python_(programming_language)\">Python</a>"
       "_ and more</em></p>\n<p>Next paragraph.</p>\n"},
      {"**Warning [docs](https://example.com/**)**\n- item\n",
       "<p><strong>Warning <a href=\"https://example.com/**\">docs</a>**</strong></p>\n"
       "<ul>\n<li>item</li>\n</ul>\n"},
      // An autolink inside a reference link's text: the inner link is left out.
      {"[a <https://x.example> b][r]\n\n[r]: /u\n",
       "<p><a href=\"/u\">a https://x.example b</a></p>\n"},
  });
}

// The same answers streamed: each block converted on its own is balanced too, and so is the whole.
TEST(MarkdownToHtml, EveryStreamedBlockOfAnUnbalancedAnswerIsBalanced) {
  const std::string answer =
      "*[](*) starts here\n\nThen ~[](~) and [](*)* too\n\n"
      "> _See [Python](https://en.wikipedia.org/wiki/Python_(x))_ quoted\n\n"
      "- **Warning [docs](https://example.com/**)**\n- ![]([)]()\n\nThe end, in roman.\n";
  std::size_t begin = 0;
  std::vector<std::size_t> ends = finished_markdown_blocks(answer);
  ends.push_back(answer.size());
  ASSERT_EQ(ends.size(), 4U); // two paragraphs, the quote with the list, the last paragraph
  for (std::size_t end : ends) {
    std::string_view block = std::string_view(answer).substr(begin, end - begin);
    EXPECT_EQ(markdown_html_fault(markdown_to_html(block)), std::nullopt) << block;
    begin = end;
  }
  std::string whole = markdown_to_html(answer);
  EXPECT_EQ(markdown_html_fault(whole), std::nullopt) << whole;
  EXPECT_TRUE(whole.ends_with("<p>The end, in roman.</p>\n")) << whole;
}

// Events the parser may send in any order: the writer's stack keeps the output nested. A close
// that cuts across elements opened inside its own closes them and opens them again.
TEST(MarkdownHtmlWriter, NestsWhateverOrderTheEventsComeIn) {
  using ui::chat::transcript::detail::MarkdownHtmlWriter;
  constexpr std::array<MD_TEXTTYPE, 1> kNormal{MD_TEXT_NORMAL};
  const std::string href = "https://x.example";
  const std::array<MD_OFFSET, 2> offsets{0, static_cast<MD_OFFSET>(href.size())};
  const MD_SPAN_A_DETAIL link{
      {href.data(), static_cast<MD_SIZE>(href.size()), kNormal.data(), offsets.data()},
      {nullptr, 0, nullptr, nullptr}};
  struct Event {
    enum { Enter, Leave, Text } kind;
    MD_SPANTYPE span = MD_SPAN_EM;
    std::string_view text = {};
  };
  struct Case {
    std::vector<Event> events; // inside one paragraph
    std::string_view html;
  };
  const Case cases[] = {
      {{{Event::Enter, MD_SPAN_EM},
        {Event::Enter, MD_SPAN_A},
        {Event::Text, {}, "a"},
        {Event::Leave, MD_SPAN_EM},
        {Event::Text, {}, "b"},
        {Event::Leave, MD_SPAN_A}},
       "<p><em><a href=\"https://x.example\">a</a></em><a href=\"https://x.example\">b</a></p>\n"},
      {{{Event::Enter, MD_SPAN_STRONG},
        {Event::Enter, MD_SPAN_EM},
        {Event::Enter, MD_SPAN_DEL},
        {Event::Leave, MD_SPAN_STRONG},
        {Event::Text, {}, "x"}},
       "<p><strong><em><del></del></em></strong><em><del>x</del></em></p>\n"},
      {{{Event::Leave, MD_SPAN_CODE},
        {Event::Enter, MD_SPAN_CODE},
        {Event::Text, {}, "c"},
        {Event::Leave, MD_SPAN_CODE},
        {Event::Leave, MD_SPAN_CODE}},
       "<p><code>c</code></p>\n"},
  };
  for (const Case& c : cases) {
    MarkdownHtmlWriter writer(SIZE_MAX);
    writer.enter_block(MD_BLOCK_P, nullptr);
    for (const Event& event : c.events) {
      const void* detail = event.span == MD_SPAN_A ? &link : nullptr;
      if (event.kind == Event::Enter) {
        writer.enter_span(event.span, detail);
      } else if (event.kind == Event::Leave) {
        writer.leave_span(event.span, detail);
      } else {
        writer.text(MD_TEXT_NORMAL, event.text);
      }
    }
    writer.leave_block(MD_BLOCK_P, nullptr);
    std::string html = std::move(writer).take();
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(markdown_html_fault(html), std::nullopt) << html;
  }
}

// A view ends where it ends, even when the text it views goes on: "[a](b" stays text when a ")"
// follows outside the view.
TEST(MarkdownToHtml, ReadsNothingPastTheEndOfItsInput) {
  const std::string_view cases[] = {"[a](b", "[a](b \"t\"", "x [a](<b>", "\xA9##r[](r[](",
                                    "![a](b"};
  for (std::string_view markdown : cases) {
    std::string longer = std::string(markdown) + ") and more";
    EXPECT_EQ(markdown_to_html(std::string_view(longer).substr(0, markdown.size())),
              markdown_to_html(std::string(markdown)))
        << markdown;
  }
}

std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += piece;
  }
  return out;
}

TEST(MarkdownToHtml, FallsBackToEscapedTextWhenTheOutputWouldGrowTooLarge) {
  std::string table = repeated("|a", 100) + "|\n" + repeated("|---", 100) + "|\n";
  table += repeated("|<x>\n", 40'000);
  std::string html = markdown_to_html(table);
  EXPECT_TRUE(html.starts_with("<pre>|a|a|")) << html.substr(0, 40);
  EXPECT_NE(html.find("|&lt;x&gt;\n|&lt;x&gt;\n"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</pre>\n"));

  std::string quotes = repeated(">", 60'000) + " deep\n";
  EXPECT_TRUE(markdown_to_html(quotes).starts_with("<pre>&gt;&gt;&gt;"));
}

TEST(MarkdownToHtml, KeepsSmallDocumentsThatGrowALotRelativeToTheirSize) {
  EXPECT_EQ(markdown_to_html(">>> a\n"), "<blockquote>\n<blockquote>\n<blockquote>\n<p>a</p>\n"
                                         "</blockquote>\n</blockquote>\n</blockquote>\n");
  EXPECT_TRUE(markdown_to_html(repeated("- [ ] x\n", 4000)).starts_with("<ul>\n<li class="));
}

} // namespace
