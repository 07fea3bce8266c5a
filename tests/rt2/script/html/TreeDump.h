#pragma once

#include <gumbo.h>
#include <string>

#include "rt2/script/html/Node.h"

namespace vesko::html::test {

// One line per node, indented by depth: type, name, namespace, attributes, text and source
// line. Both trees are written in the same form so that they can be compared as text.
std::string dumpTree(const Node& document);
std::string dumpGumboTree(const GumboNode& document);

} // namespace vesko::html::test
