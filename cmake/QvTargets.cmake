# qv_library(name "dir;dir" deps...): a static library of every .cpp in the folders,
# except a folder's main.cpp, which belongs to a program.
function(qv_library name dirs)
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${stub} "")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  target_compile_definitions(${name} PUBLIC
    QV_SITE_ADDRESS="${QV_SITE_ADDRESS}"
    QV_SUPPORT_ADDRESS="${QV_SUPPORT_ADDRESS}"
    QV_APP_IDENTIFIER="${QV_APP_IDENTIFIER}"
    QV_UPDATER_PUBKEY="${QV_UPDATER_PUBKEY}"
    QV_VERSION="${PROJECT_VERSION}")
endfunction()
