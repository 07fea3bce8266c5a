# Network manager, HTTP cache and HTTP tasks.
vesko_add_library(vesko_net
  SOURCES
    rt2/net/CacheFiles.cpp
    rt2/net/CacheManager.cpp
    rt2/net/CachePath.cpp
    rt2/net/HttpRequest_oc_impl.cpp
    rt2/net/HttpResponseHeader.cpp
    rt2/net/HttpTask.cpp
    rt2/net/HttpTaskManager.cpp
    rt2/net/Network.cpp
    rt2/net/NetworkEnvironment.cpp
    rt2/net/RequestInfo.cpp
  DEPS
    vesko_core
    vesko_platform_net
    PkgConfig::RAPIDJSON)

vesko_add_tests(vesko_net_tests
  SOURCES
    tests/rt2/net/CacheTest.cpp
    tests/rt2/net/NetworkTest.cpp
    tests/rt2/net/RequestTest.cpp
  DEPS
    vesko_net
    vesko_test_net)

vesko_add_bench(vesko_net_bench
  SOURCES
    bench/net_bench.cpp
  DEPS
    vesko_net
    vesko_test_net
    PkgConfig::CURL)
