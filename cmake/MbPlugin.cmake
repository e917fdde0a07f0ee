# mb_add_plugin(<name> [SOURCE] [FORMAT] [TEST] SOURCES ... [LIBS ...])
# A plug-in is a MODULE named after its deliverable with no "lib" prefix, that
# exports exactly the entry points of its kinds (a linker version script) and
# hides everything else, so that two plug-ins' copies of shared helpers never
# interpose on each other.
function(mb_add_plugin name)
  cmake_parse_arguments(P "SOURCE;FORMAT;TEST" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set(syms "")
  if(P_SOURCE)
    string(APPEND syms "_MbpsInfo; _MbpsHandle; ")
  endif()
  if(P_FORMAT)
    string(APPEND syms "_MbpfInfo; _MbpfHandle; ")
  endif()
  # Written only when its text changes: the plug-in relinks whenever the
  # script's time moves, so rewriting it on each configure relinked them all.
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{ global: ${syms}local: *; };\n" @ONLY)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  if(NOT MB_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_libraries(${name} PRIVATE mb_plugin_api ${P_LIBS})
  if(P_TEST)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MB_TEST_PLUGIN_DIR})
  else()
    # The deliverables, for the contract suite that runs over every one, and
    # the deliverable of each plug-in folder, for the tests that run over
    # every store or vendor of plugins/plugin_list.cmake.
    set_property(GLOBAL APPEND PROPERTY MB_DELIVERABLE_PLUGINS ${name})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_property(GLOBAL PROPERTY MB_DELIVERABLE_OF_${folder} ${name})
  endif()
endfunction()
