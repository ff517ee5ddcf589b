# Installs the build into a fresh temporary prefix and checks what the desktop gets: the programs, the
# demo project, a valid desktop entry that opens project containers, a MIME definition that the
# shared-mime-info database accepts and that types "*.ztw" (any case) as a project, and the icon. The
# installed viewer answers --version from the prefix, without a display.
# -DBUILD_DIR=<the build folder>

string(RANDOM LENGTH 10 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 suffix)
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(prefix "$ENV{TMPDIR}/quantello-install-${suffix}")
else()
    set(prefix "/tmp/quantello-install-${suffix}")
endif()

function(fail text)
    file(REMOVE_RECURSE "${prefix}")
    message(FATAL_ERROR "${text}")
endfunction()

# Runs a command; fails unless it exits with 0 and prints nothing on standard error. OUT receives
# standard output.
function(run out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 120)
    if(NOT code STREQUAL "0" OR NOT stderr STREQUAL "")
        fail("${ARGN}\nexit code ${code}\n${stdout}${stderr}")
    endif()
    set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

run(ignored ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(icons share/icons/hicolor/scalable/apps/quantello-viewer.svg)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND icons share/icons/hicolor/${size}x${size}/apps/quantello-viewer.png)
endforeach()
foreach(file bin/quantello-viewer bin/quantello share/quantello/projects/demo/demo.ztw
        share/quantello/projects/demo/demo.zwn share/quantello/projects/demo/demo.zwa
        share/quantello/projects/demo/demo.zwp share/applications/quantello-viewer.desktop
        share/mime/packages/quantello.xml ${icons})
    if(NOT EXISTS "${prefix}/${file}")
        fail("not installed: ${file}")
    endif()
endforeach()

# The desktop entry: valid (no error, no warning), opening project containers with the viewer.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
run(validation ${DESKTOP_FILE_VALIDATE} "${prefix}/share/applications/quantello-viewer.desktop")
if(NOT validation STREQUAL "")
    fail("desktop-file-validate:\n${validation}")
endif()
file(READ "${prefix}/share/applications/quantello-viewer.desktop" entry)
foreach(line "Exec=quantello-viewer %f" "MimeType=application/x-quantello-project;" "Icon=quantello-viewer"
        "Name[pl]=" "Comment[pl]=")
    string(FIND "${entry}" "\n${line}" at)
    if(at EQUAL -1)
        fail("the desktop entry has no line ${line}")
    endif()
endforeach()

# The MIME definition: the database tool reads it without complaint (it refuses malformed XML) and
# maps each extension, in any letter case, and each identifier to its type.
find_program(UPDATE_MIME_DATABASE update-mime-database REQUIRED)
# (With the prefix among the data folders, as a desktop that uses it has it; else the tool adds a note.)
run(ignored ${CMAKE_COMMAND} -E env PKGSYSTEM_ENABLE_FSYNC=0 "XDG_DATA_DIRS=${prefix}/share"
    ${UPDATE_MIME_DATABASE} "${prefix}/share/mime")
file(READ "${prefix}/share/mime/globs2" globs)
# The compiled magic file holds NUL bytes: read its printable runs.
file(STRINGS "${prefix}/share/mime/magic" magic)
foreach(kind "project:ztw:ZTW" "report:zwp:ZWP" "base-scenario:zwn:ZWN" "user-report:zwa:ZWA")
    string(REPLACE ":" ";" kind "${kind}")
    list(GET kind 0 name)
    list(GET kind 1 ext)
    list(GET kind 2 id)
    string(REGEX MATCH "[0-9]+:application/x-quantello-${name}:\\*\\.${ext}(\n|$)" glob "${globs}")
    if(glob STREQUAL "")
        fail("the MIME database maps no *.${ext} to application/x-quantello-${name}:\n${globs}")
    endif()
    # A glob without ":cs" is matched without regard to case.
    string(FIND "${glob}" ":cs" sensitive)
    if(NOT sensitive EQUAL -1)
        fail("*.${ext} is matched case-sensitively")
    endif()
    string(FIND "${magic}" ":application/x-quantello-${name}]" at)
    string(FIND "${magic}" "ORVA ${id}" value)
    if(at EQUAL -1 OR value EQUAL -1)
        fail("the MIME database has no identifier rule for application/x-quantello-${name}")
    endif()
endforeach()

# The installed viewer runs from the prefix, without the build folder and without a display.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    "${prefix}/bin/quantello-viewer" --version
    WORKING_DIRECTORY "${prefix}" RESULT_VARIABLE code OUTPUT_VARIABLE version ERROR_VARIABLE err TIMEOUT 60)
if(NOT code STREQUAL "0" OR NOT version STREQUAL "ORVA Quantello [viewer] v1.60.0211\n")
    fail("installed quantello-viewer --version: exit code ${code}\n${version}${err}")
endif()
run(cli_version "${prefix}/bin/quantello" --version)

file(REMOVE_RECURSE "${prefix}")
message(STATUS "installed, checked and removed ${prefix}")
