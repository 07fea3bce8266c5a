#pragma once

#include <string>
#include <vector>

#include "rt2/script/html/Token.h"

namespace vesko::html {

// Case and namespace fix-ups for elements and attributes of SVG and MathML content.

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inforeign (tag name table)
void adjustSvgTagName(std::string& name);
// https://html.spec.whatwg.org/multipage/parsing.html#adjust-svg-attributes
void adjustSvgAttributes(std::vector<Attribute>& attributes);
// https://html.spec.whatwg.org/multipage/parsing.html#adjust-mathml-attributes
void adjustMathMlAttributes(std::vector<Attribute>& attributes);
// https://html.spec.whatwg.org/multipage/parsing.html#adjust-foreign-attributes
void adjustForeignAttributes(std::vector<Attribute>& attributes);

} // namespace vesko::html
