# Compiles the UTF-8 locales named in LOCALES (fr_FR,ja_JP,...) into OUT
# from the locale sources of Debian's "locales" package, which also brings
# the C library's message catalogues; the test programs find them through
# LOCPATH. Without localedef or a locale's source that locale is not made
# and the tests that need it report it missing.
find_program(localedef localedef)
if(NOT localedef)
  message(STATUS "localedef missing: no test locales")
  return()
endif()
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "," ";" LOCALES "${LOCALES}")
foreach(name IN LISTS LOCALES)
  if(NOT EXISTS /usr/share/i18n/locales/${name})
    message(STATUS "/usr/share/i18n/locales/${name} missing: no ${name} locale")
    continue()
  endif()
  if(EXISTS ${OUT}/${name}.UTF-8/LC_TIME)
    continue()
  endif()
  execute_process(COMMAND ${localedef} -i ${name} -f UTF-8 ${OUT}/${name}.UTF-8
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT EXISTS ${OUT}/${name}.UTF-8/LC_TIME)
    message(FATAL_ERROR "localedef ${name} failed (${status}): ${errors}")
  endif()
endforeach()
