#pragma once
// A text that grows at its end, as an answer does while it streams: a value whose copies share one
// buffer of characters. Appending to the copy that ends where the buffer ends writes in place
// (amortised cost of what is appended, whatever the length), so folding a token into a copy of the
// open turn does not copy the answer. A copy never sees what was appended after it was taken, and
// appending to an older copy moves that copy onto a buffer of its own. Written characters never
// move or change, so a view of a value stays valid as long as the value lives.
//
// Copies may be read on any thread; the copies of one text are appended to on one thread.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace ui::chat::transcript {

class GrowingText {
public:
  GrowingText() = default;
  // Sized to `text`: a text that never grows keeps no spare room.
  explicit GrowingText(std::string_view text);

  GrowingText& operator=(std::string_view text);
  GrowingText& operator+=(std::string_view more);

  std::string_view view() const {
    return buffer_ ? std::string_view(buffer_->chars.get(), size_) : std::string_view();
  }
  // Read wherever a string_view is taken.
  operator std::string_view() const { return view(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Copies of one value compare equal without reading their characters.
  friend bool operator==(const GrowingText& a, const GrowingText& b) {
    return (a.buffer_ == b.buffer_ && a.size_ == b.size_) || a.view() == b.view();
  }
  friend bool operator==(const GrowingText& a, std::string_view b) { return a.view() == b; }

private:
  struct Buffer {
    std::unique_ptr<char[]> chars;
    std::size_t capacity = 0;
    std::size_t used = 0; // the end of the longest copy; beyond it the room is free
  };

  bool can_append_in_place(std::size_t more) const;
  // Moves this value onto a buffer of its own with room for `capacity` characters.
  void move_to_new_buffer(std::size_t capacity);

  std::shared_ptr<Buffer> buffer_;
  std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const GrowingText& text);

} // namespace ui::chat::transcript
