#pragma once

#include <memory>
#include <string>

#include "platform/ui/views/ViewController.h"

namespace platform {
class Button;
class TextField;
} // namespace platform

// The account login screen: logs a player in to the maker server with a user name and a
// password, without the channel SDK, and publishes the answer as "loginCallBack" like the
// channel login does. Both fields start with the test account of the settings file
// ("loginTestAccount"). Nothing in the app presents it; a host or a test does. Main thread.
class Login : public platform::ViewController {
public:
    Login() = default;

    void viewDidLoad() override;

    // Checks the fields and sends the login; an empty field shows an alert instead.
    void LoginBtnOnclick();
    void showAlertControllerWithMessage(const std::string& message);

    const std::shared_ptr<platform::TextField>& UsernameField() const { return m_usernameField; }
    void setUsernameField(std::shared_ptr<platform::TextField> field) { m_usernameField = std::move(field); }
    const std::shared_ptr<platform::TextField>& PasswrodField() const { return m_passwordField; }
    void setPasswrodField(std::shared_ptr<platform::TextField> field) { m_passwordField = std::move(field); }
    const std::shared_ptr<platform::Button>& BtnLogin() const { return m_loginButton; }
    void setBtnLogin(std::shared_ptr<platform::Button> button) { m_loginButton = std::move(button); }

private:
    void becomeDelegateOf(platform::TextField& field);
    // Closes the whole presentation chain this screen is in.
    void dismissChain();

    std::shared_ptr<platform::TextField> m_usernameField;
    std::shared_ptr<platform::TextField> m_passwordField;
    std::shared_ptr<platform::Button> m_loginButton;
};
