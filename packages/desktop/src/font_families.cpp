/*
 * Builds a user style sheet that sets two font variables to the named families installed here, and
 * asks fontconfig whether a family is installed. font_style_sheet walks kFamilyLists and keeps, in
 * list order, each family the given predicate accepts; font_family_installed is the predicate the
 * program uses.
 */
#include "trelm_chat/font_families.hpp"

#include <array>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace trelm_chat {
namespace {

struct FamilyList {
  std::string_view variable;
  std::string_view system; // the desktop's own font, which is always there, ahead of the rest
  std::array<std::string_view, 5> families; // in the order the look prefers them
  std::string_view generic;
};

// The page's type: a system sans and monospace where one of these is installed.
constexpr std::array<FamilyList, 2> kFamilyLists = {{
    {"--font-sans",
     "system-ui",
     {"Segoe UI", "Cantarell", "Noto Sans", "Helvetica Neue", "Arial"},
     "sans-serif"},
    {"--font-mono",
     "",
     {"SFMono-Regular", "JetBrains Mono", "DejaVu Sans Mono", "Liberation Mono", "Menlo"},
     "monospace"},
}};

} // namespace

std::string font_style_sheet(const std::function<bool(std::string_view family)>& installed) {
  std::string declarations;
  for (const auto& list : kFamilyLists) {
    std::string families;
    for (std::string_view family : list.families) {
      if (installed(family)) {
        // Each kept family is quoted and followed by a comma, so the generic family closes the
        // list: with only Cantarell installed, the sans list gives
        // --font-sans:system-ui,"Cantarell",sans-serif;
        families += '"' + std::string(family) + "\",";
      }
    }
    // A list with no installed family sets no variable at all, not even the system or generic
    // entry.
    if (families.empty()) {
      continue;
    }
    declarations.append(list.variable).append(":");
    // The mono list's system entry is empty, so its value starts with its first installed family.
    if (!list.system.empty()) {
      declarations.append(list.system).append(",");
    }
    declarations.append(families).append(list.generic).append(";");
  }
  // Empty when neither list kept a family; otherwise every declaration sits in one :root rule.
  return declarations.empty() ? std::string() : ":root{" + declarations + '}';
}

bool font_family_installed(std::string_view family) {
  const std::string name(family);
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
      FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, name.c_str(), nullptr), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> fields(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  // A pattern or field set that could not be built counts as not installed.
  if (!pattern || !fields) {
    return false;
  }
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), fields.get()), FcFontSetDestroy);
  return fonts && fonts->nfont > 0;
}

} // namespace trelm_chat
