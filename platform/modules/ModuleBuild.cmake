# Build rules for game-logic modules and for the executables that load them.
#
# A module links no project library: it resolves the engine and core symbols it uses against
# the executable that loads it, so there is one TypeRegistry, one Console and one set of engine
# statics per process. Hence every host executable exports its symbols (-rdynamic) and carries
# the whole engine and core libraries, whether or not its own code references every part.
include_guard(GLOBAL)

# korvo_module_host(<executable>)
function(korvo_module_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_libraries(${target} PRIVATE korvo_modules korvo_core korvo_engine ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE
    "SHELL:-Wl,--whole-archive $<TARGET_FILE:korvo_engine> $<TARGET_FILE:korvo_core> -Wl,--no-whole-archive")
endfunction()

# korvo_logic_module(<name> SOURCES ...): the shared library "<name>.so" under
# <build>/logic/. The list of module targets is the global property KORVO_LOGIC_MODULES.
function(korvo_logic_module name)
  cmake_parse_arguments(K "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${K_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/logic)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KORVO_WARNINGS})
  # A module is downloaded with the package: it ships without debug sections (they would
  # make the sample package's size depend on the build type and on what the headers pull in).
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
  set_property(GLOBAL APPEND PROPERTY KORVO_LOGIC_MODULES ${name})
endfunction()
