# zelka_subsystem(name below): the object library zelka_<name> from
# src/<name>/*.cpp, linked to the target of the layer beneath it (`below`,
# empty for the bottom layer).  Sources are globbed so that adding a file to
# a layer needs no edit here.
function(zelka_subsystem name below)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(zelka_${name} OBJECT ${sources})
  target_include_directories(zelka_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(zelka_${name} PRIVATE ${ZELKA_IMAGE_LIBRARIES} Boost::headers Threads::Threads)
  if(below)
    target_link_libraries(zelka_${name} PUBLIC ${below})
  endif()
  set(ZELKA_SUBSYSTEM_OBJECTS ${ZELKA_SUBSYSTEM_OBJECTS} $<TARGET_OBJECTS:zelka_${name}> PARENT_SCOPE)
endfunction()

# zelka_add_test(name sources...): a GoogleTest program run by ctest,
# linked with the internal static library.
function(zelka_add_test name)
  if(NOT ARGN)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zelka_static GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ZELKA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZELKA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
