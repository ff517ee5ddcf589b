# The window dump of scripts/compare-outputs.sh (built on every revision it compares; not a test).
if(BUILD_VIEWER AND NOT TARGET dump_window_texts)
    add_executable(dump_window_texts ${CMAKE_CURRENT_LIST_DIR}/DumpWindowTexts.cpp)
    target_link_libraries(dump_window_texts PRIVATE windows Qt6::Widgets)
endif()
