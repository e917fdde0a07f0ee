# The UNO SDK of LibreOffice: Debian's libreoffice-dev ships the C++ headers of
# the runtime but none of the generated interface headers, so the build makes
# them from the office's type libraries with cppumaker. Defines the INTERFACE
# target mb_uno when the SDK is there; MB_HAVE_UNO tells.
set(MB_OFFICE_DIR /usr/lib/libreoffice CACHE PATH "LibreOffice's installation folder")
find_program(MB_CPPUMAKER cppumaker PATHS ${MB_OFFICE_DIR}/sdk/bin NO_DEFAULT_PATH)
set(_types ${MB_OFFICE_DIR}/program/types.rdb ${MB_OFFICE_DIR}/program/types/offapi.rdb)
set(MB_HAVE_UNO OFF)
if(MB_CPPUMAKER AND EXISTS ${MB_OFFICE_DIR}/program/types/offapi.rdb
   AND EXISTS /usr/include/libreoffice/sal/config.h)
  set(MB_HAVE_UNO ON)
  set(_gen ${CMAKE_BINARY_DIR}/uno-include)
  # -O must be glued to its folder.
  add_custom_command(OUTPUT ${_gen}/generated.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_gen}/com
    COMMAND ${MB_CPPUMAKER} -Gc -O${_gen} ${_types}
    COMMAND ${CMAKE_COMMAND} -E touch ${_gen}/generated.stamp
    DEPENDS ${_types}
    COMMENT "Generating the UNO interface headers")
  add_custom_target(mb_uno_headers DEPENDS ${_gen}/generated.stamp)
  add_library(mb_uno INTERFACE)
  add_dependencies(mb_uno mb_uno_headers)
  target_include_directories(mb_uno SYSTEM INTERFACE ${_gen} /usr/include/libreoffice)
  target_compile_definitions(mb_uno INTERFACE LINUX UNX CPPU_ENV=gcc3)
  # The bridge's proxies are objects with generated vtables and no type
  # information, which UBSan's vptr check takes for wrong objects.
  if(MB_SANITIZE MATCHES "undefined")
    target_compile_options(mb_uno INTERFACE -fno-sanitize=vptr)
  endif()
  target_link_directories(mb_uno INTERFACE ${MB_OFFICE_DIR}/sdk/lib)
  target_link_libraries(mb_uno INTERFACE uno_cppu uno_cppuhelpergcc3 uno_sal uno_salhelpergcc3)
  target_link_options(mb_uno INTERFACE -Wl,-rpath,${MB_OFFICE_DIR}/program)
else()
  message(STATUS "LibreOffice SDK not found: mb_calc.so is not built")
endif()
