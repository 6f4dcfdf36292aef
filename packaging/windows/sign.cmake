# Signs one Windows executable in place with osslsigncode (Authenticode, SHA-256).
#   cmake -DOSSLSIGNCODE=... -DCERTIFICATE=... -DKEY=... -DNAME=... -DURL=... -DFILE=... -P sign.cmake
# The windows_installer target signs the programs with it before packing them,
# and makensis the uninstaller and the installer as it writes them. The key is
# read where the user keeps it and goes nowhere else; nothing here prints it.
foreach (variable IN ITEMS OSSLSIGNCODE CERTIFICATE KEY NAME URL FILE)
    if (NOT DEFINED ${variable})
        message (FATAL_ERROR "sign.cmake needs -D${variable}=")
    endif()
endforeach()

# osslsigncode writes a new file; the signed one replaces the original only
# once it is whole.
set (signed "${FILE}.signed")
file (REMOVE "${signed}")
execute_process (
    COMMAND "${OSSLSIGNCODE}" sign -certs "${CERTIFICATE}" -key "${KEY}" -h sha256
            -n "${NAME}" -i "${URL}" -in "${FILE}" -out "${signed}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if (NOT result EQUAL 0)
    file (REMOVE "${signed}")
    message (FATAL_ERROR "Signing ${FILE} failed (${result}):\n${output}")
endif()
file (RENAME "${signed}" "${FILE}")
