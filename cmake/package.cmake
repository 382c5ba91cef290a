# Debian packages of the game, its data set and the lobby service, built by CPack's DEB generator
# from this build's install rules (./package.sh). CPack rather than debhelper: the packages come
# from the very build the tests use, with no second build from a debian/ source tree, and
# dpkg-shlibdeps still computes the library dependencies from the binaries.
#
#   skirmora        the game in /usr/games, its desktop entry, AppStream metadata, icons, man page
#   skirmora-data   the generated data set (runtime/data) and the ready-made fighters,
#                   architecture all, in /usr/share/games/skirmora
#   skirmora-lobby  the lobby service in /usr/sbin, its systemd units and /etc/default file
#
# The installed game finds its data set at ../share/games/skirmora from its own folder
# (services/paths.h); the destinations below must keep that relation.

set(SKIRMORA_DIST ${CMAKE_SOURCE_DIR}/dist)
set(SKIRMORA_DIST_BUILD ${CMAKE_BINARY_DIR}/dist)
set(SKIRMORA_APP_ID org.skirmora.Skirmora)

# Built files the packages carry: compressed man pages and changelog, the icons, the instance
# template of the lobby unit.
set(SKIRMORA_DIST_OUTPUTS "")
foreach(page skirmora.6 skirmora-lobby.8)
  add_custom_command(OUTPUT ${SKIRMORA_DIST_BUILD}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKIRMORA_DIST_BUILD}
    COMMAND gzip -9nc ${SKIRMORA_DIST}/man/${page} > ${SKIRMORA_DIST_BUILD}/${page}.gz
    DEPENDS ${SKIRMORA_DIST}/man/${page} VERBATIM)
  list(APPEND SKIRMORA_DIST_OUTPUTS ${SKIRMORA_DIST_BUILD}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${SKIRMORA_DIST_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SKIRMORA_DIST_BUILD}
  COMMAND gzip -9nc ${SKIRMORA_DIST}/debian/changelog > ${SKIRMORA_DIST_BUILD}/changelog.gz
  DEPENDS ${SKIRMORA_DIST}/debian/changelog VERBATIM)
add_custom_command(OUTPUT ${SKIRMORA_DIST_BUILD}/icons/256x256/apps/skirmora.png
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/make_icons.sh ${SKIRMORA_DIST_BUILD}/icons
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icons.sh VERBATIM)
list(APPEND SKIRMORA_DIST_OUTPUTS ${SKIRMORA_DIST_BUILD}/changelog.gz
  ${SKIRMORA_DIST_BUILD}/icons/256x256/apps/skirmora.png)
add_custom_target(skirmora_dist DEPENDS ${SKIRMORA_DIST_OUTPUTS})

# One more instance per port (skirmora-lobby@8081.service): the same unit, its port from the name.
file(READ ${SKIRMORA_DIST}/systemd/skirmora-lobby.service SKIRMORA_LOBBY_UNIT)
string(REPLACE "Description=Skirmora lobby service" "Description=Skirmora lobby service on port %i"
  SKIRMORA_LOBBY_UNIT "${SKIRMORA_LOBBY_UNIT}")
string(REPLACE "--port \${LOBBY_PORT}" "--port %i" SKIRMORA_LOBBY_UNIT "${SKIRMORA_LOBBY_UNIT}")
file(GENERATE OUTPUT ${SKIRMORA_DIST_BUILD}/skirmora-lobby@.service CONTENT "${SKIRMORA_LOBBY_UNIT}")

# Debian's hardening of the shipped binaries where it costs nothing while playing: relocations
# are resolved at start and then made read-only.
foreach(binary skirmora skirmora-lobby)
  target_link_options(${binary} PRIVATE $<$<CONFIG:Release>:LINKER:-z,relro,-z,now>)
endforeach()

# The game.
install(TARGETS skirmora RUNTIME DESTINATION games COMPONENT game)
install(FILES ${SKIRMORA_DIST}/${SKIRMORA_APP_ID}.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${SKIRMORA_DIST}/${SKIRMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${SKIRMORA_DIST_BUILD}/icons/${size}x${size}/apps/skirmora.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${SKIRMORA_DIST_BUILD}/skirmora.6.gz DESTINATION share/man/man6 COMPONENT game)

# The data set, assembled into runtime/ by tools/make_data.sh before packaging. The font
# licences go into the package's copyright file rather than among the assets.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/runtime/data/ DESTINATION share/games/skirmora COMPONENT data
  PATTERN licences EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/runtime/fighters DESTINATION share/games/skirmora COMPONENT data
  FILES_MATCHING PATTERN "player*.json")

