# The lobby service (skirmora-lobby) and its tests. The service links neither SFML nor ImGui.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

if(SKIRMORA_TESTS)
  # The client's tests run a small fake service in the test process.
  target_link_libraries(skirmora_unit_tests PRIVATE PkgConfig::HTTPLIB)
endif()
