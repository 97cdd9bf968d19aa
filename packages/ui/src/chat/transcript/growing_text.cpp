#include "ui/chat/transcript/growing_text.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace ui::chat::transcript {

GrowingText::GrowingText(std::string_view text) {
  if (!text.empty()) {
    move_to_new_buffer(text.size());
    *this += text;
  }
}

GrowingText& GrowingText::operator=(std::string_view text) {
  *this = GrowingText(text);
  return *this;
}

bool GrowingText::can_append_in_place(std::size_t more) const {
  return buffer_ && buffer_->used == size_ && buffer_->capacity - size_ >= more;
}

GrowingText& GrowingText::operator+=(std::string_view more) {
  if (more.empty()) {
    return *this;
  }
  if (!can_append_in_place(more.size())) {
    // Twice the room needed, so a text grown token by token is copied O(log length) times in
    // all.
    move_to_new_buffer(std::max<std::size_t>(2 * (size_ + more.size()), 32));
  }
  std::copy_n(more.data(), more.size(), buffer_->chars.get() + size_);
  size_ += more.size();
  buffer_->used = size_;
  return *this;
}

void GrowingText::move_to_new_buffer(std::size_t capacity) {
  auto moved = std::make_shared<Buffer>();
  moved->capacity = capacity;
  moved->chars = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(view().data(), size_, moved->chars.get());
  moved->used = size_;
  buffer_ = std::move(moved); // the old buffer stays with the copies that hold it
}

std::ostream& operator<<(std::ostream& out, const GrowingText& text) {
  return out << text.view();
}

} // namespace ui::chat::transcript