# The lobby service.
install(TARGETS skirmora-lobby RUNTIME DESTINATION sbin COMPONENT lobby)
install(FILES ${SKIRMORA_DIST}/systemd/skirmora-lobby.service ${SKIRMORA_DIST_BUILD}/skirmora-lobby@.service
  DESTINATION /lib/systemd/system COMPONENT lobby)
install(FILES ${SKIRMORA_DIST}/systemd/skirmora-lobby.default DESTINATION /etc/default
  RENAME skirmora-lobby COMPONENT lobby)
install(FILES ${SKIRMORA_DIST_BUILD}/skirmora-lobby.8.gz DESTINATION share/man/man8 COMPONENT lobby)

# Every package's copyright and changelog.
foreach(component game data lobby)
  set(package skirmora)
  if(NOT component STREQUAL "game")
    set(package skirmora-${component})
  endif()
  install(FILES ${SKIRMORA_DIST}/debian/${package}.copyright DESTINATION share/doc/${package}
    RENAME copyright COMPONENT ${component})
  install(FILES ${SKIRMORA_DIST_BUILD}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skirmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Skirmora developers")
set(CPACK_PACKAGE_CONTACT "Skirmora maintainers <maintainers@users.noreply.c-seed-eca4b4fb.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game data lobby)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://skirmora.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME skirmora)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "skirmora-data (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_GAME_DESCRIPTION "fighting game of jointed stick figures you build yourself
Skirmora is a two-dimensional fighting game for two or four players, on one
machine or online through a lobby service. Its fighters are jointed stick
figures whose every move is an animation; each player builds a fighter of
their own in the creator, choosing clothes, colours, a move for each slot and
the motions that trigger the special moves, within a budget of 30 points.
Online matches use rollback netcode.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME skirmora-data)
set(CPACK_DEBIAN_DATA_PACKAGE_SECTION games)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DATA_DESCRIPTION "data set of the Skirmora fighting game
This package holds the moves, clothing, sounds, music, fonts and stage
pictures of Skirmora, and its ready-made fighters, which are copied into each
player's own folder on the first run.")

set(CPACK_DEBIAN_LOBBY_PACKAGE_NAME skirmora-lobby)
set(CPACK_DEBIAN_LOBBY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_LOBBY_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_LOBBY_PACKAGE_CONTROL_EXTRA
  ${SKIRMORA_DIST}/debian/skirmora-lobby/conffiles
  ${SKIRMORA_DIST}/debian/skirmora-lobby/postinst
  ${SKIRMORA_DIST}/debian/skirmora-lobby/prerm
  ${SKIRMORA_DIST}/debian/skirmora-lobby/postrm)
set(CPACK_DEBIAN_LOBBY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LOBBY_DESCRIPTION "lobby service for online play of the Skirmora fighting game
Skirmora players find each other for online matches through this service:
it keeps the rooms they create, list, join and leave, and tells each player
the address at which the others are reached. Several instances can share
their rooms through Redis. The package runs it as a sandboxed systemd
service under a dynamic unprivileged user.")

include(CPack)

if(SKIRMORA_TESTS)
  # The packages built, linted, unpacked and run (./package.sh's steps): one process, so that the
  # packages are built once; label package.
  file(GLOB PACKAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/package/*.cpp)
  add_executable(skirmora_package_tests ${PACKAGE_TESTS})
  target_include_directories(skirmora_package_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(skirmora_package_tests PRIVATE sfml-graphics GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(skirmora_package_tests PRIVATE
    SKIRMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKIRMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    SKIRMORA_GAME_BINARY="$<TARGET_FILE:skirmora>"
    SKIRMORA_VERSION="${PROJECT_VERSION}")
  add_test(NAME package COMMAND skirmora_package_tests)
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 1800 ENVIRONMENT ALSOFT_DRIVERS=null)
endif()
