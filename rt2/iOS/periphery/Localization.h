#pragma once

#include <string>
#include <string_view>

// The platform UI framework's localisation folder for a preferred-language code: the first
// matching substring test of "zh-Hans", "en", "fr", "zh-Hant", "ja", "es", "it", "de" gives
// "zh_CN", "English", "French", "zh_TW", "Japanese", "Spanish", "Italian", "German"; any
// other code names its own folder.
std::string sys_localizationFolderForLanguage(std::string_view languageCode);

// The platform UI framework's own word for `key` (such as "Cancel") in the user's first
// preferred language; the key itself when the framework has no folder for that language or
// no such word in it.
std::string sys_localizedUIKitString(const std::string& key);
