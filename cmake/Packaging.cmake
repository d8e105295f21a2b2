# The application bundle: a relocatable folder Orvantis.app made by `cmake --install`
# (bin/, lib/ reached through a relative run path, bundle-info.json), and its zip for the update feed.
set(ORVANTIS_BUNDLE_IDENTIFIER "vexmoor.Orvantis")
set(ORVANTIS_UPDATE_FEED_URL "https://updates.vexmoor.example/updates/manifest.json"
  CACHE STRING "Built-in update feed (ORVANTIS_UPDATE_FEED_URL in the environment overrides it)")
# Without a key the program still checks and offers updates but installs none in place.
set(ORVANTIS_UPDATE_ED25519_PUBKEY "" CACHE STRING
  "Base64 Ed25519 key update archives are signed with (ORVANTIS_UPDATE_ED25519_PUBKEY in the environment overrides it)")
set(ORVANTIS_UPDATE_PLATFORM_KEY "linux-${CMAKE_SYSTEM_PROCESSOR}")

target_compile_definitions(OrvantisCore PRIVATE
  ORVANTIS_UPDATE_FEED_URL="${ORVANTIS_UPDATE_FEED_URL}"
  ORVANTIS_UPDATE_PLATFORM_KEY="${ORVANTIS_UPDATE_PLATFORM_KEY}"
  ORVANTIS_UPDATE_ED25519_PUBKEY="${ORVANTIS_UPDATE_ED25519_PUBKEY}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/bundle-info.json.in
  ${CMAKE_BINARY_DIR}/packaging/bundle-info.json @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/bundle-info.json DESTINATION .)

# The application executable joins the bundle as soon as its target exists.
foreach(program IN ITEMS Orvantis orvantis-probe)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
    install(TARGETS ${program} RUNTIME DESTINATION bin LIBRARY DESTINATION lib)
  endif()
endforeach()

# `cmake --build <dir> --target orvantis-package` gives package/Orvantis.app and its zip.
set(package_dir ${CMAKE_BINARY_DIR}/package)
set(package_zip Orvantis-${PROJECT_VERSION}-${ORVANTIS_UPDATE_PLATFORM_KEY}.zip)
add_custom_target(orvantis-package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir}/Orvantis.app ${package_dir}/${package_zip}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${package_dir}/Orvantis.app
  COMMAND ${CMAKE_COMMAND} -E chdir ${package_dir}
    ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip Orvantis.app
  COMMAND ${CMAKE_COMMAND} -E chdir ${package_dir} ${CMAKE_COMMAND} -E sha256sum ${package_zip}
  COMMENT "Packing Orvantis.app into ${package_dir}/${package_zip}"
  VERBATIM)

# The launcher entry and the icon in the hicolor theme, under share/ of the install folder (of the
# bundle, or of the system for a prefix such as /usr). Exec names the installed program by its path.
if(TARGET orvantis-icon-render)
  set(icon_theme ${CMAKE_BINARY_DIR}/packaging/icons/hicolor)
  add_custom_command(OUTPUT ${icon_theme}/scalable/apps/vexmoor.Orvantis.svg
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:orvantis-icon-render> ${icon_theme}
    DEPENDS orvantis-icon-render
    COMMENT "Rendering the application icon")
  add_custom_target(orvantis-icons ALL DEPENDS ${icon_theme}/scalable/apps/vexmoor.Orvantis.svg)
  install(DIRECTORY ${icon_theme} DESTINATION share/icons)
  install(CODE "set(ORVANTIS_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/packaging/vexmoor.Orvantis.desktop.in\")")
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/packaging/InstallDesktopEntry.cmake)
endif()
