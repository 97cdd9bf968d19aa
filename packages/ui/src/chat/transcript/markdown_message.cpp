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

// Finished blocks per group: large enough that the groups of an 80 kB answer are few, small enough
// that re-rendering the group being filled costs little.
constexpr std::size_t kGroupSize = 32;
// How much of the converted text is kept to recognise that a new text continues it.
constexpr std::size_t kSampleSize = 64;

// A run of finished blocks. Its node is kept, so the renderer skips it by identity.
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
    std::vector<Node> nodes = sealed_;
    auto tail = std::make_shared<std::vector<Node>>(filling_);
    std::string_view open = text.substr(open_begin_);
    if (!open.empty()) {
      tail->push_back(block_node(open_begin_, markdown_to_html(open)));
    }
    nodes.push_back(group_node(sealed_.size(), std::move(tail)));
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
    filling_.push_back(
        block_node(open_begin_, markdown_to_html(text.substr(open_begin_, end - open_begin_))));
    open_begin_ = end;
    if (filling_.size() == kGroupSize) {
      sealed_.push_back(group_node(sealed_.size(),
                                   std::make_shared<const std::vector<Node>>(std::move(filling_))));
      filling_.clear();
    }
    head_ = std::string(text.substr(0, std::min(kSampleSize, end)));
    std::size_t sample = std::min(kSampleSize, end);
    boundary_ = std::string(text.substr(end - sample, sample));
  }

  std::size_t open_begin_ = 0;
  std::vector<Node> sealed_;  // full groups
  std::vector<Node> filling_; // finished blocks of the group being filled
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
