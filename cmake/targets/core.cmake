# Runtime core: utilities, logging, tasks, files, packages, object model. The file
# utilities add their sources to these targets from core_files.cmake.
vesko_add_library(vesko_core
  SOURCES
    rt2/core/Base64.cpp
    rt2/core/Charset.cpp
    rt2/core/CloneLimit.cpp
    rt2/core/Data.cpp
    rt2/core/Digest.cpp
    rt2/core/HandleTable.cpp
    rt2/core/Log.cpp
    rt2/core/LogRedaction.cpp
    rt2/core/Md5.cpp
    rt2/core/StringBuffer.cpp
    rt2/core/SysInfo.cpp
    rt2/core/TextUtils.cpp
    rt2/core/RuntimeOptionTable.cpp
    rt2/core/Url.cpp
    rt2/core/UrlHost.cpp
    rt2/core/Utf.cpp
  DEPS
    vesko_platform
    PkgConfig::ICU
    PkgConfig::OPENSSL
    PkgConfig::RAPIDJSON)

vesko_add_tests(vesko_core_tests
  SOURCES
    tests/rt2/core/Base64Test.cpp
    tests/rt2/core/CharsetTest.cpp
    tests/rt2/core/DataTest.cpp
    tests/rt2/core/HandleTableTest.cpp
    tests/rt2/core/LogTest.cpp
    tests/rt2/core/Md5Test.cpp
    tests/rt2/core/StringBufferTest.cpp
    tests/rt2/core/SysInfoTest.cpp
    tests/rt2/core/TextUtilsTest.cpp
    tests/rt2/core/UrlTest.cpp
    tests/rt2/core/UtfTest.cpp
  DEPS
    vesko_core)

vesko_add_bench(vesko_core_bench
  SOURCES
    bench/core_bench.cpp
  DEPS
    vesko_core)
