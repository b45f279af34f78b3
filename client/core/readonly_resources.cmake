# Marks the resource section of a Windows program read-only, as Microsoft's linker emits it; GNU ld and strip make it
# writable. Under Wine a writable resource section puts the program's whole image into private memory at every start
# (some 2.7 MB for the client), where a read-only one leaves it shared with the file. Nothing writes to resources.
#   cmake -DPROGRAM=path -P readonly_resources.cmake
if(NOT PROGRAM)
    message(FATAL_ERROR "PROGRAM is not set")
endif()

# Reads `count` bytes at `offset` as an unsigned little-endian number.
function(read_number offset count out)
    file(READ "${PROGRAM}" hex OFFSET ${offset} LIMIT ${count} HEX)
    set(value 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last} 0 -1)
        math(EXPR at "${i} * 2")
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR value "(${value} << 8) | 0x${byte}")
    endforeach()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

read_number(60 4 header)
read_number(${header} 4 signature)
if(NOT signature EQUAL 17744) # "PE\0\0"
    message(FATAL_ERROR "${PROGRAM} is not a Windows program")
endif()
math(EXPR at "${header} + 6")
read_number(${at} 2 sections)
math(EXPR at "${header} + 20")
read_number(${at} 2 optional_size)
math(EXPR table "${header} + 24 + ${optional_size}")
math(EXPR last "${sections} - 1")
foreach(i RANGE ${last})
    math(EXPR entry "${table} + 40 * ${i}")
    file(READ "${PROGRAM}" name OFFSET ${entry} LIMIT 8 HEX)
    if(name STREQUAL "2e72737263000000") # ".rsrc"
        # The top byte of the section's characteristics holds the write permission, 0x80.
        math(EXPR flags_at "${entry} + 39")
        read_number(${flags_at} 1 flags)
        if(flags GREATER_EQUAL 128)
            math(EXPR flags "${flags} - 128")
            math(EXPR octal_1 "${flags} >> 6")
            math(EXPR octal_2 "(${flags} >> 3) & 7")
            math(EXPR octal_3 "${flags} & 7")
            execute_process(
                COMMAND sh -c "printf '\\${octal_1}${octal_2}${octal_3}' | dd of='${PROGRAM}' bs=1 seek=${flags_at} count=1 conv=notrunc status=none"
                RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "could not mark the resources of ${PROGRAM} read-only")
            endif()
        endif()
        return()
    endif()
endforeach()
