#pragma once
// The language signal and the text lookups of components.
//
// UI thread only. `use_lang_provider` is a hook: call it at the same place on every render. The
// lookups may be called anywhere in a render; they subscribe the rendering component to the
// language, so a change of language renders it again.

#include "framework/reactive/signal.hpp"
#include "ui/i18n/chat_texts.hpp"
#include "ui/i18n/console_texts.hpp"
#include "ui/i18n/lang.hpp"

#include <string_view>

namespace ui::i18n {

// The language context: the current UI language, provided by the chat page to everything in it.
using LangSignal = framework::Signal<Lang>;

// On the first render of the caller, creates the language signal with English and provides it to
// the caller and everything below it; returns that signal on every render.
LangSignal use_lang_provider();

// Writes the language of `code` into `lang` when `code` is exactly one of the seven codes;
// anything else changes nothing.
void set_lang_from_code(const LangSignal& lang, std::string_view code);

// The current language from the nearest language context, or English without one.
Lang use_lang();

// The text table of the current language (English without a language context).
const ChatTexts& use_chat_texts();
const ConsoleTexts& use_console_texts();

} // namespace ui::i18n
