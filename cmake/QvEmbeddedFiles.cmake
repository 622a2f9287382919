# The page's files (ui/, zstd-compressed) and the window icon (raw RGBA pixels) built into the
# program as tables: library qv_embedded, used by the application configuration.
add_executable(qv_embed_files ${CMAKE_SOURCE_DIR}/cmake/embed_files.cpp)
target_link_libraries(qv_embed_files PRIVATE PkgConfig::ZSTD)
set_target_properties(qv_embed_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

file(GLOB qv_page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
list(FILTER qv_page_files EXCLUDE REGEX "/\\.[^/]*$")
set(qv_window_icon ${CMAKE_SOURCE_DIR}/icons/32x32.rgba)
set(qv_embedded_dir ${CMAKE_BINARY_DIR}/embedded)

add_custom_command(
  OUTPUT ${qv_embedded_dir}/page_assets.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_embedded_dir}
  COMMAND qv_embed_files ${qv_embedded_dir}/page_assets.cpp page_assets zstd ${qv_page_files}
  DEPENDS qv_embed_files ${qv_page_files}
  COMMENT "Compressing the page's files into the program")
add_custom_command(
  OUTPUT ${qv_embedded_dir}/window_icon_pixels.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_embedded_dir}
  COMMAND qv_embed_files ${qv_embedded_dir}/window_icon_pixels.cpp window_icon_pixels raw ${qv_window_icon}
  DEPENDS qv_embed_files ${qv_window_icon}
  COMMENT "Building the window icon into the program")

add_library(qv_embedded STATIC ${qv_embedded_dir}/page_assets.cpp ${qv_embedded_dir}/window_icon_pixels.cpp)
target_include_directories(qv_embedded PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qv_core PUBLIC qv_embedded)
