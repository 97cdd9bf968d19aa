#pragma once
// The font families the page's look names, narrowed to the ones this system has.
//
// A family the system lacks costs the web view a vain font lookup for every size and weight the
// page uses before it can paint: with the named families ahead of the generic one, the sign-in
// form took twice a bare window's time on a system with only its default fonts. So the style
// sheets name only generic families, behind two variables ("--font-sans", "--font-mono") that
// this sheet sets, at the user's level, to the named families installed here, in their order.
// Where they are installed the page looks as it did; where none is, nothing is looked up in vain.

#include <functional>
#include <string>
#include <string_view>

namespace trelm_chat {

// The user style sheet for the families that `installed` says this system has; empty when it has
// none of them.
std::string font_style_sheet(const std::function<bool(std::string_view family)>& installed);

// Whether a font of `family` is installed (fontconfig's list, names compared as it does).
bool font_family_installed(std::string_view family);

} // namespace trelm_chat
