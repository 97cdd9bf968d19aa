# The UI language, its text tables and the hooks that give components the table of the current
# language.
target_link_libraries(trelm_ui PUBLIC trelm_framework)
target_sources(trelm_ui PRIVATE
  src/i18n/lang.cpp
  src/i18n/hooks.cpp
  src/i18n/chat_texts.cpp
  src/i18n/console_texts.cpp
  src/i18n/search_select_texts.cpp
  src/i18n/tables/en.cpp
  src/i18n/tables/fr.cpp
  src/i18n/tables/de.cpp
  src/i18n/tables/es.cpp
  src/i18n/tables/it.cpp
  src/i18n/tables/pl.cpp
  src/i18n/tables/nl.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_i18n_tests
    SOURCES
      tests/i18n/lang_test.cpp
      tests/i18n/text_tables_test.cpp
      tests/i18n/hooks_test.cpp
    DEPS trelm_ui trelm_framework_testing)
endif()
