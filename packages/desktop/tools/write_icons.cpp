// Writes the program's icon as PNG files laid out as in an icon theme, at build time:
//   trelm_write_icons <folder> <name> <size>...
// writes <folder>/<size>x<size>/apps/<name>.png for each size.

#include "trelm_chat/icon.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Deleters let unique_ptr free the pixbuf and the GError through their GLib functions on every
// return path.
struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Accepts only a whole decimal in 1 to kLargestIconSize: "48" gives 48, "48px" fails since parsing
// ends before "px", and "0" fails the lower bound.
std::optional<int> size_from(std::string_view text) {
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size < 1 ||
      size > trelm_chat::kLargestIconSize) {
    return std::nullopt;
  }
  return size;
}

// Writes one size; on failure, returns what went wrong.
std::optional<std::string> write_icon(const std::filesystem::path& folder, std::string_view name,
                                      int size) {
  const std::string side = std::to_string(size);
  const std::filesystem::path apps = folder / (side + "x" + side) / "apps";
  std::error_code made;
  // The error_code overload reports failure instead of throwing; a folder that already exists is
  // not an error.
  std::filesystem::create_directories(apps, made);
  if (made) {
    return "cannot create " + apps.string() + ": " + made.message();
  }
  // The bytes outlive the pixbuf, which only borrows them.
  const auto rgba = trelm_chat::draw_icon(size);
  // Eight bits with alpha and a rowstride of size*4 mean four bytes per pixel, so draw_icon must
  // return size*size*4 bytes; with no destroy function, the pixbuf never frees them.
  std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(gdk_pixbuf_new_from_data(
      rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4, nullptr, nullptr));
  const std::string file = (apps / (std::string(name) + ".png")).string();
  GError* raw_error = nullptr;
  if (gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", &raw_error, nullptr) == FALSE) {
    // The wrapper frees the error once the message is built; a null error yields "unknown error".
    const std::unique_ptr<GError, ErrorFree> error(raw_error);
    return "cannot write " + file + ": " + (error ? error->message : "unknown error");
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  // Needs a folder, a name and at least one size: usage errors and bad sizes exit with 2, write
  // failures with 1.
  if (argc < 4) {
    std::fprintf(stderr, "usage: trelm_write_icons <folder> <name> <size>...\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  const std::string_view name(argv[2]);
  // Sizes are handled in order, and the first failure stops the run, leaving the sizes before it
  // already written.
  for (int i = 3; i < argc; ++i) {
    const auto size = size_from(argv[i]);
    if (!size) {
      std::fprintf(stderr, "trelm_write_icons: not an icon size (1 to %d): %s\n",
                   trelm_chat::kLargestIconSize, argv[i]);
      return 2;
    }
    if (const auto failure = write_icon(folder, name, *size)) {
      std::fprintf(stderr, "trelm_write_icons: %s\n", failure->c_str());
      return 1;
    }
  }
  return 0;
}
