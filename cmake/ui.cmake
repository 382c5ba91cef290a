# The menu benchmark draws the shipped fighters: it finds them in runtime/ of the checkout.
if(TARGET menu_bench)
  target_compile_definitions(menu_bench PRIVATE SKIRMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
