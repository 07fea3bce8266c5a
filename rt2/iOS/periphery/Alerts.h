#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {
class ViewController;
} // namespace platform

// The game's alert messages as native alerts, one at a time in the order they were raised,
// each with one button titled with the platform's localised "Cancel". Main thread only.

// Where alerts are presented: the player installs a provider of its view controller. Without
// one, or when it gives none, messages stay queued until the next alert is raised.
void sys_setAlertPresenter(std::function<std::shared_ptr<platform::ViewController>()> provider);

// Queues the message; shows it when no other alert is on screen.
void sys_showAlert(const char* message);
// Shows the first queued message, unless an alert is already on screen.
void sys_presentNextAlert();
// The button's handler: drops the message on screen and shows the next one.
void sys_onAlertDismissed();
// Removes the alert on screen and forgets every queued message (the native context's stop).
void sys_dismissAllAlerts();

// The number of messages waiting, the one on screen included.
size_t sys_pendingAlertCount();
