# Every outside tool and library comes from a Debian package; a missing one
# stops the configure step with the name of the package to install.
function(vt_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install the Debian package '${package}' "
                        "(apt-get install ${package})")
  endif()
endfunction()

find_package(BISON 3.8 QUIET)
vt_require(BISON_FOUND "Bison 3.8" bison)
find_package(FLEX 2.6 QUIET)
vt_require(FLEX_FOUND "Flex" flex)
find_package(OpenSSL 3 QUIET COMPONENTS Crypto)
vt_require(OpenSSL_FOUND "OpenSSL 3 libcrypto" libssl-dev)
find_package(Threads REQUIRED)

if(VT8_WITH_EMULATOR)
  find_package(nlohmann_json 3 QUIET)
  vt_require(nlohmann_json_FOUND "nlohmann-json" nlohmann-json3-dev)
endif()

if(VT8_BUILD_TESTS)
  find_package(GTest QUIET)
  vt_require(GTest_FOUND "GoogleTest" libgtest-dev)
  find_path(VT_GMOCK_INCLUDE gmock/gmock.h)
  vt_require(VT_GMOCK_INCLUDE "GoogleMock" libgmock-dev)
endif()
