# cmake -DFILE=<file> -DOUT=<fingerprint> -P OrvexFingerprint.cmake
#
# Writes the SHA-256 of FILE into OUT, and leaves OUT untouched (its time
# included) when it already holds that sum: a step that depends on OUT runs
# again only when FILE's bytes changed, not each time FILE was written.
if(NOT FILE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DFILE=<file> -DOUT=<fingerprint> -P OrvexFingerprint.cmake")
endif()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "OrvexFingerprint: ${FILE} does not exist")
endif()
file(SHA256 "${FILE}" sum)
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL "${sum}\n")
    return()
  endif()
endif()
file(WRITE "${OUT}" "${sum}\n")
