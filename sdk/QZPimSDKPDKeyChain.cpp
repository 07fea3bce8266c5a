/*
 * Keeps one device identifier in the secure item store. Its item uses the bundle identifier
 * followed by "01" as both service and account. The item holds a JSON object keyed by the bundle
 * identifier: keyChainSave writes it, keyChainLoad reads it back and keyChainDelete removes it,
 * each through the generic save, load and remove.
 */
#include "sdk/QZPimSDKPDKeyChain.h"

#include "platform/keychain/Keychain.h"
#include "platform/sys/SystemLog.h"
#include "sdk/QZAppInfoHelper.h"

std::string QZPimSDKPDKeyChain::serviceName()
{
    return QZAppInfoHelper::getAppBundleID() + "01";
}

// Describes the item as a query object: generic password class, the service reused as the account,
// and readable after the first unlock.
platform::JsonValue QZPimSDKPDKeyChain::getKeychainQuery(std::string_view service)
{
    platform::JsonValue query = platform::JsonValue::object();
    query.set("class", "genericPassword");
    query.set("service", std::string(service));
    query.set("account", std::string(service));
    query.set("accessible", platform::Keychain::kAccessibleAfterFirstUnlock);
    return query;
}

void QZPimSDKPDKeyChain::save(std::string_view service, const platform::JsonValue& value)
{
    // As on the device, the outcome is not reported: a failed write shows as a missing item on
    // the next read.
    platform::Keychain::remove(service, service);
    // The earlier remove lets this add go through when an item already exists, so the new value
    // replaces it.
    platform::Keychain::add(service, service, value.serialize());
}

std::optional<platform::JsonValue> QZPimSDKPDKeyChain::load(std::string_view service)
{
    auto data = platform::Keychain::copy(service, service);
    if (!data)
        return std::nullopt;
    std::string error;
    auto value = platform::JsonValue::parse(*data, &error);
    if (!value) {
        // An item that is not valid JSON is logged and treated as absent.
        platform::systemLog("Unarchive of " + std::string(service) + " failed: " + error);
        return std::nullopt;
    }
    return value;
}

void QZPimSDKPDKeyChain::remove(std::string_view service)
{
    platform::Keychain::remove(service, service);
}

void QZPimSDKPDKeyChain::keyChainSave(std::string_view deviceId)
{
    platform::JsonValue entry = platform::JsonValue::object();
    entry.set(QZAppInfoHelper::getAppBundleID(), std::string(deviceId));
    save(serviceName(), entry);
}

std::optional<std::string> QZPimSDKPDKeyChain::keyChainLoad()
{
    auto value = load(serviceName());
    if (!value)
        return std::nullopt;
    const platform::JsonValue* id = value->find(QZAppInfoHelper::getAppBundleID());
    // A value not stored as text under the current bundle identifier counts as absent, including
    // one saved under a different identifier.
    if (!id || !id->isString())
        return std::nullopt;
    return id->asString();
}

void QZPimSDKPDKeyChain::keyChainDelete()
{
    remove(serviceName());
}
