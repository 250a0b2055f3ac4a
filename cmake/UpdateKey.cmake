# The release key the app trusts for its updates.
#
# BREVANE_UPDATE_KEY is the base64 text of the raw 32-byte Ed25519 public
# key whose private half signs releases (the maker's; supplied with each
# release build). Without one, configuring makes a throw-away pair for this
# build tree only, so that tests can sign feeds and bundles the build
# accepts: the private key is ${BREVANE_UPDATE_KEY_FILE} (a PKCS#8 PEM file,
# as `openssl genpkey -algorithm ed25519` writes), and bundle-sign refuses
# to sign a release bundle of such a build.
set(BREVANE_UPDATE_KEY "" CACHE STRING
    "Base64 Ed25519 public key of the release signer (empty: a throw-away pair)")

set(BREVANE_UPDATE_KEY_FILE ${PROJECT_BINARY_DIR}/update-key/throwaway.pem)
if(BREVANE_UPDATE_KEY STREQUAL "")
  set(BREVANE_UPDATE_KEY_THROWAWAY 1)
  find_program(OPENSSL_PROGRAM openssl REQUIRED)
  if(NOT EXISTS ${BREVANE_UPDATE_KEY_FILE})
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/update-key)
    execute_process(
      COMMAND ${OPENSSL_PROGRAM} genpkey -algorithm ed25519
              -out ${BREVANE_UPDATE_KEY_FILE}
      RESULT_VARIABLE made ERROR_QUIET)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "openssl could not make a throw-away update key")
    endif()
    file(CHMOD ${BREVANE_UPDATE_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  # The public key in DER is a 12-byte header and the 32 raw bytes; 12 is
  # a multiple of 3, so the base64 of the raw key is the DER's base64 after
  # its first 16 characters.
  execute_process(
    COMMAND ${OPENSSL_PROGRAM} pkey -in ${BREVANE_UPDATE_KEY_FILE} -pubout
            -outform DER
    COMMAND ${OPENSSL_PROGRAM} base64 -A
    OUTPUT_VARIABLE der_base64 RESULT_VARIABLE read_ok ERROR_QUIET)
  string(LENGTH "${der_base64}" der_length)
  if(NOT read_ok EQUAL 0 OR NOT der_length EQUAL 60)
    message(FATAL_ERROR "openssl could not read ${BREVANE_UPDATE_KEY_FILE}")
  endif()
  string(SUBSTRING "${der_base64}" 16 44 BREVANE_UPDATE_PUBLIC_KEY)
else()
  set(BREVANE_UPDATE_KEY_THROWAWAY 0)
  set(BREVANE_UPDATE_PUBLIC_KEY ${BREVANE_UPDATE_KEY})
  if(NOT BREVANE_UPDATE_KEY MATCHES "^[A-Za-z0-9+/]{43}=$")
    message(FATAL_ERROR "BREVANE_UPDATE_KEY is not the base64 of 32 bytes")
  endif()
endif()

# A test program that signs feed entries with this build tree's throw-away
# release key: BREVANE_TEST_KEY_FILE is the private key and
# BREVANE_TEST_PUBLIC_KEY its public half, both empty when the build trusts
# a real key (such tests skip).
function(brevane_test_signs_updates target)
  if(BREVANE_UPDATE_KEY_THROWAWAY)
    target_compile_definitions(${target} PRIVATE
        BREVANE_TEST_KEY_FILE="${BREVANE_UPDATE_KEY_FILE}"
        BREVANE_TEST_PUBLIC_KEY="${BREVANE_UPDATE_PUBLIC_KEY}")
  else()
    target_compile_definitions(${target} PRIVATE
        BREVANE_TEST_KEY_FILE="" BREVANE_TEST_PUBLIC_KEY="")
  endif()
  target_link_libraries(${target} PRIVATE brevane_updater_core)
endfunction()
