# The secure item store stand-in and the maker SDK core: key-value store, device identity,
# signed public parameters, the maker server client and the SDK's timers.
vesko_add_library(vesko_platform_keychain
  SOURCES
    platform/keychain/Keychain.cpp
  DEPS
    vesko_platform)

vesko_add_tests(vesko_platform_keychain_tests
  SOURCES
    tests/platform/keychain/KeychainTest.cpp
  DEPS
    vesko_platform_keychain)

vesko_add_library(vesko_sdk
  SOURCES
    sdk/Category/NSStringURLEncodeing.cpp
    sdk/Biz.cpp
    sdk/Category/UIColorAddition.cpp
    sdk/Category/UIImageExtension.cpp
    sdk/ChannelRecords.cpp
    sdk/JsonText.cpp
    sdk/MD5.cpp
    sdk/NetworkReachabilityManager.cpp
    sdk/PreservationData.cpp
    sdk/QZAppInfoHelper.cpp
    sdk/QZNetWorkManager.cpp
    sdk/QZPimSDKPDKeyChain.cpp
    sdk/SDKCategory.cpp
    sdk/SDKSettings.cpp
    sdk/StatisticsSDKAPI.cpp
    sdk/StatisticsSDKAPILogin.cpp
    sdk/StatisticsSDKAPIOrders.cpp
    sdk/StatisticsSDKAPIStore.cpp
    sdk/StoreScreens.cpp
    sdk/TimerManager.cpp
    sdk/ZSUserData.cpp
    sdk/timer.cpp
  DEPS
    vesko_core
    vesko_platform
    vesko_platform_channel
    vesko_platform_keychain
    vesko_platform_net
    vesko_platform_reachability
    vesko_platform_ui
    PkgConfig::OPENSSL)

# A fake maker server that the SDK's tests, and those of the screens built on it, talk to.
if(VESKO_BUILD_TESTS)
  add_library(vesko_test_sdk STATIC tests/support/sdk/FakeMakerServer.cpp tests/support/sdk/SdkTestEnvironment.cpp)
  target_link_libraries(vesko_test_sdk PUBLIC vesko_options vesko_sdk vesko_test_support vesko_test_net PkgConfig::OPENSSL
                        PkgConfig::ZLIB)
endif()

vesko_add_tests(vesko_sdk_tests
  SOURCES
    tests/sdk/BizTest.cpp
    tests/sdk/CategoryTest.cpp
    tests/sdk/FakeMakerServerTest.cpp
    tests/sdk/NetWorkManagerTest.cpp
    tests/sdk/NetworkReachabilityManagerTest.cpp
    tests/sdk/PublicParametersTest.cpp
    tests/sdk/StatisticsSDKAPITest.cpp
    tests/sdk/StoreEntryTest.cpp
    tests/sdk/StoreTest.cpp
    tests/sdk/TimerTest.cpp
  DEPS
    vesko_sdk
    vesko_test_sdk
    vesko_test_ui
    PkgConfig::PNG)
