# Shared compile options for every target of the project.
add_library(orvantis_options INTERFACE)
target_compile_options(orvantis_options INTERFACE -Wall -Wextra -Wpedantic)
if(ORVANTIS_WERROR)
  target_compile_options(orvantis_options INTERFACE -Werror)
endif()
if(ORVANTIS_SANITIZE)
  target_compile_options(orvantis_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvantis_options INTERFACE -fsanitize=address,undefined)
endif()
