# Copies the help sources into the folder chmcmd compiles from, in the file's code page: the pages are
# kept in UTF-8, the compiled file is GBK throughout (help viewers read the contents, the index and the
# title in the code page of the file's language, Simplified Chinese), and each page's charset line says so.
# Arguments: SOURCE_DIR, STAGE_DIR, ICONV, FILES (a ;-list).
file(MAKE_DIRECTORY ${STAGE_DIR})
foreach(name IN LISTS FILES)
    if(NOT name MATCHES "\\.(html|hhc|hhk|hhp|css)$")
        # Pictures go in as they are.
        file(COPY ${SOURCE_DIR}/${name} DESTINATION ${STAGE_DIR})
        continue()
    endif()
    file(READ ${SOURCE_DIR}/${name} text)
    string(REPLACE "charset=utf-8" "charset=gb2312" text "${text}")
    file(WRITE ${STAGE_DIR}/${name}.utf8 "${text}")
    execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK
                    INPUT_FILE ${STAGE_DIR}/${name}.utf8
                    OUTPUT_FILE ${STAGE_DIR}/${name}
                    ERROR_VARIABLE error
                    RESULT_VARIABLE result)
    file(REMOVE ${STAGE_DIR}/${name}.utf8)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "help: ${name} has text that GBK cannot hold: ${error}")
    endif()
endforeach()
