# One interface target that carries the language level, warnings and sanitizer flags for every
# target of the project, and a second one with Qt's strict string and keyword settings for the
# program's own code.
add_library(quorvane_common INTERFACE)
target_compile_features(quorvane_common INTERFACE cxx_std_17)
target_compile_options(quorvane_common INTERFACE
  -Wall -Wextra -pedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wcast-align)
# Slots, signals and emits are spelled Q_SLOTS, Q_SIGNALS and Q_EMIT everywhere, so that no
# library that uses those words as identifiers can clash with Qt's macros.
target_compile_definitions(quorvane_common INTERFACE QT_NO_KEYWORDS)
# No API that the Qt in use has deprecated; connections always name their context object and
# convert nothing narrowing; iterators of Qt's containers keep their const-ness apart.
target_compile_definitions(quorvane_common INTERFACE
  QT_DISABLE_DEPRECATED_UP_TO=0x060400 QT_NO_CONTEXTLESS_CONNECT QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_STRICT_ITERATORS)
if(QUORVANE_WERROR)
  target_compile_options(quorvane_common INTERFACE -Werror)
endif()
if(QUORVANE_SANITIZE)
  target_compile_options(quorvane_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorvane_common INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVANE_TSAN)
  target_compile_options(quorvane_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quorvane_common INTERFACE -fsanitize=thread)
endif()

# Every conversion between bytes and text says which encoding it means.
add_library(quorvane_strict INTERFACE)
target_compile_definitions(quorvane_strict INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)
target_compile_options(quorvane_strict INTERFACE -Wold-style-cast)
target_link_libraries(quorvane_strict INTERFACE quorvane_common)
