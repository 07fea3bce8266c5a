#pragma once

namespace vesko {

// How the runtime gets its game, from the option "runtime.mode": a page downloaded from the
// "Entry" address, or a package, alone or with a page of its own. The numbers are the option's
// and what scripts read as vesko_native.mode.
enum class RunMode {
    Web = 0,
    Package = 1,
    PackageWithPage = 2,
};

// The run mode of the option's number: any number but 1 and 2 is a web game.
constexpr RunMode runModeFromNumber(int number)
{
    return number == 1 || number == 2 ? static_cast<RunMode>(number) : RunMode::Web;
}

} // namespace vesko
