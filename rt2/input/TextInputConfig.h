#pragma once

#include <string>

namespace vesko {

// The keyboard bar's settings, read from the JSON text of show(3, ...). A text that is not a
// JSON object gives the defaults.
struct TextInputConfig {
    // Confirm types: 0 done, 1 next, 2 search, 3 go, 4 send.
    enum ConfirmType : int { Done = 0, Next = 1, Search = 2, Go = 3, Send = 4 };

    std::string defaultValue;
    int confirmType { Done };
    int maxLength { -1 };
    bool confirmHold { false };
    bool multiple { false };

    static TextInputConfig fromJson(const std::string& json);
};

} // namespace vesko
