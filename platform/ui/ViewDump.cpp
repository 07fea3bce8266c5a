#include "platform/ui/ViewDump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "platform/ui/views/View.h"

namespace platform {

std::string viewClassName(const View& view)
{
    // Demangling allocates; a dump of thousands of views asks for a handful of classes.
    static std::unordered_map<std::type_index, std::string> names;
    std::type_index type(typeid(view));
    if (auto it = names.find(type); it != names.end())
        return it->second;
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Namespaces (ours, a test's anonymous one) say nothing about the layout.
    size_t templateStart = name.find('<');
    size_t cut = name.rfind("::", templateStart == std::string::npos ? name.size() : templateStart);
    if (cut != std::string::npos)
        name = name.substr(cut + 2);
    return names.emplace(type, std::move(name)).first->second;
}

std::string formatDumpNumber(double value)
{
    char text[32];
    // Values within a millionth of a whole number print as that number, so that rounding
    // noise in computed frames does not reach the golden files.
    if (std::abs(value - std::round(value)) < 1e-6)
        value = std::round(value);
    if (value == 0)
        value = 0; // no "-0"
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

namespace {

std::string rectText(const Rect& r)
{
    return "(" + formatDumpNumber(r.x()) + "," + formatDumpNumber(r.y()) + "," + formatDumpNumber(r.width())
        + "," + formatDumpNumber(r.height()) + ")";
}

void dumpInto(const View& view, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += viewClassName(view);
    out += ' ';
    out += rectText(view.frame());
    std::string attributes = view.debugAttributes();
    if (!attributes.empty()) {
        out += ' ';
        out += attributes;
    }
    out += '\n';
    for (const auto& child : view.subviews())
        dumpInto(*child, depth + 1, out);
}

} // namespace

std::string dumpViewTree(const View& root)
{
    std::string out;
    dumpInto(root, 0, out);
    return out;
}

} // namespace platform
