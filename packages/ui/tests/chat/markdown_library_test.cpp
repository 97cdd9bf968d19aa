// The sanitising converter must not change how standard Markdown looks: on the CommonMark
// examples, on every named character reference and on answers shaped like a model's, its HTML is
// byte for byte what the Markdown library's own HTML renderer writes, wherever the document has
// no raw HTML, no link the allow-list rewrites and no image it withholds; and on every example
// its HTML is sound (markdown_html_check.hpp).

#include "chat/markdown_entities.hpp"
#include "markdown_documents.hpp"
#include "markdown_html_check.hpp"
#include "ui/chat/transcript/markdown.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <md4c-html.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using ui::chat::transcript::markdown_to_html;

constexpr unsigned kDialect = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;

std::string library_html(std::string_view markdown) {
  std::string out;
  md_html(
      markdown.data(), static_cast<MD_SIZE>(markdown.size()),
      [](const MD_CHAR* text, MD_SIZE size, void* sink) {
        static_cast<std::string*>(sink)->append(text, size);
      },
      &out, kDialect, 0);
  return out;
}

// Whether the library sees raw HTML, a link destination that is not plainly an allowed one, or an
// image whose source is not plainly http(s), in the document: there the two outputs differ by
// design.
bool differs_by_design(std::string_view markdown) {
  struct Finder {
    bool found = false;
    static bool suspicious_image(const MD_ATTRIBUTE& source) {
      std::string_view text(source.text, source.size);
      return suspicious(source) || !(text.starts_with("http:") || text.starts_with("https:"));
    }
    static bool suspicious(const MD_ATTRIBUTE& destination) {
      std::string_view text(destination.text, destination.size);
      if (destination.substr_offsets[1] != destination.size) {
        return true; // entities or NUL: decoded before the check
      }
      std::size_t end = text.find_first_of(":/?#");
      if (end == std::string_view::npos || text[end] != ':') {
        return false;
      }
      std::string_view scheme = text.substr(0, end);
      return scheme != "http" && scheme != "https" && scheme != "mailto";
    }
  } finder;
  MD_PARSER parser{};
  parser.flags = kDialect;
  parser.enter_block = [](MD_BLOCKTYPE type, void*, void* self) {
    static_cast<Finder*>(self)->found |= type == MD_BLOCK_HTML;
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
    auto& f = *static_cast<Finder*>(self);
    if (type == MD_SPAN_A) {
      f.found |= Finder::suspicious(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
    } else if (type == MD_SPAN_IMG) {
      f.found |= Finder::suspicious_image(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
    }
    return 0;
  };
  parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR*, MD_SIZE, void* self) {
    static_cast<Finder*>(self)->found |= type == MD_TEXT_HTML;
    return 0;
  };
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &finder);
  return finder.found;
}

TEST(MarkdownLibraryParity, CommonMarkExamplesRenderAsTheLibraryRendersThem) {
  ASSERT_TRUE(std::filesystem::exists(TRELM_COMMONMARK_EXAMPLES)) << TRELM_COMMONMARK_EXAMPLES;
  auto examples = nlohmann::json::parse(std::ifstream(TRELM_COMMONMARK_EXAMPLES));
  int compared = 0;
  for (const auto& example : examples) {
    std::string markdown = example.at("markdown");
    std::string html = markdown_to_html(markdown);
    EXPECT_EQ(markdown_check::markdown_html_fault(html), std::nullopt)
        << "example " << example.at("example") << ":\n"
        << markdown << "\n"
        << html;
    if (differs_by_design(markdown)) {
      continue;
    }
    ++compared;
    EXPECT_EQ(html, library_html(markdown)) << "example " << example.at("example") << ":\n"
                                            << markdown;
  }
  // Most of the examples must be part of the comparison, or it proves little.
  EXPECT_GT(compared, 500);
}

// The writer's table of named references, written from the HTML standard's list, agrees with the
// library's own table on every name.
TEST(MarkdownLibraryParity, NamedCharacterReferencesDecodeAsTheLibraryDecodesThem) {
  for (const auto& entity : ui::chat::transcript::detail::kNamedEntities) {
    const std::string markdown = "x &" + std::string(entity.name) + "; y\n";
    EXPECT_EQ(markdown_to_html(markdown), library_html(markdown)) << entity.name;
  }
}

TEST(MarkdownLibraryParity, AnswersRenderAsTheLibraryRendersThem) {
  for (std::string_view document : markdown_documents::kAll) {
    if (!differs_by_design(document)) {
      EXPECT_EQ(markdown_to_html(document), library_html(document)) << document;
    }
  }
}

} // namespace
