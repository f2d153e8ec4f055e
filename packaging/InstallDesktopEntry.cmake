# Runs at install time: writes the menu entry for the prefix actually installed to (a package is
# installed to /usr whatever prefix the build was configured with), then installs it.
# Set by the caller: LEXORA_DESKTOP_TEMPLATE, LEXORA_DESKTOP_NAME (the installed file's name),
# LEXORA_DESKTOP_STAGE (a folder in the build folder), LEXORA_DESKTOP_DIR, LEXORA_LAUNCHER_DIR,
# LEXORA_PROGRAM_DIR (the last three relative to the prefix).

set(launcher "${CMAKE_INSTALL_PREFIX}/${LEXORA_LAUNCHER_DIR}/lexora")
set(program_dir "${CMAKE_INSTALL_PREFIX}/${LEXORA_PROGRAM_DIR}")
cmake_path(NORMAL_PATH launcher)
cmake_path(NORMAL_PATH program_dir)

# Exec and Path take the paths as they are; blanks are fine (Exec quotes them), the characters the
# entry format would have to escape are refused rather than written wrongly.
foreach(path IN ITEMS "${launcher}" "${program_dir}")
    if(path MATCHES "[\"`$\\\\\n]")
        message(FATAL_ERROR "Lexora's menu entry cannot name the path '${path}' (quote, backquote, dollar or backslash)")
    endif()
endforeach()
if(launcher MATCHES " ")
    set(LEXORA_DESKTOP_EXEC "\"${launcher}\"")
else()
    set(LEXORA_DESKTOP_EXEC "${launcher}")
endif()
set(LEXORA_DESKTOP_PATH "${program_dir}")

# One staged copy per destination, so that installs to different places never share a file.
string(MD5 stage_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(staged "${LEXORA_DESKTOP_STAGE}/${stage_key}/${LEXORA_DESKTOP_NAME}")
configure_file("${LEXORA_DESKTOP_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${LEXORA_DESKTOP_DIR}" TYPE FILE FILES "${staged}")
