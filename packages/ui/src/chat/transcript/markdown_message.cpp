#include "chat/transcript/markdown_message.hpp"

#include "framework/framework.hpp"
#include "ui/chat/transcript/markdown.hpp"
#include "ui/chat/transcript/markdown_blocks.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

// Finished blocks are held in a tree of groups: kGroupSize blocks to a group, kGroupSize groups to
// a group of the next level, kLevels levels below the message's own list. A token re-renders the
// groups being filled, one a level, so it costs the same at 1 kB as at 100 kB; a group never
// changes parent, so a finished block keeps its element.
constexpr std::size_t kGroupSize = 16;
constexpr std::size_t kLevels = 3;
// How much of the converted text is kept to recognise that a new text continues it.
constexpr std::size_t kSampleSize = 64;

// A run of finished blocks or groups. Its node is kept, so the renderer skips it by identity.
struct MarkdownBlockGroup {
  std::shared_ptr<const std::vector<Node>> blocks;

  bool operator==(const MarkdownBlockGroup&) const = default;
  Node render() const { return Node(*blocks); }
};

Node block_node(std::size_t begin, std::string html) {
  return framework::keyed("b" + std::to_string(begin),
                          html::div().cls("md-block").inner_html(std::move(html)));
}

} // namespace

// The blocks of a growing message converted so far.
class StreamedBlocks {
public:
  // The message's children for `text`: converts the blocks that finished since the last call,
  // then the open block.
  std::vector<Node> update(std::string_view text) {
    if (!continues(text)) {
      *this = StreamedBlocks{};
    }
    for (std::size_t end : finished_markdown_blocks(text, open_begin_)) {
      finish_block(text, end);
    }
    std::vector<Node> nodes = filling_[0];
    std::string_view open = text.substr(open_begin_);
    if (!open.empty()) {
      nodes.push_back(block_node(open_begin_, markdown_to_html(open)));
    }
    for (std::size_t level = 1; level < filling_.size(); ++level) {
      auto below = std::make_shared<const std::vector<Node>>(std::move(nodes));
      nodes = filling_[level];
      nodes.push_back(group_node(nodes.size(), std::move(below)));
    }
    return nodes;
  }

private:
  static Node group_node(std::size_t index, std::shared_ptr<const std::vector<Node>> blocks) {
    return framework::keyed("g" + std::to_string(index), MarkdownBlockGroup{std::move(blocks)});
  }

  // Whether `text` extends the text converted so far. Events only ever append to an open answer,
  // so samples at its start and at the last cut catch a row that was handed another turn; the
  // final conversion would put any mistake right.
  bool continues(std::string_view text) const {
    if (open_begin_ == 0) {
      return true;
    }
    return text.size() >= open_begin_ && text.starts_with(head_) &&
           text.substr(open_begin_ - boundary_.size(), boundary_.size()) == boundary_;
  }

  void finish_block(std::string_view text, std::size_t end) {
    filling_[0].push_back(
        block_node(open_begin_, markdown_to_html(text.substr(open_begin_, end - open_begin_))));
    open_begin_ = end;
    // A full group joins the level above it, in the place where it was rendered while it filled.
    for (std::size_t level = 0; level + 1 < filling_.size(); ++level) {
      if (filling_[level].size() < kGroupSize) {
        break;
      }
      auto full = std::make_shared<const std::vector<Node>>(std::move(filling_[level]));
      filling_[level].clear();
      auto& above = filling_[level + 1];
      above.push_back(group_node(above.size(), std::move(full)));
    }
    head_ = std::string(text.substr(0, std::min(kSampleSize, end)));
    std::size_t sample = std::min(kSampleSize, end);
    boundary_ = std::string(text.substr(end - sample, sample));
  }

  std::size_t open_begin_ = 0;
  // Per level, from the blocks up, the finished members of the group being filled; the last level
  // is the message's own list and grows without bound.
  std::vector<std::vector<Node>> filling_ = std::vector<std::vector<Node>>(kLevels + 1);
  std::string head_;
  std::string boundary_;
};

StreamedBlocks& use_streamed_blocks() {
  return *framework::use_hook([] { return std::make_shared<StreamedBlocks>(); });
}

Node markdown_message(StreamedBlocks& blocks, std::string_view markdown, bool growing) {
  auto message = html::div().cls("chat-msg md");
  if (!growing) {
    blocks = StreamedBlocks{};
    return message.inner_html(markdown_to_html(markdown));
  }
  return message.children(blocks.update(markdown));
}

} // namespace ui::chat::transcript
