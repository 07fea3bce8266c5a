#pragma once

#include <string>

namespace platform {

class View;

// A view tree as text, one line per view, indented two spaces per level: the view's class
// (without namespaces), its frame in its superview and its own state (`debugAttributes`).
// Numbers print with "%g", values within a millionth of a whole number as that number, so
// the text is the same on every run; golden layout files compare it.
std::string dumpViewTree(const View& root);

// The class name a dump shows for a view.
std::string viewClassName(const View& view);
std::string formatDumpNumber(double value);

} // namespace platform
